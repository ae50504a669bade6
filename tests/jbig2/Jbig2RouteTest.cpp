// The JBIG2 route of bilevel pages, driven directly on a document: the image object as written,
// the page as pdftoppm shows it (black where the input is black, turned as its TIFF Orientation
// asks), one stream per page of a multi-page file, and no trace of a page that cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "jbig2/BilevelFixtures.h"
#include "jbig2/Bitmap.h"
#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/jbig2/Jbig2Route.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

struct PageRequest {
    std::string path;
    int pageIndex = 0;
    int orientation = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Outcome {
    std::vector<bool> added;
    std::vector<std::string> reasons;
    PdfFile pdf{""};
};

// Puts each requested page into one PDF through the JBIG2 route, one point per pixel. The PDF
// must pass qpdf.
Outcome Convert(const TempDir& dir, const std::vector<PageRequest>& requests) {
    const std::string pdf = dir.File("out.pdf");
    NullReporter reporter;
    NullTrace trace;
    Outcome outcome;
    {
        PdfDocument document(pdf, false, reporter, trace);
        EXPECT_TRUE(document.IsOpen());
        for (const PageRequest& r : requests) {
            outcome.added.push_back(document.TryAddPage(r.path, [&](PdfPage& page) {
                return WriteJbig2Image(page, r.path, r.pageIndex, r.orientation, r.width, r.height) &&
                       page.WritePage(static_cast<float>(r.width), static_cast<float>(r.height));
            }));
            outcome.reasons.push_back(document.FailureReason());
        }
        EXPECT_TRUE(document.Finish());
    }
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(pdf, &qpdf)) << qpdf;
    outcome.pdf = PdfFile::Load(pdf);
    return outcome;
}

void ExpectRendersAs(const TempDir& dir, int page, const Bitmap& expected) {
    const Bitmap shown = DarkSquares(RenderPage(dir.File("out.pdf"), page, 288));
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    EXPECT_TRUE(shown.SamePixels(expected)) << "first difference at pixel " << shown.FirstDifference(expected);
}

// An asymmetric picture, so any turn or mirror shows: a text-like block plus a corner mark.
Bitmap Picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Bitmap b = TextLike(w, h, seed);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) b.Set(x, y, true);
    return b;
}

TEST(Jbig2Route, ImageObjectIsWrittenAsTheDictionaryAndTheEmbeddedStream) {
    TempDir dir;
    const Bitmap picture = Picture(61, 45, 1);
    WriteBilevelTiff(dir.File("in.tif"), {{picture, Bilevel::MinIsWhite, 1, 300.0f}});
    const Outcome outcome = Convert(dir, {{dir.File("in.tif"), 0, 1, 61, 45}});
    ASSERT_TRUE(outcome.added[0]) << outcome.reasons[0];

    const std::string object = outcome.pdf.Object(1);
    const std::string stream = outcome.pdf.Stream(1);
    const std::string head = "1 0 obj\r<</Type /XObject\n/Subtype /Image\n/Width 61\n/Height 45\n"
                             "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Length " +
                             std::to_string(stream.size()) + "\n/Filter [/JBIG2Decode]\n>>\nstream\n";
    EXPECT_EQ(object.substr(0, head.size()), head);
    EXPECT_EQ(object.substr(head.size() + stream.size()), "\nendstream\nendobj");
    EXPECT_EQ(object.find("/JBIG2Globals"), std::string::npos);
    EXPECT_EQ(object.find("/Decode"), std::string::npos);
    // The page information segment carries the file's 300 dpi as pixels per metre.
    ASSERT_GT(stream.size(), 30u);
    EXPECT_EQ(stream.substr(19, 8), std::string("\0\0\x2e\x23\0\0\x2e\x23", 8));

    // The stream decodes, on its own, to the page.
    WriteFile(dir.File("page.jb2"), stream);
    std::string log;
    ASSERT_EQ(RunCommand("jbig2dec -e -t pbm -o " + ShellQuote(dir.File("page.pbm")) + " " +
                         ShellQuote(dir.File("page.jb2")), &log), 0) << log;
    EXPECT_TRUE(ReadPbm(dir.File("page.pbm")).SamePixels(picture));
    ExpectRendersAs(dir, 1, picture);
}

TEST(Jbig2Route, BlackStaysBlackWhateverThePolarityOrPalette) {
    struct Case {
        const char* name;
        bool bmp;
        Bilevel kind;
    } cases[] = {
        {"tiff MinIsWhite", false, Bilevel::MinIsWhite},
        {"tiff MinIsBlack", false, Bilevel::MinIsBlack},
        {"tiff palette white, black", false, Bilevel::PaletteWhiteBlack},
        {"tiff palette black, white", false, Bilevel::PaletteBlackWhite},
        {"tiff palette yellow, dark blue", false, Bilevel::PaletteColours},
        {"bmp palette white, black", true, Bilevel::PaletteWhiteBlack},
        {"bmp palette black, white", true, Bilevel::PaletteBlackWhite},
        {"bmp palette yellow, dark blue", true, Bilevel::PaletteColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bitmap picture = Picture(77, 52, 2);
        const std::string input = dir.File(c.bmp ? "in.bmp" : "in.tif");
        if (c.bmp) {
            WriteBilevelBmp(input, picture, c.kind);
        } else {
            WriteBilevelTiff(input, {{picture, c.kind}});
        }
        const Outcome outcome = Convert(dir, {{input, 0, 1, 77, 52}});
        ASSERT_TRUE(outcome.added[0]) << outcome.reasons[0];
        ExpectRendersAs(dir, 1, picture);
    }
}

TEST(Jbig2Route, TiffPagesStandAsTheirOrientationSays) {
    const Bitmap stored = Picture(45, 28, 3);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        TempDir dir;
        WriteBilevelTiff(dir.File("in.tif"), {{stored, Bilevel::MinIsWhite, orientation}});
        const Bitmap expected = Oriented(stored, orientation);
        const Outcome outcome =
            Convert(dir, {{dir.File("in.tif"), 0, orientation, expected.width, expected.height}});
        ASSERT_TRUE(outcome.added[0]) << outcome.reasons[0];
        ExpectRendersAs(dir, 1, expected);
    }
}

TEST(Jbig2Route, EveryPageOfAMultiPageTiffGetsItsOwnStream) {
    TempDir dir;
    const Bitmap pages[3] = {Picture(50, 40, 4), Picture(50, 40, 5), Noise(31, 17, 6)};
    WriteBilevelTiff(dir.File("in.tif"), {{pages[0]}, {pages[1], Bilevel::MinIsBlack, 1, 0, false}, {pages[2]}});
    std::vector<PageRequest> requests;
    for (int i = 0; i < 3; ++i) requests.push_back({dir.File("in.tif"), i, 1, pages[i].width, pages[i].height});
    const Outcome outcome = Convert(dir, requests);
    ASSERT_EQ(outcome.added, std::vector<bool>(3, true));
    const std::vector<int> images = outcome.pdf.ObjectsContaining("/Filter [/JBIG2Decode]");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NE(outcome.pdf.Stream(images[0]), outcome.pdf.Stream(images[1]));
    EXPECT_NE(outcome.pdf.Stream(images[1]), outcome.pdf.Stream(images[2]));
    EXPECT_NE(outcome.pdf.Stream(images[0]), outcome.pdf.Stream(images[2]));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ExpectRendersAs(dir, i + 1, pages[i]);
    }
}

// Runs `body` with the process's standard error sent to a file; returns what was written there.
template <class Body>
std::string CaptureStderr(const TempDir& dir, Body&& body) {
    const std::string path = dir.File("stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return ReadFile(path);
}

TEST(Jbig2Route, PageLeptonicaCannotReadLeavesNothingAndPrintsNothing) {
    TempDir dir;
    const Bitmap picture = Picture(40, 30, 7);
    WriteBilevelTiff(dir.File("two.tif"), {{picture}, {picture}});
    WriteFile(dir.File("text.tif"), "this is not a picture at all\n");
    const std::string tiff = ReadFile(dir.File("two.tif"));
    WriteFile(dir.File("cut.tif"), tiff.substr(0, 40));
    WriteBilevelBmp(dir.File("in.bmp"), picture, Bilevel::PaletteWhiteBlack);

    const std::vector<PageRequest> requests = {
        {dir.File("missing.tif"), 0, 1, 40, 30},
        {dir.File("text.tif"), 0, 1, 40, 30},
        {dir.File("cut.tif"), 0, 1, 40, 30},
        {dir.File("two.tif"), 2, 1, 40, 30},   // there is no third page
        {dir.File("two.tif"), 0, 1, 30, 40},   // not the size the page was decoded at
        {dir.File("in.bmp"), 1, 1, 40, 30},    // a BMP has one page
        {dir.File("two.tif"), 1, 1, 40, 30},   // and a good page after them all
    };
    Outcome outcome;
    const std::string printed = CaptureStderr(dir, [&] { outcome = Convert(dir, requests); });
    EXPECT_EQ(printed, "") << "libraries must not talk to the terminal";
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].path + " page " + std::to_string(requests[i].pageIndex));
        EXPECT_FALSE(outcome.added[i]);
        EXPECT_FALSE(outcome.reasons[i].empty());
    }
    EXPECT_TRUE(outcome.added.back()) << outcome.reasons.back();
    EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 1);
    EXPECT_EQ(outcome.pdf.ObjectsContaining("/Subtype /Image").size(), 1u);
    ExpectRendersAs(dir, 1, picture);
}

}  // namespace
}  // namespace quorvel::test
