#pragma once
// One run of the converter over the ordered file list, in one of two output modes:
//  * OnePdf: every file's pages go into options.outputPath; a run that gives no page at all
//    writes no PDF (an existing file keeps its bytes);
//  * PdfPerImage: each file becomes outputFolder + "/" + base name + ".pdf" (only the last
//    extension is dropped), numbered " (2)", " (3)", ... when an earlier file of the run has the
//    name already (OutputPlan); a file that gives no page produces no PDF.
// An output that is one of the inputs (the same file, links followed) is refused with
// "Cannot create file OUTPUT: it is the input file INPUT" and nothing is written.
// Progress: SetRange(0, n - 1), then SetPosition(i + 1) after file i (in PdfPerImage mode only for
// files whose PDF could be created), then SetPosition(0).
// In OnePdf mode the list is read live: its count again before each file, entry i when it is
// reached. PdfPerImage mode reads it once at the start, to name every output before writing one.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/ConversionOptions.h"
#include "job/RunSummary.h"

namespace quorvel {

class FileList;
class PageReader;
class ProgressSink;
class Reporter;
class Trace;

class ConversionJob {
public:
    ConversionJob(Reporter& reporter, Trace& trace);
    ~ConversionJob();

    // False when an output is an input, or, in OnePdf mode, the output file cannot be created
    // (or written).
    bool Run(const ConversionOptions& options, FileList& files, ProgressSink& progress);

    // What the last Run did: pages and files written, inputs and pages that gave nothing.
    const RunSummary& Summary() const { return summary_; }

    // May be called from any thread: the run ends after the page being converted. In OnePdf mode
    // a new PDF is finished with the pages converted so far, while a file that existed before the
    // run is left as it was (RunSummary::outputsKept names it; no PDF is written); in PdfPerImage
    // mode a file stopped while it was converted gives no PDF (an existing one of that name stays
    // as it was). A stopped run never replaces a file with a part of its pages.
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }

    // With more than one thread, OnePdf mode prepares that many pages at once (PagePreparer)
    // while this thread writes them in list order, and PdfPerImage mode converts that many files
    // at once; the output files are the same as a serial run's.
    void SetParallelism(unsigned threads) { threads_ = threads == 0 ? 1 : threads; }

    // The PDF that PdfPerImage mode writes for `input` when no earlier input has its name.
    static std::string PerImageOutputPath(const std::string& folder, const std::string& input);

private:
    class RunReporter;
    // One input's own PDF: whether the output could be created, and the pages put in place (0: no
    // file written).
    struct OwnPdf {
        bool created = false;
        std::size_t pages = 0;
        std::string target;
        bool kept = false;  // the target existed and was left alone
    };

    bool RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress, RunReporter& reporter);
    bool RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress,
                        RunReporter& reporter);
    void RunPdfPerImageParallel(const ConversionOptions& options, const std::vector<std::string>& inputs,
                                const std::vector<std::string>& outputs, ProgressSink& progress,
                                RunReporter& reporter);
    OwnPdf ConvertToOwnPdf(const ConversionOptions& options, const std::string& input, const std::string& target,
                           RunReporter& reporter, const std::function<void(int, int)>& onPage);
    void RecordOwnPdf(const OwnPdf& result);
    // The recognised text of a one-PDF run, put in place whole ("-": standard output).
    bool WriteSidecar(const std::string& path, const std::string& text);

    Reporter& reporter_;
    Trace& trace_;
    std::atomic<bool> stop_{false};
    unsigned threads_ = 1;
    RunSummary summary_;
    std::unique_ptr<PageReader> reader_;  // the OCR step, when the run reads text
};

}  // namespace quorvel
