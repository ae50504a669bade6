#pragma once
// Quorvel's conversion as a library: the same job the command line and the window run, with the
// same results and the same reasons. An input is a file path or an image held in memory.
//
//     quorvel::Converter converter;
//     quorvel::Options options;
//     options.title = "Scans";
//     quorvel::Report report = converter.Convert({"a.jpg", "b.tif"}, "out.pdf", options);
//     if (!report.Wrote()) std::cerr << report.error << "\n";
//
// An existing file is never replaced unless Options::overwrite says so: without it, a run whose
// output (or one of whose outputs) exists is refused before anything is written. Output files
// are written safely: into a new temporary file beside the target that replaces it only when
// complete. A run that fails or is stopped never replaces a file that existed before it, and never
// leaves a damaged file. An output that is one of the inputs is refused.
//
// A Converter runs one conversion at a time; Stop may be called from any thread. Several
// Converters may convert at once on different threads.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/Export.h"
#include "quorvel/Options.h"
#include "quorvel/Progress.h"
#include "quorvel/Report.h"
#include "quorvel/Version.h"

namespace quorvel {

// One input: a path, or image bytes in memory. Bytes are not copied: they must stay unchanged
// until the conversion returns. An image in memory is known by its first bytes (JPEG, PNG, TIFF,
// BMP, PNM, GIF, WebP, HEIF/AVIF, JPEG 2000) and named "image-N" plus that format's extension,
// N being its place in the list counted from 1: the name its bookmark, its own PDF
// ("image-3.pdf") and its problems carry. Bytes that begin as none of these formats give no page
// ("not an image of a format Quorvel reads").
class QUORVEL_API Input {
public:
    Input(std::string path) : path_(std::move(path)) {}  // NOLINT: a path is an input
    Input(const char* path) : path_(path) {}             // NOLINT
    static Input FromMemory(const void* data, std::size_t size);

    bool InMemory() const { return data_ != nullptr; }
    // The name this input is known by in reports when it is input `index` of the list: its path,
    // or "image-N.ext" for an image in memory.
    std::string Name(std::size_t index) const;
    const std::string& Path() const { return path_; }
    const void* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    Input() = default;
    std::string path_;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
};

class QUORVEL_API Converter {
public:
    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Every input's pages into the one PDF `output` (a path: "-" is a file of that name). No page
    // at all: no PDF is written (an existing file keeps its bytes) and the report's problems say why.
    // An existing `output` is refused unless options.overwrite is set.
    Report Convert(const std::vector<Input>& inputs, const std::string& output, const Options& options,
                   Progress* progress = nullptr);

    // One PDF per input in `folder` (created when missing), named after the input with its last
    // extension replaced by ".pdf"; a name an earlier input of the list already has gets " (2)",
    // " (3)", ...: "a/x.png" and "b/x.jpg" give "x.pdf" and "x (2).pdf". An input that gives no page
    // gives no PDF. When any of these PDFs exists already, the run is refused unless
    // options.overwrite is set.
    Report ConvertEach(const std::vector<Input>& inputs, const std::string& folder, const Options& options,
                       Progress* progress = nullptr);

    // Ends the conversion in progress after the page being written; the report says `stopped`.
    // Convert finishes a new PDF with the pages written so far (a valid file), but leaves a file
    // that existed before the run as it was (nothing is written then); ConvertEach keeps the PDFs
    // that are complete. A conversion is in progress from the moment Convert or ConvertEach is
    // called until it returns: a Stop at any other time does nothing, and never stops a later run.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel
