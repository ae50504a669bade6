#pragma once
// One run of the converter over the ordered file list, in one of two output modes:
//  * OnePdf: every file's pages go into options.outputPath;
//  * PdfPerImage: each file becomes outputFolder + "/" + base name + ".pdf" (only the last
//    extension is dropped); a file that gives no page produces no PDF.
// Progress: SetRange(0, n - 1), then SetPosition(i + 1) after file i (in PdfPerImage mode only for
// files whose PDF could be created), then SetPosition(0).
// The list is read live: its count again before each file, entry i when it is reached.
#include <atomic>
#include <functional>
#include <string>

#include "job/ConversionOptions.h"
#include "job/RunSummary.h"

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

    // What the last Run did: pages and files written, inputs and pages that gave nothing.
    const RunSummary& Summary() const { return summary_; }

    // May be called from any thread: the run ends after the page being converted. In OnePdf mode
    // the PDF is finished with the pages converted so far; in PdfPerImage mode a file stopped
    // between its pages gives no PDF (an existing one of that name stays as it was).
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }

    // PdfPerImage mode with more than one thread converts several files at once. The list is then
    // read once at the start; files that map to the same output are still converted in list order
    // (the last one wins, as in a serial run), so the output files are the same as a serial run's.
    void SetParallelism(unsigned threads) { threads_ = threads == 0 ? 1 : threads; }

    // The PDF that PdfPerImage mode writes for `input`.
    static std::string PerImageOutputPath(const std::string& folder, const std::string& input);

private:
    class RunReporter;
    // One input's own PDF: whether the output could be created, and the pages put in place (0: no
    // file written).
    struct OwnPdf {
        bool created = false;
        std::size_t pages = 0;
        std::string target;
    };

    bool RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress, RunReporter& reporter);
    void RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress,
                        RunReporter& reporter);
    void RunPdfPerImageParallel(const ConversionOptions& options, FileList& files, ProgressSink& progress,
                                RunReporter& reporter);
    OwnPdf ConvertToOwnPdf(const ConversionOptions& options, const std::string& input, RunReporter& reporter,
                           const std::function<void(int, int)>& onPage);
    void RecordOwnPdf(const OwnPdf& result);

    Reporter& reporter_;
    Trace& trace_;
    std::atomic<bool> stop_{false};
    unsigned threads_ = 1;
    RunSummary summary_;
};

}  // namespace quorvel
