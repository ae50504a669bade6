#include "quorvel/Converter.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "api/CoreOptions.h"
#include "api/MemoryInputs.h"
#include "job/ConversionJob.h"
#include "pdf/PdfDocument.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

// The run's one message (an output that cannot be created or written); the per-input reasons
// come from the job's summary.
class ErrorReporter : public NullReporter {
public:
    void ShowError(const std::string& text, const std::string&) override {
        if (error.empty()) error = text;
    }
    std::string error;
};

// The job's progress in the library's terms, with list places mapped back to the caller's.
class ProgressAdapter : public NullProgressSink {
public:
    ProgressAdapter(Progress* progress, const std::vector<std::size_t>& places, std::size_t total)
        : progress_(progress), places_(places), total_(total) {}
    void PageProgress(std::size_t fileIndex, int pageIndex, int pageCount) override {
        if (progress_ != nullptr && fileIndex < places_.size()) progress_->PageStarted(places_[fileIndex], pageIndex, pageCount);
    }
    void FileDone(std::size_t fileIndex) override {
        if (progress_ != nullptr && fileIndex < places_.size()) progress_->InputDone(++done_, total_, places_[fileIndex]);
    }
    // Inputs the job never saw (images in memory of no known format) count as done too.
    void Skipped(std::size_t place) {
        if (progress_ != nullptr) progress_->InputDone(++done_, total_, place);
    }

private:
    Progress* progress_;
    const std::vector<std::size_t>& places_;
    std::size_t total_;
    std::size_t done_ = 0;
};

// `text` with every staged file's path replaced by the name its input is known by.
std::string WithNames(std::string text, const std::vector<std::pair<std::string, std::string>>& renames) {
    for (const auto& [path, name] : renames) {
        for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size())) {
            text.replace(at, path.size(), name);
        }
    }
    return text;
}

}  // namespace

// Not part of the API, though nested in a class that is: hidden.
struct __attribute__((visibility("hidden"))) Converter::Impl {
    std::mutex mutex;
    ConversionJob* job = nullptr;  // the job running, if any
    bool stop = false;             // a stop request not yet taken by a run

    Report Run(const std::vector<Input>& inputs, const std::string& target, bool each, const Options& options,
               Progress* progress);
};

Converter::Converter() : impl_(std::make_unique<Impl>()) {}
Converter::~Converter() = default;

void Converter::Stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
    if (impl_->job != nullptr) impl_->job->RequestStop();
}

Report Converter::Convert(const std::vector<Input>& inputs, const std::string& output, const Options& options,
                          Progress* progress) {
    return impl_->Run(inputs, output, false, options, progress);
}

Report Converter::ConvertEach(const std::vector<Input>& inputs, const std::string& folder, const Options& options,
                              Progress* progress) {
    return impl_->Run(inputs, folder, true, options, progress);
}

Report Converter::Impl::Run(const std::vector<Input>& inputs, const std::string& target, bool each,
                            const Options& options, Progress* progress) {
    Report report;
    // Whatever happens, the request to stop this run ends with it.
    struct ClearStop {
        Impl& impl;
        ~ClearStop() {
            std::lock_guard lock(impl.mutex);
            impl.stop = false;
            impl.job = nullptr;
        }
    } clearStop{*this};

    if (std::string error; !options.Check(&error)) {
        report.error = "Unusable options: " + error;
        return report;
    }
    if (each && options.bookmarks != Options::Bookmarks::None) {
        report.error = "Unusable options: bookmarks need one PDF for all inputs";
        return report;
    }
    if (each && !options.sidecarPath.empty()) {
        report.error = "Unusable options: a sidecar text file needs one PDF for all inputs";
        return report;
    }
    if (target.empty()) {
        report.error = each ? "No output folder given" : "No output file given";
        return report;
    }

    MemoryInputs staged;
    std::vector<std::string> paths;
    if (!staged.Stage(inputs, paths, report.error)) return report;

    // The job is given every input it can read; an image in memory of no known format is a
    // problem of its own, in its place.
    std::vector<std::string> jobPaths;
    std::vector<std::size_t> places;  // the caller's index of each job entry
    std::vector<Report::Problem> unknown;
    std::vector<std::pair<std::string, std::string>> renames;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].InMemory()) {
            const std::string name = MemoryInputs::NameFor(i, inputs[i].Data(), inputs[i].Size());
            renames.emplace_back(paths[i], name);
            if (MemoryInputs::ExtensionOf(inputs[i].Data(), inputs[i].Size()).empty()) {
                unknown.push_back({i, name, -1, "not an image of a format Quorvel reads (its first bytes match none)"});
                continue;
            }
        }
        jobPaths.push_back(paths[i]);
        places.push_back(i);
    }
    // The temporary folder as a whole too, for messages about it.
    if (!staged.Folder().empty()) renames.emplace_back(staged.Folder() + "/", "");

    ConversionOptions core = ToConversionOptions(options);
    if (each) {
        core.outputMode = OutputMode::PdfPerImage;
        core.outputFolder = target;
        std::error_code ignored;
        if (!std::filesystem::is_directory(target, ignored)) std::filesystem::create_directories(target, ignored);
    } else {
        core.outputMode = OutputMode::OnePdf;
        // "-" is the command line's word for standard output; to a library it is a file name.
        core.outputPath = target == PdfDocument::kStandardOutput ? "./-" : target;
    }

    ErrorReporter reporter;
    ProgressAdapter adapter(progress, places, inputs.size());
    VectorFileList list(jobPaths);
    ConversionJob job(reporter, SilentTrace());
    job.SetParallelism(options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency()));
    {
        std::lock_guard lock(mutex);
        this->job = &job;
        if (stop) job.RequestStop();
    }
    for (const Report::Problem& problem : unknown) adapter.Skipped(problem.index);
    if (!jobPaths.empty()) job.Run(core, list, adapter);
    {
        std::lock_guard lock(mutex);
        this->job = nullptr;
    }

    const RunSummary& summary = job.Summary();
    report.error = WithNames(reporter.error, renames);
    report.stopped = summary.stopped;
    report.inputsReached = summary.inputsVisited + unknown.size();
    report.pagesWritten = summary.pagesWritten;
    report.outputs = summary.outputsWritten;
    report.problems = unknown;
    for (const RunSummary::Problem& problem : summary.problems) {
        const auto found = std::find(jobPaths.begin(), jobPaths.end(), problem.path);
        const std::size_t index = found == jobPaths.end() ? 0 : places[static_cast<std::size_t>(found - jobPaths.begin())];
        report.problems.push_back({index, WithNames(problem.path, renames), problem.pageIndex, WithNames(problem.reason, renames)});
    }
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const Report::Problem& a, const Report::Problem& b) { return a.index < b.index; });
    return report;
}

}  // namespace quorvel
