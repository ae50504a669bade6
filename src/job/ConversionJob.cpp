#include "job/ConversionJob.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "job/OutputPlan.h"
#include "ocr/PageReader.h"
#include "pdf/PdfDocument.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "prepare/PagePreparer.h"

namespace quorvel {

namespace {

void CopyDocumentOptions(const ConversionOptions& options, PdfDocument& document) {
    if (!options.title.empty()) document.title = options.title;
    if (!options.subject.empty()) document.subject = options.subject;
    if (!options.author.empty()) document.author = options.author;
    if (!options.creator.empty()) document.creator = options.creator;
    document.pageLayout = options.pageLayout;
    document.verifyJpeg = options.verifyJpeg;
    document.ignoreOrientation = options.ignoreOrientation;
    document.pdfa = options.pdfa;
    document.compact = options.compact;
}

std::string SameFileMessage(const std::string& output, const std::string& input) {
    return "Cannot create file " + output + ": it is the input file " + input;
}

}  // namespace

// Serialises the calls of several worker threads into one reporter and one trace, and records every
// input and page that gave nothing for the run's summary.
class ConversionJob::RunReporter : public Reporter, public Trace {
public:
    RunReporter(Reporter& reporter, Trace& trace, RunSummary& summary)
        : reporter_(reporter), trace_(trace), summary_(summary) {}
    void ShowError(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        reporter_.ShowError(text, caption);
    }
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        std::lock_guard lock(mutex_);
        summary_.problems.push_back({path, -1, reason});
        ++summary_.filesWithoutPage;
        reporter_.FileWithoutPage(path, reason);
    }
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        std::lock_guard lock(mutex_);
        summary_.problems.push_back({path, pageIndex, reason});
        reporter_.PageSkipped(path, pageIndex, reason);
    }
    void PageWithoutText(const std::string& path, int pageIndex, const std::string& reason) override {
        std::lock_guard lock(mutex_);
        reporter_.PageWithoutText(path, pageIndex, reason);
    }
    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        trace_.Write(text);
    }
    std::mutex& Mutex() { return mutex_; }

private:
    Reporter& reporter_;
    Trace& trace_;
    RunSummary& summary_;
    std::mutex mutex_;
};

ConversionJob::ConversionJob(Reporter& reporter, Trace& trace) : reporter_(reporter), trace_(trace) {}

ConversionJob::~ConversionJob() = default;

std::string ConversionJob::PerImageOutputPath(const std::string& folder, const std::string& input) {
    return OutputPlan::Namer(folder).Next(input);
}

bool ConversionJob::Run(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    summary_ = RunSummary{};
    const std::size_t n = files.Count();
    progress.SetRange(0, static_cast<std::int16_t>(static_cast<int>(n) - 1));
    RunReporter reporter(reporter_, trace_, summary_);
    if (!options.ocrLanguages.empty()) {
        OcrSettings settings;
        settings.languages = options.ocrLanguages;
        settings.turnPagesUpright = options.turnPagesUpright;
        settings.ignoreOrientation = options.ignoreOrientation;
        reader_ = std::make_unique<PageReader>(settings, reporter);
    }
    bool result = true;
    if (options.outputMode == OutputMode::OnePdf) {
        result = RunOnePdf(options, files, progress, reporter);
    } else {
        result = RunPdfPerImage(options, files, progress, reporter);
    }
    summary_.stopped = stop_;
    reader_.reset();
    return result;
}

bool ConversionJob::RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress,
                              RunReporter& reporter) {
    const bool toStandardOutput = options.outputPath == PdfDocument::kStandardOutput;
    // A file there before the run is replaced only by a run that ends as asked: a stopped one
    // leaves it as it was (the PDF and its text file go together: neither is written then).
    auto exists = [](const std::string& path) {
        std::error_code ignored;
        return path != PdfDocument::kStandardOutput &&
               std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    };
    const bool pdfExisted = !toStandardOutput && exists(options.outputPath);
    const bool existed = pdfExisted || (!options.sidecarPath.empty() && exists(options.sidecarPath));
    PdfDocument document(options.outputPath, !options.useJbig2, reporter, reporter);
    if (!document.IsOpen()) return false;
    document.bookmarkMode = options.bookmarkMode;
    document.stopFlag = &stop_;
    CopyDocumentOptions(options, document);
    std::size_t i = 0;
    int filePages = 1;
    document.onPage = [&](int page, int pages) {
        filePages = pages;
        progress.PageProgress(i, page, pages);
        // With OCR, reading the words is most of a page's time, whether a worker read them ahead
        // (the writer waits for it) or the document reads them now.
        if (reader_) progress.ReadingText(i, page, pages);
    };
    // With several threads, workers prepare the pages ahead (decoding, coding, reading the text)
    // while the document writes them in list order. They are offered the files a little ahead of
    // the one being written; the list is still read live, and a file that changed is prepared
    // again in turn.
    std::unique_ptr<PagePreparer> preparer;
    if (threads_ > 1) {
        preparer = std::make_unique<PagePreparer>(threads_, document.Options(), reader_.get());
        document.preparer = preparer.get();
    }
    if (reader_) {
        // The words of a page whose image the document writes itself: read ahead by a worker, or
        // read here.
        document.readText = [&](const std::string& path, std::size_t listIndex, int page) {
            progress.ReadingText(listIndex, page, filePages);
            PreparedPage prepared;
            if (preparer && preparer->Take(listIndex, path, page, prepared) && prepared.reading) return *prepared.reading;
            return reader_->Read(path, page);
        };
    }
    const std::size_t lookAhead = 4 * static_cast<std::size_t>(threads_) + 4;
    for (; i < files.Count() && !stop_; ++i) {
        const std::string input = files.At(i);
        if (preparer) {
            const std::size_t count = files.Count();
            for (std::size_t k = std::max(preparer->Offered(), i); k < count && k <= i + lookAhead; ++k) {
                preparer->Offer(k, k == i ? input : files.At(k));
            }
        }
        // The PDF replaces its target only at the end: an input that is that very file is still
        // intact here, and the run stops before it is lost.
        if (!toStandardOutput && !OutputPlan::InputThatIs(options.outputPath, {input}).empty()) {
            document.Discard();
            progress.SetPosition(0);
            reporter_.ShowError(SameFileMessage(options.outputPath, input), "Error");
            return false;
        }
        document.AddImageFile(input, i);
        ++summary_.inputsVisited;
        progress.SetPosition(static_cast<int>(i + 1));
        progress.FileDone(i);
    }
    // The workers end with the pages they are on; nothing they still hold goes into the PDF.
    document.preparer = nullptr;
    preparer.reset();
    progress.SetPosition(0);
    // No page at all: no PDF either, and an existing file keeps its bytes.
    if (document.ImageCount() == 0) {
        document.Discard();
        return true;
    }
    if (stop_ && existed) {
        document.Discard();
        if (pdfExisted) summary_.outputsKept.push_back(options.outputPath);
        return true;
    }
    if (!document.Finish()) return false;
    summary_.pagesWritten = document.ImageCount();
    summary_.outputsWritten.push_back(options.outputPath);
    if (reader_ && !options.sidecarPath.empty()) return WriteSidecar(options.sidecarPath, document.RecognisedText());
    return true;
}

ConversionJob::OwnPdf ConversionJob::ConvertToOwnPdf(const ConversionOptions& options, const std::string& input,
                                                     const std::string& target, RunReporter& reporter,
                                                     const std::function<void(int, int)>& onPage) {
    std::error_code error;
    if (options.keepExistingOutputs && std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        return {true, 0, target, true};
    }
    PdfDocument document(target, !options.useJbig2, reporter, reporter);
    if (!document.IsOpen()) return {false, 0, target};
    CopyDocumentOptions(options, document);
    document.onPage = onPage;
    if (reader_) {
        document.readText = [this](const std::string& path, std::size_t, int page) { return reader_->Read(path, page); };
    }
    // A stop between the pages of a multi-page file abandons that file's PDF: a shortened copy must
    // not replace a complete one of the same name.
    document.stopFlag = &stop_;
    document.AddImageFile(input);
    if (document.ImageCount() > 0 && !stop_ && document.Finish()) {
        return {true, static_cast<std::size_t>(document.ImageCount()), target};
    }
    document.Discard();
    return {true, 0, target};
}

bool ConversionJob::WriteSidecar(const std::string& path, const std::string& text) {
    if (path == PdfDocument::kStandardOutput) {
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
        if (!ok) reporter_.ShowError("Cannot write file " + path, "Error");
        return ok;
    }
    // Written beside the target and put in place whole, as the PDF is.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        reporter_.ShowError("Cannot create file " + path, "Error");
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        reporter_.ShowError("Cannot write file " + path, "Error");
    }
    return ok;
}

void ConversionJob::RecordOwnPdf(const OwnPdf& result) {
    if (result.kept) summary_.outputsKept.push_back(result.target);
    if (result.pages == 0) return;
    summary_.pagesWritten += result.pages;
    summary_.outputsWritten.push_back(result.target);
}

bool ConversionJob::RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress,
                                   RunReporter& reporter) {
    // The whole list is read first: every output gets its own name, and none may be an input.
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < files.Count(); ++i) inputs.push_back(files.At(i));
    const std::vector<std::string> outputs = OutputPlan::PerImageOutputs(options.outputFolder, inputs);
    std::string output, input;
    if (OutputPlan::FindOutputThatIsAnInput(outputs, inputs, output, input)) {
        progress.SetPosition(0);
        reporter_.ShowError(SameFileMessage(output, input), "Error");
        return false;
    }
    if (threads_ > 1) {
        RunPdfPerImageParallel(options, inputs, outputs, progress, reporter);
        return true;
    }
    for (std::size_t i = 0; i < inputs.size() && !stop_; ++i) {
        const OwnPdf result = ConvertToOwnPdf(options, inputs[i], outputs[i], reporter, [&](int page, int pages) {
            progress.PageProgress(i, page, pages);
            if (reader_) progress.ReadingText(i, page, pages);
        });
        ++summary_.inputsVisited;
        RecordOwnPdf(result);
        if (result.created) progress.SetPosition(static_cast<int>(i + 1));
        progress.FileDone(i);
    }
    progress.SetPosition(0);
    return true;
}

void ConversionJob::RunPdfPerImageParallel(const ConversionOptions& options, const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& outputs, ProgressSink& progress,
                                           RunReporter& reporter) {
    // Results are kept per input so the summary lists the outputs in list order.
    std::vector<OwnPdf> results(inputs.size());
    std::vector<bool> visited(inputs.size());
    int done = 0;
    auto convert = [&](std::size_t i) {
        results[i] = ConvertToOwnPdf(options, inputs[i], outputs[i], reporter, [&, i](int page, int pages) {
            std::lock_guard lock(reporter.Mutex());
            progress.PageProgress(i, page, pages);
            if (reader_) progress.ReadingText(i, page, pages);
        });
        std::lock_guard lock(reporter.Mutex());
        visited[i] = true;
        if (results[i].created) progress.SetPosition(++done);
        progress.FileDone(i);
    };
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < inputs.size() && !stop_; i = next++) {
            convert(i);
        }
    };
    std::vector<std::thread> pool;
    const unsigned count = std::min<unsigned>(threads_, static_cast<unsigned>(inputs.size()));
    for (unsigned t = 0; t < count; ++t) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!visited[i]) continue;
        ++summary_.inputsVisited;
        RecordOwnPdf(results[i]);
    }
    progress.SetPosition(0);
}

}  // namespace quorvel
