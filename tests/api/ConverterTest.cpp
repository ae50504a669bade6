// The public C++ API over the job: images in memory (known by their first bytes, staged in a
// private folder that goes with the run), reports in the caller's list order, progress, stopping,
// and the options' text forms and checks. The whole API as an installed program sees it is
// tested by installed-package.sh; the Python module's tests compare it with the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

    // A stop between runs stops the next one at once, and only that one.
    converter.Stop();
    report = converter.ConvertEach({jpeg, jpeg}, dir.File("each"), options);
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.outputs.empty());
    report = converter.ConvertEach({jpeg, jpeg}, dir.File("each"), options);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.outputs, (std::vector<std::string>{dir.File("each/01-photo.pdf"), dir.File("each/01-photo (2).pdf")}));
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
