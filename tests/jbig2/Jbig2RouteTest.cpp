// The JBIG2 route of bilevel pages: the image object as written, its stream decoded on its own,
// and one stream per page of a multi-page file. (That JBIG2 pages look like their Group 4 form
// is checked beside the Group 4 route.)
#include <gtest/gtest.h>

#include "jbig2/BilevelFixtures.h"
#include "jbig2/Bitmap.h"
#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

// Converts the inputs into one PDF with bilevel pages as JBIG2; the PDF must pass qpdf.
PdfFile Convert(const TempDir& dir, const std::vector<std::string>& inputs) {
    const std::string pdf = dir.File("out.pdf");
    NullReporter reporter;
    NullTrace trace;
    {
        PdfDocument document(pdf, false, reporter, trace);
        EXPECT_TRUE(document.IsOpen());
        for (const std::string& input : inputs) EXPECT_TRUE(document.AddImageFile(input)) << document.FailureReason();
        EXPECT_TRUE(document.Finish());
    }
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(pdf, &qpdf)) << qpdf;
    return PdfFile::Load(pdf);
}

// `dpi`: the page's resolution; it is rendered at four device pixels per image pixel.
void ExpectRendersAs(const TempDir& dir, int page, const Bitmap& expected, int dpi = 72) {
    const Bitmap shown = DarkSquares(RenderPage(dir.File("out.pdf"), page, 4 * dpi));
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
    const PdfFile pdf = Convert(dir, {dir.File("in.tif")});
    const std::string object = pdf.Object(1);
    const std::string stream = pdf.Stream(1);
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
    ExpectRendersAs(dir, 1, picture, 300);
}

TEST(Jbig2Route, EveryPageOfAMultiPageTiffGetsItsOwnStream) {
    TempDir dir;
    const Bitmap pages[3] = {Picture(50, 40, 4), Picture(50, 40, 5), Noise(31, 17, 6)};
    WriteBilevelTiff(dir.File("in.tif"), {{pages[0]}, {pages[1], Bilevel::MinIsBlack, 1, 0, false}, {pages[2]}});
    const PdfFile pdf = Convert(dir, {dir.File("in.tif")});
    const std::vector<int> images = pdf.ObjectsContaining("/Filter [/JBIG2Decode]");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NE(pdf.Stream(images[0]), pdf.Stream(images[1]));
    EXPECT_NE(pdf.Stream(images[1]), pdf.Stream(images[2]));
    EXPECT_NE(pdf.Stream(images[0]), pdf.Stream(images[2]));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ExpectRendersAs(dir, i + 1, pages[i]);
    }
}

}  // namespace
}  // namespace quorvel::test
