/*
 * Turns the argument vector into ConversionOptions and a flat list of image paths, runs one
 * ConversionJob over them and derives the exit status from what the job reported. Options are
 * gathered first and checked against each other afterwards, so their order on the command line
 * rarely matters; lists and folders are expanded next, and an output folder is created last, once
 * the other checks have passed. During the run one ProgressFileList serves the job both as its
 * file list and as its progress sink. The reporter, the traces and that list share one
 * ProgressLine, which is cleared before a message is printed.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli/LayoutArguments.h"
#include "cli/PathList.h"
#include "job/ConversionJob.h"
#include "job/OutputPlan.h"
#include "ocr/OcrEngine.h"
#include "pdf/ImageFileTypes.h"
#include "pdf/PdfDocument.h"
#include "pdf/TemporaryFiles.h"
#include "platform/CreateProblem.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/FramePageCount.h"
#include "sources/raster/TiffPageCount.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Printed by --help, followed by LayoutArguments::kUsage, so the layout options are described next
// to the code that reads them. The exit statuses promised at the end are the values RunCommandLine
// returns; a change to either needs the other changed too.
constexpr const char* kUsage =
    "Usage: quorvel-cli [options] (-o FILE | -d DIR) INPUT...\n"
    "Converts TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIC/AVIF and JPEG 2000 images into PDF:\n"
    "one page per image.\n"
    "An INPUT is an image file, or a folder whose image files (not its subfolders) are taken in\n"
    "name order.\n"
    "\n"
    "Output (exactly one):\n"
    "  -o, --output FILE       all inputs into one PDF (\"-\": to standard output)\n"
    "  -d, --output-dir DIR    one PDF per input, named after the input (page.01.tif -> page.01.pdf);\n"
    "                          DIR is created when it does not exist\n"
    "\n"
    "Inputs:\n"
    "      --files-from LIST   also read inputs from LIST, one a line (\"-\": standard input)\n"
    "  -0, --null              the names in LIST end with NUL, not with a line break\n"
    "\n"
    "Options:\n"
    "      --title TEXT        document information\n"
    "      --subject TEXT\n"
    "      --author TEXT\n"
    "      --creator TEXT\n"
    "      --bookmarks MODE    none (default), page or name; only with --output\n"
    "      --jbig2             bilevel images as JBIG2 instead of CCITT Group 4\n"
    "      --verify            decode every JPEG in full before copying it, and refuse one whose\n"
    "                          data are corrupt (slower; its markers are always checked)\n"
    "      --pdfa              archival PDF/A-2 files (level B, U with a text layer): XMP metadata,\n"
    "                          sRGB output intent, CMYK images with ICC profiles\n"
    "      --compact[=MODE]    smaller files: lossless (the default MODE) re-codes images into fewer\n"
    "                          bytes where that gains something, never changing a pixel; mrc also\n"
    "                          splits colour scans into layers\n"
    "      --ignore-orientation  show pictures as stored, not turned upright by the orientation\n"
    "                          their file gives (EXIF in JPEG, eXIf in PNG)\n"
    "      --ocr               make the text searchable: words read by OCR (Tesseract) lie as\n"
    "                          invisible text over each page's picture\n"
    "      --ocr-lang LANGS    the languages to read, such as eng (default) or eng+deu; implies --ocr\n"
    "      --rotate-pages      with --ocr: show pages found lying on their side or upside down upright\n"
    "      --sidecar FILE      with --ocr and --output: also write the text to FILE (UTF-8, pages\n"
    "                          separated by form feeds; \"-\": standard output)\n"
    "  -j, --jobs N            use N processors (default: all of them): one PDF has N pages\n"
    "                          prepared at once, --output-dir converts N files at once; the files\n"
    "                          written are the same as with -j 1\n"
    "  -f, --force             replace existing output files\n"
    "  -q, --quiet             no progress bar\n"
    "      --verbose           show diagnostic traces, each line after the name of its file\n"
    "                          (files are then converted one at a time)\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n"
    "\n"
    "Exit status: 0 every input gave a page, 1 some inputs gave none, 2 usage error or an output\n"
    "that cannot be created.\n";

// The terminal line that shows progress; cleared before any other message is printed.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    // Redraws the whole line in place: the carriage return and the erase sequence remove the old
    // text first, so a shorter file name leaves no remains of a longer one. The caller keeps done
    // at or below total.
    void Show(std::size_t done, std::size_t total, const std::string& current) {
        if (!enabled_) return;
        constexpr int kWidth = 30;
        // Integer division rounds down: page 3 of 8 gives 3 * 30 / 8 = 11 filled cells and 19
        // blanks. A total of zero would divide by zero, so it is drawn as a full bar.
        const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
        std::string name = fs::path(current).filename().string();
        // A name over 40 bytes keeps its last 37 behind three dots, 40 in all, because the end of
        // a scan's name usually holds its number.
        if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
        // The precision cuts the string of 30 hash signs to the filled part, and the field width
        // pads the empty string to the rest, so the closing bracket stays in its column.
        std::fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu %s", filled, "##############################",
                     kWidth - filled, "", done, total, name.c_str());
        std::fflush(stderr);
        visible_ = true;
    }
    bool Enabled() const { return enabled_; }
    void Clear() {
        // visible_ is set only by an enabled Show, so a disabled line never sends escape codes to
        // a log or a pipe.
        if (!visible_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        visible_ = false;
    }

private:
    bool enabled_;
    bool visible_ = false;
};

// Messages read as one sentence after "quorvel-cli: ": they start in lower case.
std::string LowerFirst(std::string text) {
    // A capital second letter marks an abbreviation, which keeps its form: "Cannot open" becomes
    // "cannot open", while "PDF is empty" stays as it is. A text of one letter is lowered too.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1])))) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// Diagnostic traces, one line each, after the name of the file being converted; the progress
// line is cleared first so a trace never runs into it.
class FileTrace : public Trace {
public:
    explicit FileTrace(ProgressLine& line) : line_(line) {}
    void SetFile(const std::string& path) {
        // Text still waiting for its line break belongs to the previous file, so it has to go out
        // before the name changes.
        Flush();
        file_ = path;
    }
    // Traces may arrive in pieces, so text is held until a line break completes it: "ab\ncd"
    // prints "ab" and keeps "cd" for the next call.
    void Write(std::string_view text) override {
        pending_.append(text);
        // The erase runs after the body, so the view handed to Print still points at intact text;
        // erasing earlier would leave it looking at moved characters.
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            Print(std::string_view(pending_).substr(0, end));
        }
    }
    // Prints what is left without a line break. RunCommandLine calls it after the job, or the last
    // unfinished trace would be lost.
    void Flush() {
        if (!pending_.empty()) Print(pending_);
        pending_.clear();
    }

private:
    void Print(std::string_view text) {
        line_.Clear();
        // A string_view need not end in NUL, so its length is passed as the precision. Before the
        // first SetFile there is no name, and the line goes out without a prefix.
        if (file_.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        else std::fprintf(stderr, "%s: %.*s\n", file_.c_str(), static_cast<int>(text.size()), text.data());
    }
    ProgressLine& line_;
    std::string file_;
    std::string pending_;
};

// Prints the job's messages to stderr and keeps the two facts the exit status depends on: whether
// an output failed and how many files gave no page. It must live until the job has ended, as
// RunCommandLine reads both fields afterwards.
class CliReporter : public Reporter {
public:
    explicit CliReporter(ProgressLine& line) : line_(line) {}
    void ShowError(const std::string& text, const std::string&) override {
        line_.Clear();
        std::string message = LowerFirst(text);
        static constexpr std::string_view kCannotCreate = "Cannot create file ";
        // The bare message names only the path; the reason is found here, where a terminal can show it.
        if (text.starts_with(kCannotCreate) && text.find(": ", kCannotCreate.size()) == std::string::npos) {
            const std::string why = WhyNotCreatable(text.substr(kCannotCreate.size())).reason;
            if (!why.empty()) message += ": " + why;
        }
        std::fprintf(stderr, "quorvel-cli: %s\n", message.c_str());
        // Set for any error shown here, not just for files that cannot be created; it makes the
        // run end with status 2, ahead of the status for files without a page.
        outputFailed = true;
    }
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: %s: no page: %s\n", path.c_str(), reason.c_str());
        // Any count above zero turns the exit status into 1, provided no output failed.
        ++filesWithoutPage;
    }
    // A skipped page is reported but leaves the exit status alone, because the count that decides
    // it is of whole files. Page indexes start at 0 and are shown from 1.
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: %s: page %d skipped: %s\n", path.c_str(), pageIndex + 1,
                     reason.c_str());
    }
    // The page itself is still converted, so a missing text layer changes neither the counters nor
    // the exit status.
    void PageWithoutText(const std::string& path, int pageIndex, const std::string& reason) override {
        line_.Clear();
        std::fprintf(stderr, "quorvel-cli: page %d of %s: no text layer: %s\n", pageIndex + 1, path.c_str(),
                     reason.c_str());
    }
    bool outputFailed = false;
    // RunCommandLine tests this count for the status, while SummaryLine takes its own figure from
    // the job's RunSummary.
    int filesWithoutPage = 0;

private:
    ProgressLine& line_;
};

// One counter of pages for the progress line: pages reached out of the pages the inputs hold,
// moved only by the job's announcement of each page. The job reads the list ahead of its pages
// (the workers of one PDF are offered the files to come, one PDF per image names every output
// first), so reading an entry shows nothing; with several jobs, pages of different files are
// announced in turn, and the one counter still only moves forward.
class ProgressFileList : public FileList, public ProgressSink {
public:
    // Members are initialised in the order they are declared: paths_ takes over the names first,
    // and expected_ and total_ then read its size. Moving paths_ below them in the class would
    // make them read an unconstructed vector.
    ProgressFileList(std::vector<std::string> paths, ProgressLine& line, FileTrace& trace)
        : paths_(std::move(paths)), expected_(paths_.size(), 1), total_(paths_.size()), line_(line), trace_(trace) {}
    // Counts the pages of the files that may hold several, from their structure (nothing is
    // decoded), so the total is right from the start; other files count one page until their
    // pages are announced.
    void CountPages() {
        // The constructor had counted one page per file, so the sum starts again from zero.
        total_ = 0;
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const ImageFileFormat format = ImageFormatOf(paths_[i]);
            std::uint32_t pages = 0;
            if (format == ImageFileFormat::Tiff) pages = TiffPageCount(paths_[i]);
            else if (format == ImageFileFormat::Gif || format == ImageFileFormat::Webp) pages = FramePageCount(paths_[i]);
            // A count of 0 becomes 1, so each file keeps a place in the total. A TIFF of 3 pages
            // and a JPEG give 3 + 1 = 4.
            expected_[i] = std::max<std::size_t>(pages, 1);
            total_ += expected_[i];
        }
    }
    std::size_t Count() override { return paths_.size(); }
    // The index is not checked; callers stay below Count(). Nothing is shown here, since a read of
    // the list says nothing about pages done.
    std::string At(std::size_t i) override { return paths_[i]; }
    // Called before each page is read, also when the list was read ahead of the run.
    void PageProgress(std::size_t fileIndex, int, int pageCount) override {
        if (fileIndex >= paths_.size()) return;
        // Done for each announced page, not just at a change of file; setting the same name again
        // merely flushes a trace line left open.
        trace_.SetFile(paths_[fileIndex]);
        // A file holding more than counted raises the total (a HEIF file's images, a PNM file's as read).
        const std::size_t pages = static_cast<std::size_t>(std::max(pageCount, 1));
        // Only the difference is added: a file counted as 1 page and announced with 5 raises the
        // total by 4, and its later pages then find 5 already expected and add nothing. A smaller
        // announcement leaves the total as it was.
        if (pages > expected_[fileIndex]) {
            total_ += pages - expected_[fileIndex];
            expected_[fileIndex] = pages;
        }
        // The page is announced before it is read, so the figure shown is of the pages before it:
        // the first of 8 shows 0/8. The minimum keeps the bar within its width if more pages are
        // announced than were counted.
        line_.Show(std::min(reached_, total_), total_, paths_[fileIndex]);
        ++reached_;
    }
    // Range and position are ignored on purpose: PageProgress alone moves the counter, and a
    // second source would make it jump.
    void SetRange(std::int16_t, std::int16_t) override {}
    void SetPosition(int) override {}

private:
    std::vector<std::string> paths_;
    std::vector<std::size_t> expected_;  // pages per file, as counted or announced
    std::size_t total_;
    std::size_t reached_ = 0;  // pages announced so far
    ProgressLine& line_;
    FileTrace& trace_;
};

// Picks the singular for exactly 1, so 0 reads "0 pages".
std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The run's last line: "wrote scans.pdf: 8 pages from 7 files (1 file gave no page)", or in
// one-PDF-per-image mode "wrote 11 PDF files to out/ (1 input gave no page)".
std::string SummaryLine(const RunSummary& summary, const ConversionOptions& options) {
    const std::size_t without = summary.filesWithoutPage;
    std::string line;
    if (options.outputMode == OutputMode::OnePdf) {
        const std::string target =
            options.outputPath == PdfDocument::kStandardOutput ? std::string("the PDF to standard output") : options.outputPath;
        line = "wrote " + target + ": " + Count(summary.pagesWritten, "page", "pages") + " from " +
               Count(summary.inputsVisited - without, "file", "files");
        if (without > 0) line += " (" + Count(without, "file", "files") + " gave no page)";
    } else {
        std::string folder = options.outputFolder;
        // "out" and "out/" both end up as "out/", which shows the reader that a folder is meant.
        if (!folder.ends_with('/')) folder += '/';
        line = "wrote " + Count(summary.outputsWritten.size(), "PDF file", "PDF files") + " to " + folder;
        if (without > 0) line += " (" + Count(without, "input", "inputs") + " gave no page)";
    }
    return line;
}

// Returns the status as well as printing, so that a caller can leave with a single return
// statement. It is for mistakes the help text can clear up; other failures print their own message
// without the hint.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "quorvel-cli: %s\nTry 'quorvel-cli --help' for more information.\n", message.c_str());
    return 2;
}

// Checks the OCR options against each other and the installed languages; 0 when they can be
// used (options then carry them), else the usage error's status. Nothing is written before.
int TakeOcrArguments(bool ocr, const std::string& languages, const std::string& outputDir, bool toStdout,
                     ConversionOptions& options) {
    // Without OCR the options that depend on it are refused rather than ignored, and the languages
    // are not stored in options.
    if (!ocr) {
        if (options.turnPagesUpright) return UsageError("--rotate-pages needs --ocr");
        if (!options.sidecarPath.empty()) return UsageError("--sidecar needs --ocr");
        return 0;
    }
    if (!options.sidecarPath.empty() && !outputDir.empty()) return UsageError("--sidecar needs --output (one PDF)");
    // Two outputs on one stream would mix the text into the bytes of the PDF.
    if (options.sidecarPath == PdfDocument::kStandardOutput && toStdout) {
        return UsageError("--sidecar - and -o - cannot both use standard output");
    }
    if (languages.empty()) return UsageError("--ocr-lang needs languages, such as eng or eng+deu");
    bool notAName = false;
    // notAName separates two kinds of problem: with it set, the argument itself is at fault and
    // the hint at --help follows; otherwise the message stands alone. Both end with status 2.
    if (const std::string problem = OcrEngine::LanguagesProblem(languages, &notAName); !problem.empty()) {
        if (notAName) return UsageError(problem);
        std::fprintf(stderr, "quorvel-cli: %s\n", problem.c_str());
        return 2;
    }
    options.ocrLanguages = languages;
    return 0;
}

}  // namespace

// The converter's own table of formats, so a folder gives exactly the files a run converts.
bool HasImageExtension(const std::string& path) { return IsImageFileName(path); }

std::vector<std::string> ImageFilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields an empty range instead of an
    // exception, so the result is an empty list, the same as for a folder without images.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && HasImageExtension(entry.path().string())) {
            files.push_back(entry.path().string());
        }
    }
    // The file system gives entries in no fixed order, so sorting makes the page order repeatable.
    // Names compare byte by byte: page10.tif comes before page2.tif.
    std::sort(files.begin(), files.end());
    return files;
}

// Returns the process exit status. The steps run from cheap checks to lasting effects: parsing,
// checks between options, expansion of the inputs, checks of the outputs, creation of the folder,
// then the job. A new check belongs before the folder is created, so that a refused run leaves
// nothing behind.
int RunCommandLine(int argc, char** argv) {
    ConversionOptions options;
    std::string output, outputDir;
    bool force = false, quiet = false, verbose = false, bookmarksGiven = false, nulSeparated = false;
    // hardware_concurrency may return 0 when the number is unknown; the job still gets at least
    // one worker.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    struct Input {
        std::string name;
        bool isList;  // --files-from: a list of inputs
    };
    // Lists are noted here and read after parsing, because -0 may come after the --files-from it
    // applies to. One vector for both kinds keeps the order given by the user, which becomes the
    // page order.
    std::vector<Input> inputs;
    bool listGiven = false;
    LayoutArguments layout;
    bool ocr = false;
    std::string ocrLanguages = "eng";

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. A leading dash is no obstacle, which is what lets "-o -" work. At the end
        // of the arguments it returns false and leaves the target unchanged.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        std::string layoutError;
        // The layout options get the first look at each argument. Taken means the value, if any,
        // has been consumed as well and the chain below is skipped; only NotLayout goes on to it.
        if (const auto taken = layout.Take(arg, value, layoutError); taken != LayoutArguments::Result::NotLayout) {
            if (taken == LayoutArguments::Result::Error) return UsageError(layoutError);
        } else if (arg == "-h" || arg == "--help") {
            // Help leaves at once, before the checks for inputs and outputs; a mistake in an
            // earlier argument is still reported first.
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
            // Asking for none counts as not asking, so --bookmarks none is accepted with
            // --output-dir. The last --bookmarks decides, as it sets both values anew.
            bookmarksGiven = options.bookmarkMode != BookmarkMode::None;
        } else if (arg == "--jbig2") {
            options.useJbig2 = true;
        } else if (arg == "--verify") {
            options.verifyJpeg = true;
        } else if (arg == "--pdfa") {
            options.pdfa = true;
        } else if (arg == "--compact" || arg == "--compact=lossless") {
            options.compact = CompactMode::Lossless;
        } else if (arg == "--compact=mrc") {
            options.compact = CompactMode::Mrc;
        } else if (arg.starts_with("--compact=")) {
            // The valid modes were matched above, so what arrives here is unknown. The prefix
            // "--compact=" is 10 characters long, and "--compact=fast" is reported as 'fast'.
            return UsageError("unknown --compact mode '" + arg.substr(10) + "' (lossless or mrc)");
        } else if (arg == "--ignore-orientation") {
            options.ignoreOrientation = true;
        } else if (arg == "--ocr") {
            ocr = true;
        } else if (arg == "--ocr-lang") {
            if (!value(ocrLanguages)) return UsageError(arg + " needs languages, such as eng or eng+deu");
            ocr = true;
        } else if (arg == "--rotate-pages") {
            options.turnPagesUpright = true;
        } else if (arg == "--sidecar") {
            // An empty name is refused here because an empty sidecarPath means "no sidecar" in the
            // checks further down.
            if (!value(options.sidecarPath) || options.sidecarPath.empty()) return UsageError(arg + " needs a file name (\"-\": standard output)");
        } else if (arg == "-j" || arg == "--jobs") {
            std::string count;
            if (!value(count)) return UsageError(arg + " needs a number");
            char* end = nullptr;
            const unsigned long n = std::strtoul(count.c_str(), &end, 10);
            // end must reach the closing NUL, so "8x" is refused although strtoul reads 8 from it.
            // A number too large for the type comes back as its maximum and fails the limit of
            // 256.
            if (count.empty() || *end != '\0' || n < 1 || n > 256) return UsageError("--jobs needs a number from 1 to 256");
            jobs = static_cast<unsigned>(n);
        } else if (arg == "-f" || arg == "--force") {
            force = true;
        } else if (arg == "-q" || arg == "--quiet") {
            quiet = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--files-from") {
            std::string list;
            if (!value(list)) return UsageError(arg + " needs a file name (\"-\": standard input)");
            inputs.push_back({list, true});
            listGiven = true;
        } else if (arg == "-0" || arg == "--null") {
            nulSeparated = true;
        } else if (arg == "--") {
            // After "--" the rest are plain inputs, even names that start with a dash. The inner
            // loop uses up the arguments, so the outer one ends too.
            for (++i; i < argc; ++i) inputs.push_back({argv[i], false});
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            inputs.push_back({arg, false});
        }
    }

    if (output.empty() && outputDir.empty()) {
        return UsageError(inputs.empty() ? "no inputs and no output given: name image files or folders, and -o FILE or -d DIR"
                                         : "no output given: -o FILE for one PDF, or -d DIR for one PDF per input");
    }
    if (!output.empty() && !outputDir.empty()) return UsageError("give only one of --output and --output-dir");
    // Checked after the loop, so -0 may stand before or after --files-from.
    if (nulSeparated && !listGiven) return UsageError("-0 needs --files-from");
    if (bookmarksGiven && !outputDir.empty()) return UsageError("--bookmarks needs --output");
    if (std::string error; !layout.Finish(options.pageLayout, error)) return UsageError(error);
    const bool toStdout = output == PdfDocument::kStandardOutput;
    if (toStdout && ::isatty(STDOUT_FILENO)) return UsageError("-o - sends the PDF to standard output, which is a terminal");
    if (const int status = TakeOcrArguments(ocr, ocrLanguages, outputDir, toStdout, options); status != 0) return status;

    if (!outputDir.empty()) {
        std::error_code error;
        // A folder that does not exist yet passes; it is created further down, once nothing else
        // can refuse the run.
        if (fs::exists(outputDir, error) && !fs::is_directory(outputDir, error)) {
            std::fprintf(stderr, "quorvel-cli: %s is a file, not a folder (-d names the folder for the PDFs)\n",
                         outputDir.c_str());
            return 2;
        }
    }

    // The names in --files-from lists take their place among the other inputs.
    std::vector<std::string> names;
    for (const Input& input : inputs) {
        if (!input.isList) {
            names.push_back(input.name);
            continue;
        }
        std::string error;
        if (!ReadPathList(input.name, nulSeparated, names, error)) {
            const std::string list = input.name == "-" ? std::string("standard input") : input.name;
            std::fprintf(stderr, "quorvel-cli: cannot read the list %s: %s\n", list.c_str(), LowerFirst(error).c_str());
            return 2;
        }
    }

    std::vector<std::string> files;
    for (const std::string& input : names) {
        std::error_code error;
        // Any name that is not a folder is kept as a file, a missing one included, so that the
        // trouble is met in the run and the other inputs are still converted.
        if (fs::is_directory(input, error)) {
            std::vector<std::string> found = ImageFilesInFolder(input);
            // An empty folder gets a message but does not stop the run as long as another input
            // supplies a file.
            if (found.empty()) std::fprintf(stderr, "quorvel-cli: %s: no image files in this folder\n", input.c_str());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(input);
        }
    }
    if (files.empty()) return UsageError(inputs.empty() ? "no inputs given: name image files or folders" : "no input files");

    if (!output.empty()) {
        options.outputMode = OutputMode::OnePdf;
        options.outputPath = output;
    } else {
        options.outputMode = OutputMode::PdfPerImage;
        options.outputFolder = outputDir;
    }

    std::vector<std::string> targets;
    // targets holds the paths that are checked before anything is written. Standard output
    // replaces no file, so it adds none.
    if (!outputDir.empty()) targets = OutputPlan::PerImageOutputs(outputDir, files);
    else if (!toStdout) targets.push_back(output);
    // The text file is an output too: it replaces no input, nor an existing file without --force.
    if (!options.sidecarPath.empty() && options.sidecarPath != PdfDocument::kStandardOutput) {
        targets.push_back(options.sidecarPath);
    }
    // An output that is one of the inputs would destroy the picture it is made from.
    std::string clash, input;
    // Tested before force is looked at, so --force cannot override it.
    if (OutputPlan::FindOutputThatIsAnInput(targets, files, clash, input)) {
        return UsageError("the output " + clash + " is the input file " + input + "; choose another output");
    }
    if (!force) {
        // The first existing target ends the run, before a single PDF is written.
        for (const std::string& target : targets) {
            std::error_code error;
            if (fs::exists(target, error)) {
                std::fprintf(stderr, "quorvel-cli: %s already exists (use --force to replace it)\n", target.c_str());
                return 2;
            }
        }
    }

    std::error_code folderError;
    if (!outputDir.empty() && !fs::is_directory(outputDir, folderError)) {
        std::error_code error;
        // Creates missing parent folders too, so "-d a/b/c" works when not even a exists.
        fs::create_directories(outputDir, error);
        if (error) {
            std::fprintf(stderr, "quorvel-cli: cannot create the folder %s: %s\n", outputDir.c_str(),
                         LowerFirst(error.message()).c_str());
            return 2;
        }
        if (!quiet) std::fprintf(stderr, "quorvel-cli: created the folder %s\n", outputDir.c_str());
    }

    // An interrupted run removes its temporary files and ends with the signal's usual status.
    TemporaryFiles::RemoveOnTerminatingSignals();
    // Needs stderr to be a terminal; when it is redirected, the bar would fill the log with
    // control codes.
    ProgressLine line(!quiet && ::isatty(STDERR_FILENO));
    CliReporter reporter(line);
    FileTrace fileTrace(line);
    NullTrace silent;
    // Both sides are cast to the base class because the conditional operator finds no common type
    // for two unrelated derived classes.
    Trace& trace = verbose ? static_cast<Trace&>(fileTrace) : static_cast<Trace&>(silent);
    // Declared after line and fileTrace, to which it holds references, and so destroyed before
    // them.
    ProgressFileList list(files, line, fileTrace);
    // Counting opens the files that may hold several pages, which is worth the time only when the
    // total is shown.
    if (line.Enabled()) list.CountPages();
    ConversionJob job(reporter, trace);
    // Traces name their file only when one file is converted at a time.
    job.SetParallelism(verbose ? 1 : jobs);
    // The same object is passed twice: as the list of files and as the receiver of progress, so a
    // page's file index refers to the same paths.
    job.Run(options, list, list);
    fileTrace.Flush();
    line.Clear();

    // Comes before the summary, so a run whose output failed does not end with a line that says
    // "wrote".
    if (reporter.outputFailed) return 2;
    const RunSummary summary = job.Summary();
    // Applies to a single PDF only; with one PDF per image, a run that gave nothing ends with a
    // summary of 0 PDF files.
    if (options.outputMode == OutputMode::OnePdf && summary.outputsWritten.empty() && summary.pagesWritten == 0) {
        // Said even with -q: the run failed to give what was asked for.
        const std::string where = toStdout ? "nothing was sent to standard output" : output + " was not written";
        std::fprintf(stderr, "quorvel-cli: no page was converted: no PDF written (%s)\n", where.c_str());
        return 1;
    }
    if (!quiet) std::fprintf(stderr, "quorvel-cli: %s\n", SummaryLine(summary, options).c_str());
    // Reached with --quiet as well, so scripts can still tell a complete run from a partial one.
    return reporter.filesWithoutPage > 0 ? 1 : 0;
}

}  // namespace quorvel
