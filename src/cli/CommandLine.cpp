#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli/LayoutArguments.h"
#include "job/ConversionJob.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: quorvel-cli [options] INPUT...\n"
    "Converts TIFF, JPEG, PNG and BMP images into PDF: one page per image.\n"
    "An INPUT is an image file, or a folder whose image files (not its subfolders) are taken in\n"
    "name order.\n"
    "\n"
    "Output (exactly one):\n"
    "  -o, --output FILE       all inputs into one PDF\n"
    "  -d, --output-dir DIR    one PDF per input, named after the input (page.01.tif -> page.01.pdf)\n"
    "\n"
    "Options:\n"
    "      --title TEXT        document information\n"
    "      --subject TEXT\n"
    "      --author TEXT\n"
    "      --creator TEXT\n"
    "      --bookmarks MODE    none (default), page or name; only with --output\n"
    "      --jbig2             bilevel images as JBIG2 instead of CCITT Group 4\n"
    "  -j, --jobs N            with --output-dir, convert N files at once (default: the number of\n"
    "                          processors); the files written are the same as with -j 1\n"
    "  -f, --force             replace existing output files\n"
    "  -q, --quiet             no progress bar\n"
    "      --verbose           show diagnostic traces\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n"
    "\n"
    "Exit status: 0 every input gave a page, 1 some inputs gave none, 2 usage error or an output\n"
    "that cannot be created.\n";

class StderrTrace : public Trace {
public:
    void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
};

// The terminal line that shows progress; cleared before any other message is printed.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    void Show(std::size_t done, std::size_t total, const std::string& current) {
        if (!enabled_) return;
        constexpr int kWidth = 30;
        const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
        std::string name = fs::path(current).filename().string();
        if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
        std::fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu %s", filled, "##############################",
                     kWidth - filled, "", done, total, name.c_str());
        std::fflush(stderr);
        visible_ = true;
    }
    void Clear() {
        if (!visible_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        visible_ = false;
    }

private:
    bool enabled_;
    bool visible_ = false;
};

class CliReporter : public Reporter {
public:
    explicit CliReporter(ProgressLine& line) : line_(line) {}
    void ShowError(const std::string& text, const std::string&) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: %s\n", text.c_str());
        outputFailed = true;
    }
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: %s: no page: %s\n", path.c_str(), reason.c_str());
        ++filesWithoutPage;
    }
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: %s: page %d skipped: %s\n", path.c_str(), pageIndex + 1,
                     reason.c_str());
    }
    bool outputFailed = false;
    int filesWithoutPage = 0;

private:
    ProgressLine& line_;
};

// Shows the file being converted as the job reaches it, and the count done as it moves on.
class ProgressFileList : public FileList, public ProgressSink {
public:
    ProgressFileList(std::vector<std::string> paths, ProgressLine& line) : paths_(std::move(paths)), line_(line) {}
    std::size_t Count() override { return paths_.size(); }
    std::string At(std::size_t i) override {
        line_.Show(i, paths_.size(), paths_[i]);
        return paths_[i];
    }
    void SetRange(std::int16_t, std::int16_t) override {}
    void SetPosition(int position) override {
        if (position > 0) line_.Show(static_cast<std::size_t>(position), paths_.size(), paths_[position - 1]);
    }

private:
    std::vector<std::string> paths_;
    ProgressLine& line_;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help' for more information.\n", message.c_str());
    return 2;
}

}  // namespace

bool HasImageExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".tif" || ext == ".tiff" || ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

std::vector<std::string> ImageFilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && HasImageExtension(entry.path().string())) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

int RunCommandLine(int argc, char** argv) {
    ConversionOptions options;
    std::string output, outputDir;
    bool force = false, quiet = false, verbose = false, bookmarksGiven = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> inputs;
    LayoutArguments layout;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        std::string layoutError;
        if (const auto taken = layout.Take(arg, value, layoutError); taken != LayoutArguments::Result::NotLayout) {
            if (taken == LayoutArguments::Result::Error) return UsageError(layoutError);
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::printf("\n%s", LayoutArguments::kUsage);
            return 0;
        } else if (arg == "--version") {
            std::printf("quorvel-cli %s\n", QUORVEL_VERSION);
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(output)) return UsageError(arg + " needs a file name");
        } else if (arg == "-d" || arg == "--output-dir") {
            if (!value(outputDir)) return UsageError(arg + " needs a folder");
        } else if (arg == "--title") {
            if (!value(options.title)) return UsageError(arg + " needs a text");
        } else if (arg == "--subject") {
            if (!value(options.subject)) return UsageError(arg + " needs a text");
        } else if (arg == "--author") {
            if (!value(options.author)) return UsageError(arg + " needs a text");
        } else if (arg == "--creator") {
            if (!value(options.creator)) return UsageError(arg + " needs a text");
        } else if (arg == "--bookmarks") {
            std::string mode;
            if (!value(mode)) return UsageError(arg + " needs none, page or name");
            if (mode == "none") options.bookmarkMode = BookmarkMode::None;
            else if (mode == "page") options.bookmarkMode = BookmarkMode::PageNumber;
            else if (mode == "name") options.bookmarkMode = BookmarkMode::FileName;
            else return UsageError("unknown bookmark mode '" + mode + "' (none, page or name)");
            bookmarksGiven = options.bookmarkMode != BookmarkMode::None;
        } else if (arg == "--jbig2") {
            options.useJbig2 = true;
        } else if (arg == "-j" || arg == "--jobs") {
            std::string count;
            if (!value(count)) return UsageError(arg + " needs a number");
            char* end = nullptr;
            const unsigned long n = std::strtoul(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || n < 1 || n > 256) return UsageError("--jobs needs a number from 1 to 256");
            jobs = static_cast<unsigned>(n);
        } else if (arg == "-f" || arg == "--force") {
            force = true;
        } else if (arg == "-q" || arg == "--quiet") {
            quiet = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) inputs.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            inputs.push_back(arg);
        }
    }

    if (output.empty() == outputDir.empty()) return UsageError("give exactly one of --output and --output-dir");
    if (bookmarksGiven && !outputDir.empty()) return UsageError("--bookmarks needs --output");
    if (std::string error; !layout.Finish(options.pageLayout, error)) return UsageError(error);

    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            std::vector<std::string> found = ImageFilesInFolder(input);
            if (found.empty()) std::fprintf(stderr, "quorvel-cli: %s: no image files in this folder\n", input.c_str());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(input);
        }
    }
    if (files.empty()) return UsageError("no input files");

    if (!output.empty()) {
        options.outputMode = OutputMode::OnePdf;
        options.outputPath = output;
    } else {
        options.outputMode = OutputMode::PdfPerImage;
        options.outputFolder = outputDir;
        std::error_code error;
        if (!fs::is_directory(outputDir, error)) {
            std::fprintf(stderr, "quorvel-cli: output folder %s does not exist\n", outputDir.c_str());
            return 2;
        }
    }

    if (!force) {
        std::vector<std::string> targets;
        if (!output.empty()) targets.push_back(output);
        else for (const std::string& f : files) targets.push_back(ConversionJob::PerImageOutputPath(outputDir, f));
        for (const std::string& target : targets) {
            std::error_code error;
            if (fs::exists(target, error)) {
                std::fprintf(stderr, "quorvel-cli: %s already exists (use --force to replace it)\n", target.c_str());
                return 2;
            }
        }
    }

    ProgressLine line(!quiet && ::isatty(STDERR_FILENO));
    CliReporter reporter(line);
    StderrTrace stderrTrace;
    NullTrace silent;
    Trace& trace = verbose ? static_cast<Trace&>(stderrTrace) : static_cast<Trace&>(silent);
    ProgressFileList list(files, line);
    ConversionJob job(reporter, trace);
    job.SetParallelism(jobs);
    job.Run(options, list, list);
    line.Clear();

    if (reporter.outputFailed) return 2;
    return reporter.filesWithoutPage > 0 ? 1 : 0;
}

}  // namespace quorvel
