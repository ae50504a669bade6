#pragma once
// Helpers shared by the tests: temporary folders, files, external checkers (qpdf, pdftoppm) and a
// small reader of the PDF structure our writer produces (objects by number through the xref
// table, stream bytes through /Length). The reader trusts nothing it is not asked to check; what a
// viewer shows is always checked by rendering with pdftoppm.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Sanitizers.h"

namespace quorvel::test {

// True in a build with AddressSanitizer, which reserves address space of its own, so tests that
// cap the address space of a process cannot do so there.
inline constexpr bool kAddressSanitizer = quorvel::kAddressSanitizer;

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string TestData(const std::string& relative);  // path below tests/data

// Runs a shell command; returns its exit status and (if given) its stdout and stderr together.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuote(const std::string& text);

// `qpdf --check`: true only for exit status 0 (no errors, no warnings); `output` gets its text.
bool QpdfCheck(const std::string& pdf, std::string* output = nullptr);
int PdfPageCount(const std::string& pdf);  // from pdfinfo

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGB, top row first
    std::uint8_t R(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
    std::uint8_t G(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1]; }
    std::uint8_t B(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 2]; }
};
// Renders page `page` (from 1) with pdftoppm at `dpi` (72: one pixel per point), no anti-aliasing.
RgbImage RenderPage(const std::string& pdf, int page = 1, int dpi = 72);
// The pixels of an image drawn over a whole page at one pixel per point, as pdftoppm shows them.
// At 72 dpi poppler smooths images drawn at about their own size; from four times their size up it
// draws each pixel as a plain block, so this renders at 288 dpi and takes one pixel per 4 x 4 block.
RgbImage RenderPagePixels(const std::string& pdf, int page = 1);
// The same as MuPDF shows it (mutool draw at 288 dpi, one pixel per 4 x 4 block); throws
// std::runtime_error if mutool fails.
RgbImage RenderPagePixelsWithMupdf(const std::string& pdf, int page = 1);
// Largest per-channel difference between two images of the same size (255 if sizes differ).
int MaxDifference(const RgbImage& a, const RgbImage& b);
double MeanDifference(const RgbImage& a, const RgbImage& b);
// Reads a binary PPM (P6) or PGM (P5, expanded to RGB) file.
RgbImage ReadPnm(const std::string& path);

// The structure of a PDF file written in one pass with one xref subsection.
class PdfFile {
public:
    explicit PdfFile(std::string bytes);
    static PdfFile Load(const std::string& path) { return PdfFile(ReadFile(path)); }

    const std::string& Bytes() const { return bytes_; }
    // Objects numbered in the xref table, with their offsets; empty if the table is unreadable.
    const std::map<int, std::int64_t>& Offsets() const { return offsets_; }
    std::int64_t StartXref() const { return startXref_; }
    // Object n from its first byte through "endobj" (empty if absent).
    std::string Object(int n) const;
    // The data of object n's stream, its length taken from /Length (direct or an object).
    std::string Stream(int n) const;
    // Numbers of the objects whose text contains `needle`, in number order.
    std::vector<int> ObjectsContaining(const std::string& needle) const;

private:
    std::string bytes_;
    std::map<int, std::int64_t> offsets_;
    std::int64_t startXref_ = -1;
};

// Inflates a zlib stream (FlateDecode data); throws std::runtime_error if it is damaged.
std::string Inflate(const std::string& data);
// Replaces the creation date's digits and zone with a fixed text, for golden comparisons.
std::string MaskCreationDate(const std::string& pdf);

}  // namespace quorvel::test
