#pragma once
// One run of the converter over the ordered file list, in one of two output modes:
//  * OnePdf: every file's pages go into options.outputPath;
//  * PdfPerImage: each file becomes outputFolder + "/" + base name + ".pdf" (only the last
//    extension is dropped); a file that gives no page produces no PDF.
// Progress: SetRange(0, n - 1), then SetPosition(i + 1) after file i (in PdfPerImage mode only for
// files whose PDF could be created), then SetPosition(0).
// The list is read live: its count again before each file, entry i when it is reached.
#include <atomic>

#include "job/ConversionOptions.h"

namespace quorvel {

class FileList;
class ProgressSink;
class Reporter;
class Trace;

class ConversionJob {
public:
    ConversionJob(Reporter& reporter, Trace& trace) : reporter_(reporter), trace_(trace) {}

    // False only when, in OnePdf mode, the output file cannot be created (or written).
    bool Run(const ConversionOptions& options, FileList& files, ProgressSink& progress);

    // May be called from any thread: the run ends after the file being converted, and in OnePdf
    // mode the PDF is finished with the pages converted so far.
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }

    // PdfPerImage mode with more than one thread converts several files at once. The list is then
    // read once at the start; files that map to the same output are still converted in list order
    // (the last one wins, as in a serial run), so the output files are the same as a serial run's.
    void SetParallelism(unsigned threads) { threads_ = threads == 0 ? 1 : threads; }

    // The PDF that PdfPerImage mode writes for `input`.
    static std::string PerImageOutputPath(const std::string& folder, const std::string& input);

private:
    bool RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress);
    void RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress);
    void RunPdfPerImageParallel(const ConversionOptions& options, FileList& files, ProgressSink& progress);
    // Converts one input into its own PDF; false when the output could not be created.
    static bool ConvertToOwnPdf(const ConversionOptions& options, const std::string& input, Reporter& reporter,
                                Trace& trace);

    Reporter& reporter_;
    Trace& trace_;
    std::atomic<bool> stop_{false};
    unsigned threads_ = 1;
};

}  // namespace quorvel
