#include "quorvel/Converter.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "api/CoreOptions.h"
#include "api/MemoryInputs.h"
#include "job/ConversionJob.h"
#include "job/OutputPlan.h"
#include "pdf/PdfDocument.h"
#include "platform/CreateProblem.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

// The run's one message (an output that cannot be created or written, or that is an input), with
// its kind and the system's reason; the per-input reasons come from the job's summary.
class ErrorReporter : public NullReporter {
public:
    void ShowError(const std::string& text, const std::string&) override {
        if (!error.empty()) return;
        error = text;
        static constexpr std::string_view kCannotCreate = "Cannot create file ";
        if (text.find(": it is the input file ") != std::string::npos) {
            kind = Report::Error::OutputIsInput;
            return;
        }
        kind = Report::Error::CannotWrite;
        // A create refused without a reason: the file system is asked why.
        if (text.starts_with(kCannotCreate) && text.find(": ", kCannotCreate.size()) == std::string::npos) {
            const CreateProblem problem = WhyNotCreatable(text.substr(kCannotCreate.size()));
            systemError = problem.error;
            if (!problem.reason.empty()) error += ": " + problem.reason;
        }
    }
    std::string error;
    Report::Error kind = Report::Error::None;
    int systemError = 0;
};

Report Refused(Report::Error kind, std::string error, int systemError = 0) {
    Report report;
    report.errorKind = kind;
    report.error = std::move(error);
    report.systemError = systemError;
    return report;
}

// The first of `paths` at which something exists (a file, a folder, a link), or an empty string.
std::string FirstExisting(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) return path;
    }
    return {};
}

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
    bool running = false;          // Convert or ConvertEach has been called and has not returned
    ConversionJob* job = nullptr;  // the job of that run, once it has one
    bool stop = false;             // that run is to stop

    Report Run(const std::vector<Input>& inputs, const std::string& target, bool each, const Options& options,
               Progress* progress);
};

Converter::Converter() : impl_(std::make_unique<Impl>()) {}
Converter::~Converter() = default;

void Converter::Stop() {
    std::lock_guard lock(impl_->mutex);
    // Only the run in progress stops: a request while none runs is not kept for the next.
    if (!impl_->running) return;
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
    // The run is in progress from here until it returns; whatever happens, a request to stop it
    // ends with it.
    {
        std::lock_guard lock(mutex);
        running = true;
        stop = false;
    }
    struct EndRun {
        Impl& impl;
        ~EndRun() {
            std::lock_guard lock(impl.mutex);
            impl.running = false;
            impl.stop = false;
            impl.job = nullptr;
        }
    } endRun{*this};

    if (std::string error; !options.Check(&error)) return Refused(Report::Error::Options, "Unusable options: " + error);
    if (each && options.bookmarks != Options::Bookmarks::None) {
        return Refused(Report::Error::Options, "Unusable options: bookmarks need one PDF for all inputs");
    }
    if (each && !options.sidecarPath.empty()) {
        return Refused(Report::Error::Options, "Unusable options: a sidecar text file needs one PDF for all inputs");
    }
    if (target.empty()) return Refused(Report::Error::Options, each ? "No output folder given" : "No output file given");

    Report report;
    MemoryInputs staged;
    std::vector<std::string> paths;
    if (!staged.Stage(inputs, paths, report.error, report.systemError)) {
        report.errorKind = Report::Error::TemporaryFiles;
        return report;
    }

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
    // "-" is the command line's word for standard output; to a library it is a file name.
    const std::string outputPath = target == PdfDocument::kStandardOutput ? "./-" : target;
    std::vector<std::string> outputs =
        each ? OutputPlan::PerImageOutputs(target, jobPaths) : std::vector<std::string>{outputPath};
    if (!options.sidecarPath.empty()) outputs.push_back(options.sidecarPath);
    // An output that is an input would destroy the picture it is made from.
    if (std::string output, input; OutputPlan::FindOutputThatIsAnInput(outputs, jobPaths, output, input)) {
        report.errorKind = Report::Error::OutputIsInput;
        report.error = WithNames("Cannot create file " + output + ": it is the input file " + input, renames);
        return report;
    }
    // Without overwrite, no file is replaced: a run that would replace one writes nothing at all.
    if (!options.overwrite) {
        const std::string existing = FirstExisting(outputs);
        if (!existing.empty()) {
            report.errorKind = Report::Error::OutputExists;
            report.systemError = EEXIST;
            report.error = "Cannot create file " + existing + ": it exists already (set overwrite to replace it)";
            return report;
        }
    }
    if (each) {
        core.outputMode = OutputMode::PdfPerImage;
        core.outputFolder = target;
        std::error_code error;
        if (!std::filesystem::is_directory(target, error)) {
            std::filesystem::create_directories(target, error);
            if (error) {
                report.errorKind = Report::Error::CannotWrite;
                report.systemError = error.value();
                report.error = "Cannot create the folder " + target + ": " + SystemErrorText(error.value());
                return report;
            }
        }
    } else {
        core.outputMode = OutputMode::OnePdf;
        core.outputPath = outputPath;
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
    report.errorKind = reporter.kind;
    report.systemError = reporter.systemError;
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
