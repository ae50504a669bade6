// The public C++ API over the job: images in memory (known by their first bytes, staged in a
// private folder that goes with the run), reports in the caller's list order, progress, stopping,
// and the options' text forms and checks. The whole API as an installed program sees it is
// tested by installed-package.sh; the Python module's tests compare it with the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "api/MemoryInputs.h"
#include "quorvel/quorvel.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::TempDir;

// Named with the first extension of the format the converter reads the bytes as (whatever the
// file they came from was called); bytes of no format it reads get no extension.
TEST(MemoryInputsTest, KnowsFormatsByTheirFirstBytes) {
    const struct {
        std::string bytes;
        const char* extension;
    } cases[] = {
        {test::ReadFile(test::TestData("samples/01-photo.jpg")), ".jpg"},
        {test::ReadFile(test::TestData("samples/png-rgb.png")), ".png"},
        {test::ReadFile(test::TestData("samples/03-scan-3-pages.tif")), ".tif"},
        {test::ReadFile(test::TestData("samples/05-drawing-rle8.bmp")), ".bmp"},
        {std::string("\0\0\0\x1C" "ftypisom", 12), ""},  // an MP4 video
        {"GIF8", ""},                                      // cut short
        {"", ""},
        {"%PDF-1.4", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryInputs::ExtensionOf(c.bytes.data(), c.bytes.size()), c.extension) << c.extension;
    }
    const std::string png = test::ReadFile(test::TestData("samples/png-rgb.png"));
    EXPECT_EQ(Input::FromMemory(png.data(), png.size()).Name(2), "image-3.png");
    EXPECT_EQ(Input("a/b.tif").Name(2), "a/b.tif");
}

// Inputs in memory are named in the report as the list gives them; the staged files go with the
// run, whatever it gave.
TEST(ConverterTest, ImagesInMemoryAreStagedPrivatelyAndRemoved) {
    TempDir dir;
    const std::string tmp = dir.File("tmp");
    std::filesystem::create_directory(tmp);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);

    const std::string jpeg = test::ReadFile(test::TestData("samples/01-photo.jpg"));
    const std::string cut = jpeg.substr(0, 400);
    const std::string noise = "neither an image nor anything else";
    Converter converter;
    const Report report = converter.Convert(
        {Input::FromMemory(noise.data(), noise.size()), test::TestData("samples/03-scan-3-pages.tif"),
         Input::FromMemory(jpeg.data(), jpeg.size()), Input::FromMemory(cut.data(), cut.size())},
        dir.File("out.pdf"), Options{});

    if (saved != nullptr) setenv("TMPDIR", savedValue.c_str(), 1);
    else unsetenv("TMPDIR");

    EXPECT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(report.pagesWritten, 4u);
    EXPECT_EQ(report.inputsReached, 4u);
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[0].index, 0u);
    EXPECT_EQ(report.problems[0].input, "image-1");
    EXPECT_EQ(report.problems[1].index, 3u);
    EXPECT_EQ(report.problems[1].input, "image-4.jpg");
    // The reason speaks of the input's name, not of a temporary file.
    EXPECT_EQ(report.problems[1].reason.find(tmp), std::string::npos) << report.problems[1].reason;
    EXPECT_EQ(report.InputsWithoutPage(), 2u);
    EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "staged files were left in " << tmp;
}

class CountingProgress : public Progress {
public:
    void InputDone(std::size_t done, std::size_t total, std::size_t input) override {
        calls.push_back({done, total, input});
        if (stopAt != nullptr && done == 1) stopAt->Stop();
    }
    struct Call {
        std::size_t done, total, input;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    Converter* stopAt = nullptr;
};

TEST(ConverterTest, ProgressAndStopping) {
    TempDir dir;
    const std::string jpeg = test::TestData("samples/01-photo.jpg");
    Options options;
    options.jobs = 1;
    Converter converter;
    CountingProgress progress;
    Report report = converter.Convert({jpeg, dir.File("missing.png"), jpeg}, dir.File("a.pdf"), options, &progress);
    EXPECT_EQ(progress.calls, (std::vector<CountingProgress::Call>{{1, 3, 0}, {2, 3, 1}, {3, 3, 2}}));
    EXPECT_FALSE(report.stopped);

    // Stopped after the first input: a valid PDF of what was written.
    progress.calls.clear();
    progress.stopAt = &converter;
    report = converter.Convert(std::vector<Input>(10, jpeg), dir.File("b.pdf"), options, &progress);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.pagesWritten, 1u);
    EXPECT_EQ(test::PdfPageCount(dir.File("b.pdf")), 1);
    EXPECT_TRUE(test::QpdfCheck(dir.File("b.pdf")));

    // A stop that comes while no run is in progress stops nothing: not the next run either.
    converter.Stop();
    report = converter.ConvertEach({jpeg, jpeg}, dir.File("each"), options);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.outputs, (std::vector<std::string>{dir.File("each/01-photo.pdf"), dir.File("each/01-photo (2).pdf")}));
}

class ThrowingProgress : public Progress {
public:
    void InputDone(std::size_t done, std::size_t, std::size_t) override {
        if (done == 1) throw std::runtime_error("enough");
    }
};

// A run that is stopped or fails never replaces a file that was there before it: with overwrite,
// a stopped run leaves an existing 5-page PDF byte for byte; without a file there, the pages
// written so far make a valid new PDF.
TEST(ConverterTest, AStoppedOrFailedRunNeverReplacesAnExistingFile) {
    TempDir dir;
    const std::string jpeg = test::TestData("samples/01-photo.jpg");
    Options options;
    options.jobs = 1;
    options.overwrite = true;
    const std::string existing = dir.File("five.pdf");
    ASSERT_EQ(Converter().Convert(std::vector<Input>(5, jpeg), existing, options).pagesWritten, 5u);
    const std::string before = test::ReadFile(existing);

    for (const unsigned jobs : {1u, 2u}) {
        options.jobs = jobs;
        Converter converter;
        CountingProgress stopping;
        stopping.stopAt = &converter;
        Report report = converter.Convert(std::vector<Input>(10, jpeg), existing, options, &stopping);
        EXPECT_TRUE(report.stopped);
        EXPECT_TRUE(report.outputs.empty());
        EXPECT_EQ(report.pagesWritten, 0u);
        EXPECT_EQ(test::ReadFile(existing), before) << "jobs " << jobs;

        ThrowingProgress throwing;
        EXPECT_THROW(converter.Convert(std::vector<Input>(10, jpeg), existing, options, &throwing), std::runtime_error);
        EXPECT_EQ(test::ReadFile(existing), before) << "jobs " << jobs;

        // The next run is not stopped by what ended the last one.
        report = converter.Convert({jpeg, jpeg}, dir.File("next.pdf"), options);
        EXPECT_FALSE(report.stopped);
        EXPECT_EQ(test::PdfPageCount(dir.File("next.pdf")), 2);

        const std::string fresh = dir.File("fresh" + std::to_string(jobs) + ".pdf");
        report = converter.Convert(std::vector<Input>(10, jpeg), fresh, options, &stopping);
        EXPECT_TRUE(report.stopped);
        EXPECT_EQ(report.outputs, std::vector<std::string>{fresh});
        EXPECT_TRUE(test::QpdfCheck(fresh));
        EXPECT_EQ(test::PdfPageCount(fresh), static_cast<int>(report.pagesWritten));
    }
    // Nothing but the PDFs is left in the folder (no temporary file).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"five.pdf", "fresh1.pdf", "fresh2.pdf", "next.pdf"}));
}

// Without overwrite no existing file is replaced: a run that would replace one (the PDF, one of
// ConvertEach's PDFs, the text file) writes nothing at all and says which file and why.
TEST(ConverterTest, ExistingOutputsAreRefusedUnlessOverwriteIsSet) {
    TempDir dir;
    const std::string jpeg = test::TestData("samples/01-photo.jpg");
    const std::string png = test::TestData("samples/png-rgb.png");
    test::WriteFile(dir.File("out.pdf"), "mine");
    std::filesystem::create_directory(dir.File("each"));
    test::WriteFile(dir.File("each/png-rgb.pdf"), "mine");
    test::WriteFile(dir.File("text.txt"), "mine");
    const struct {
        const char* name;
        bool each;
        std::string target;
        std::string existing;
        bool ocr;
    } cases[] = {
        {"one PDF", false, dir.File("out.pdf"), dir.File("out.pdf"), false},
        {"a PDF of each", true, dir.File("each"), dir.File("each/png-rgb.pdf"), false},
        {"the text file", false, dir.File("new.pdf"), dir.File("text.txt"), true},
    };
    for (const auto& c : cases) {
        Options options;
        if (c.ocr) {
            options.ocrLanguages = "eng";
            options.sidecarPath = dir.File("text.txt");
        }
        Converter converter;
        auto run = [&] { return c.each ? converter.ConvertEach({jpeg, png}, c.target, options)
                                       : converter.Convert({jpeg, png}, c.target, options); };
        Report report = run();
        EXPECT_EQ(report.errorKind, Report::Error::OutputExists) << c.name;
        EXPECT_EQ(report.systemError, EEXIST) << c.name;
        EXPECT_EQ(report.error, "Cannot create file " + c.existing + ": it exists already (set overwrite to replace it)");
        EXPECT_TRUE(report.outputs.empty()) << c.name;
        EXPECT_EQ(test::ReadFile(c.existing), "mine") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.File("new.pdf"))) << c.name;
        if (c.each) {
            EXPECT_FALSE(std::filesystem::exists(dir.File("each/01-photo.pdf")));  // not even the new one
        }

        options.overwrite = true;
        report = run();
        EXPECT_EQ(report.errorKind, Report::Error::None) << c.name << ": " << report.error;
        EXPECT_EQ(report.pagesWritten, 2u) << c.name;
        EXPECT_TRUE(test::QpdfCheck(report.outputs.back())) << c.name;
        EXPECT_NE(test::ReadFile(c.existing), "mine") << c.name;
    }
}

// An output the system refuses: the reason and its error number, for programs to test.
TEST(ConverterTest, OutputsThatCannotBeWrittenSayWhy) {
    TempDir dir;
    const std::string jpeg = test::TestData("samples/01-photo.jpg");
    test::WriteFile(dir.File("plain"), "a file, not a folder");
    std::filesystem::create_directory(dir.File("folder.pdf"));
    const struct {
        std::string output;
        int systemError;
        std::string reason;
    } cases[] = {
        {dir.File("missing/out.pdf"), ENOENT, "the folder " + dir.File("missing") + " does not exist"},
        {dir.File("plain/out.pdf"), ENOTDIR, dir.File("plain") + " is not a folder"},
        {dir.File("folder.pdf"), EISDIR, "it is a folder"},
    };
    Report report;
    for (const auto& c : cases) {
        Options options;
        options.overwrite = true;
        report = Converter().Convert({jpeg}, c.output, options);
        EXPECT_EQ(report.errorKind, Report::Error::CannotWrite) << c.output;
        EXPECT_EQ(report.systemError, c.systemError) << c.output;
        EXPECT_EQ(report.error, "Cannot create file " + c.output + ": " + c.reason);
    }
    report = Converter().ConvertEach({jpeg}, dir.File("plain/each"), Options{});
    EXPECT_EQ(report.errorKind, Report::Error::CannotWrite);
    EXPECT_EQ(report.systemError, ENOTDIR);

    test::WriteFile(dir.File("picture.jpg"), test::ReadFile(jpeg));
    Options options;
    options.overwrite = true;
    report = Converter().Convert({dir.File("picture.jpg")}, dir.File("picture.jpg"), options);
    EXPECT_EQ(report.errorKind, Report::Error::OutputIsInput);
    EXPECT_EQ(report.error, "Cannot create file " + dir.File("picture.jpg") + ": it is the input file " + dir.File("picture.jpg"));
    EXPECT_EQ(test::ReadFile(dir.File("picture.jpg")), test::ReadFile(jpeg));

    report = Converter().Convert({jpeg}, dir.File("out.pdf"), [] { Options o; o.jobs = 999; return o; }());
    EXPECT_EQ(report.errorKind, Report::Error::Options);

    // A folder the user may not write (root may write any: the check needs an ordinary user).
    if (::geteuid() == 0) return;
    std::filesystem::create_directory(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0555);
    for (const bool each : {false, true}) {
        report = each ? Converter().ConvertEach({jpeg}, dir.File("locked"), Options{})
                      : Converter().Convert({jpeg}, dir.File("locked/out.pdf"), Options{});
        EXPECT_EQ(report.errorKind, Report::Error::CannotWrite) << each;
        EXPECT_EQ(report.systemError, EACCES) << each;
        EXPECT_NE(report.error.find(": permission denied"), std::string::npos) << report.error;
    }
    ::chmod(dir.File("locked").c_str(), 0755);
}

TEST(ConverterTest, UnusableOptionsWriteNothing) {
    TempDir dir;
    const struct {
        const char* name;
        void (*set)(Options&);
        const char* words;
    } cases[] = {
        {"forced resolution without one", [](Options& o) { o.forceDpi = true; }, "needs a resolution"},
        {"too many jobs", [](Options& o) { o.jobs = 257; }, "jobs must be from 1 to 256"},
        {"page too small", [](Options& o) { o.pageWidth = o.pageHeight = 0.5; }, "page"},
        {"margins fill the page", [](Options& o) { o.SetPageSize("A5"); o.SetMargins("80mm"); }, "margin"},
        {"upright pages without OCR", [](Options& o) { o.turnPagesUpright = true; }, "needs OCR"},
        {"sidecar without OCR", [](Options& o) { o.sidecarPath = "/tmp/text.txt"; }, "needs OCR"},
        {"OCR language not a name", [](Options& o) { o.ocrLanguages = "eng+x y"; },
         "'x y' is not an OCR language name (such as eng, deu or chi_sim)"},
        {"OCR language not installed", [](Options& o) { o.ocrLanguages = "eng+qqq"; },
         "OCR language 'qqq' is not installed (Debian package tesseract-ocr-qqq)"},
    };
    for (const auto& c : cases) {
        Options options;
        c.set(options);
        std::string error;
        EXPECT_FALSE(options.Check(&error)) << c.name;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.name << ": " << error;
        Converter converter;
        const Report report = converter.Convert({test::TestData("samples/01-photo.jpg")}, dir.File("out.pdf"), options);
        EXPECT_NE(report.error.find(error), std::string::npos) << c.name << ": " << report.error;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf"))) << c.name;
    }
    Options options;
    options.bookmarks = Options::Bookmarks::PageNumber;
    EXPECT_NE(Converter().ConvertEach({test::TestData("samples/01-photo.jpg")}, dir.Path(), options).error.find("bookmarks"),
              std::string::npos);
    options = Options();
    options.ocrLanguages = "eng";
    options.sidecarPath = dir.File("text.txt");
    EXPECT_NE(Converter().ConvertEach({test::TestData("samples/01-photo.jpg")}, dir.Path(), options).error.find("sidecar"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("text.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("01-photo.pdf")));
}

TEST(OptionsTest, TextFormsAreTheCommandLines) {
    Options options;
    std::string error;
    EXPECT_TRUE(options.SetPageSize("a4", &error));
    EXPECT_NEAR(options.pageWidth, 595.2756, 1e-3);
    EXPECT_NEAR(options.pageHeight, 841.8898, 1e-3);
    EXPECT_TRUE(options.SetPageSize("8.5x11in"));
    EXPECT_DOUBLE_EQ(options.pageWidth, 612);
    EXPECT_FALSE(options.SetPageSize("A9", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_DOUBLE_EQ(options.pageWidth, 612);  // unchanged by a refused text
    EXPECT_TRUE(options.SetMargins("1in,0,2cm,12pt"));
    EXPECT_DOUBLE_EQ(options.margins.top, 72);
    EXPECT_DOUBLE_EQ(options.margins.right, 0);
    EXPECT_NEAR(options.margins.bottom, 56.6929, 1e-3);
    EXPECT_DOUBLE_EQ(options.margins.left, 12);
    EXPECT_FALSE(options.SetMargins("1in,2in", &error));
    EXPECT_TRUE(options.SetFit("shrink"));
    EXPECT_EQ(options.fit, Options::Fit::Shrink);
    EXPECT_FALSE(options.SetFit("squash", &error));
    EXPECT_EQ(error, "unknown fit 'squash' (into, fill, exact or shrink)");
    double points = 0;
    EXPECT_TRUE(Options::ReadLength("10mm", points));
    EXPECT_NEAR(points, 28.3465, 1e-3);
    EXPECT_STREQ(Version(), QUORVEL_VERSION_STRING);
}

}  // namespace
}  // namespace quorvel
