#include "job/ConversionJob.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "pdf/PdfDocument.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

void CopyDocumentOptions(const ConversionOptions& options, PdfDocument& document) {
    if (!options.title.empty()) document.title = options.title;
    if (!options.subject.empty()) document.subject = options.subject;
    if (!options.author.empty()) document.author = options.author;
    if (!options.creator.empty()) document.creator = options.creator;
    document.pageLayout = options.pageLayout;
}

// Serialises the calls of several worker threads into one reporter and one trace.
class LockedReporter : public Reporter, public Trace {
public:
    LockedReporter(Reporter& reporter, Trace& trace) : reporter_(reporter), trace_(trace) {}
    void ShowError(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        reporter_.ShowError(text, caption);
    }
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        std::lock_guard lock(mutex_);
        reporter_.FileWithoutPage(path, reason);
    }
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        std::lock_guard lock(mutex_);
        reporter_.PageSkipped(path, pageIndex, reason);
    }
    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        trace_.Write(text);
    }
    std::mutex& Mutex() { return mutex_; }

private:
    Reporter& reporter_;
    Trace& trace_;
    std::mutex mutex_;
};

}  // namespace

std::string ConversionJob::PerImageOutputPath(const std::string& folder, const std::string& input) {
    const std::size_t slash = input.find_last_of('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.erase(dot);
    return folder + "/" + base + ".pdf";
}

bool ConversionJob::Run(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    const std::size_t n = files.Count();
    progress.SetRange(0, static_cast<std::int16_t>(static_cast<int>(n) - 1));
    if (options.outputMode == OutputMode::OnePdf) return RunOnePdf(options, files, progress);
    RunPdfPerImage(options, files, progress);
    return true;
}

bool ConversionJob::RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    PdfDocument document(options.outputPath, !options.useJbig2, reporter_, trace_);
    if (!document.IsOpen()) return false;
    document.bookmarkMode = options.bookmarkMode;
    CopyDocumentOptions(options, document);
    for (std::size_t i = 0; i < files.Count() && !stop_; ++i) {
        document.AddImageFile(files.At(i));
        progress.SetPosition(static_cast<int>(i + 1));
    }
    progress.SetPosition(0);
    return document.Finish();
}

bool ConversionJob::ConvertToOwnPdf(const ConversionOptions& options, const std::string& input, Reporter& reporter,
                                    Trace& trace) {
    PdfDocument document(PerImageOutputPath(options.outputFolder, input), !options.useJbig2, reporter, trace);
    if (!document.IsOpen()) return false;
    CopyDocumentOptions(options, document);
    document.AddImageFile(input);
    if (document.ImageCount() > 0) {
        document.Finish();
    } else {
        document.Discard();
    }
    return true;
}

void ConversionJob::RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    if (threads_ > 1) {
        RunPdfPerImageParallel(options, files, progress);
        return;
    }
    for (std::size_t i = 0; i < files.Count() && !stop_; ++i) {
        if (ConvertToOwnPdf(options, files.At(i), reporter_, trace_)) progress.SetPosition(static_cast<int>(i + 1));
    }
    progress.SetPosition(0);
}

void ConversionJob::RunPdfPerImageParallel(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < files.Count(); ++i) inputs.push_back(files.At(i));

    // Inputs that share an output name are left to a serial pass in list order.
    std::map<std::string, int> uses;
    for (const std::string& input : inputs) ++uses[PerImageOutputPath(options.outputFolder, input)];
    std::vector<bool> serial(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        serial[i] = uses[PerImageOutputPath(options.outputFolder, inputs[i])] > 1;
    }

    LockedReporter locked(reporter_, trace_);
    int done = 0;
    auto finished = [&] {
        std::lock_guard lock(locked.Mutex());
        progress.SetPosition(++done);
    };
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < inputs.size() && !stop_; i = next++) {
            if (serial[i]) continue;
            if (ConvertToOwnPdf(options, inputs[i], locked, locked)) finished();
        }
    };
    std::vector<std::thread> pool;
    const unsigned count = std::min<unsigned>(threads_, static_cast<unsigned>(inputs.size()));
    for (unsigned t = 0; t < count; ++t) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();
    for (std::size_t i = 0; i < inputs.size() && !stop_; ++i) {
        if (serial[i] && ConvertToOwnPdf(options, inputs[i], locked, locked)) finished();
    }
    progress.SetPosition(0);
}

}  // namespace quorvel
