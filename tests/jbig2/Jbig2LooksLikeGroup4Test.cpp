// A bilevel page in JBIG2 mode must look exactly as in Group 4 mode: same size, black where the
// input is black, turned and mirrored the same way. Both PDFs come from the document's own
// dispatch, so this checks the TIFF and BMP sources' choice of route too.
#include <gtest/gtest.h>

#include <tiffio.h>

#include "jbig2/BilevelFixtures.h"
#include "jbig2/Bitmap.h"
#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/TiffFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

// Converts `input` alone into `pdf` with bilevel pages as Group 4 or as JBIG2; the PDF must pass
// qpdf and hold one page coded the way the mode asks.
void ConvertIn(const std::string& input, const std::string& pdf, bool group4) {
    NullReporter reporter;
    NullTrace trace;
    {
        PdfDocument document(pdf, group4, reporter, trace);
        ASSERT_TRUE(document.AddImageFile(input)) << document.FailureReason();
        ASSERT_TRUE(document.Finish());
    }
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(pdf, &qpdf)) << qpdf;
    const std::string bytes = ReadFile(pdf);
    EXPECT_NE(bytes.find(group4 ? "/CCITTFaxDecode" : "/JBIG2Decode"), std::string::npos);
    EXPECT_EQ(bytes.find(group4 ? "/JBIG2Decode" : "/CCITTFaxDecode"), std::string::npos);
}

// Four device pixels per image pixel (the inputs carry no resolution: one point per pixel),
// where poppler draws every image pixel as a crisp square.
constexpr int kDpi = 288;

void ExpectSameLook(const TempDir& dir, const std::string& input, const Bitmap& expected) {
    ASSERT_NO_FATAL_FAILURE(ConvertIn(input, dir.File("group4.pdf"), true));
    ASSERT_NO_FATAL_FAILURE(ConvertIn(input, dir.File("jbig2.pdf"), false));
    const RgbImage group4 = RenderPage(dir.File("group4.pdf"), 1, kDpi);
    const RgbImage jbig2 = RenderPage(dir.File("jbig2.pdf"), 1, kDpi);
    ASSERT_EQ(jbig2.width, group4.width);
    ASSERT_EQ(jbig2.height, group4.height);
    EXPECT_EQ(MaxDifference(jbig2, group4), 0) << "the two modes render differently";
    const Bitmap shown = DarkSquares(jbig2);
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    EXPECT_TRUE(shown.SamePixels(expected)) << "first difference at pixel " << shown.FirstDifference(expected);
}

// Asymmetric, so that a turn or a mirror shows: text-like strokes and a mark in one corner.
Bitmap Picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Bitmap b = TextLike(w, h, seed);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 11; ++x) b.Set(x, y, true);
    return b;
}

TEST(Jbig2LooksLikeGroup4, EveryTiffPolarityAndPalette) {
    const struct {
        const char* name;
        Bilevel kind;
    } cases[] = {
        {"MinIsWhite", Bilevel::MinIsWhite},
        {"MinIsBlack", Bilevel::MinIsBlack},
        {"palette white, black", Bilevel::PaletteWhiteBlack},
        {"palette black, white", Bilevel::PaletteBlackWhite},
        {"palette yellow, dark blue", Bilevel::PaletteColours},
    };
    const Bitmap picture = Picture(83, 57, 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBilevelTiff(dir.File("in.tif"), {{picture, c.kind}});
        ExpectSameLook(dir, dir.File("in.tif"), picture);
    }
}

TEST(Jbig2LooksLikeGroup4, BmpPaletteInEitherOrder) {
    const struct {
        const char* name;
        Bilevel kind;
    } cases[] = {
        {"palette white, black", Bilevel::PaletteWhiteBlack},
        {"palette black, white", Bilevel::PaletteBlackWhite},
        {"palette yellow, dark blue", Bilevel::PaletteColours},
    };
    const Bitmap picture = Picture(83, 57, 23);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBilevelBmp(dir.File("in.bmp"), picture, c.kind, 11811);
        ExpectSameLook(dir, dir.File("in.bmp"), picture);
    }
}

TEST(Jbig2LooksLikeGroup4, EveryTiffOrientation) {
    const Bitmap stored = Picture(51, 34, 22);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        TempDir dir;
        WriteBilevelTiff(dir.File("in.tif"), {{stored, Bilevel::MinIsWhite, orientation}});
        ExpectSameLook(dir, dir.File("in.tif"), Oriented(stored, orientation));
    }
}

// Tiled bilevel pages (and separate-plane and LZW ones) are decoded by the same reader in both
// modes, so JBIG2 mode gives them a page as Group 4 mode does.
TEST(Jbig2LooksLikeGroup4, TiledAndCompressedTiffPages) {
    const Bitmap picture = Picture(83, 57, 24);
    const struct {
        const char* name;
        std::uint32_t tile;
        std::uint16_t compression;
        std::uint16_t photometric;
    } cases[] = {
        {"tiles of 32 x 32, MinIsWhite", 32, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE},
        {"tiles of 16 x 16, MinIsBlack, Group 4", 16, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK},
        {"strips, MinIsBlack, LZW", 0, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TiffSpec page;
        page.width = picture.width, page.height = picture.height, page.bits = 1, page.photometric = c.photometric;
        page.compression = c.compression, page.tileWidth = c.tile, page.tileLength = c.tile;
        page.data.resize(page.RowBytes() * page.height);
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::size_t b = 0; b < page.RowBytes(); ++b) {
                const std::uint8_t black = picture.bits[y * picture.stride + b];
                page.data[y * page.RowBytes() + b] = c.photometric == PHOTOMETRIC_MINISBLACK ? ~black : black;
            }
        }
        WriteTiff(dir.File("in.tif"), {page});
        ExpectSameLook(dir, dir.File("in.tif"), picture);
    }
}

// Page `index` of a MinIsWhite bilevel TIFF as libtiff decodes it.
Bitmap TiffPageBits(const std::string& path, int index) {
    Bitmap b;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return b;
    if (TIFFSetDirectory(tiff, static_cast<tdir_t>(index))) {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        b = Bitmap(width, height);
        for (std::uint32_t y = 0; y < height; ++y) TIFFReadScanline(tiff, b.bits.data() + y * b.stride, y, 0);
    }
    TIFFClose(tiff);
    return b;
}

TEST(Jbig2LooksLikeGroup4, ThreePageScanGivesThreeStreamsOfItsPages) {
    TempDir dir;
    const std::string input = TestData("samples/03-scan-3-pages.tif");
    ASSERT_NO_FATAL_FAILURE(ConvertIn(input, dir.File("jbig2.pdf"), false));
    EXPECT_EQ(PdfPageCount(dir.File("jbig2.pdf")), 3);
    const PdfFile pdf = PdfFile::Load(dir.File("jbig2.pdf"));
    const std::vector<int> images = pdf.ObjectsContaining("/Filter [/JBIG2Decode]");
    ASSERT_EQ(images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string stream = pdf.Stream(images[i]);
        EXPECT_EQ(stream.substr(19, 8), std::string("\0\0\x17\x12\0\0\x17\x12", 8)) << "150 dpi";
        WriteFile(dir.File("page.jb2"), stream);
        std::string log;
        ASSERT_EQ(RunCommand("jbig2dec -e -t pbm -o " + ShellQuote(dir.File("page.pbm")) + " " +
                             ShellQuote(dir.File("page.jb2")), &log), 0) << log;
        const Bitmap page = TiffPageBits(input, i);
        ASSERT_GT(page.width, 0u);
        EXPECT_TRUE(ReadPbm(dir.File("page.pbm")).SamePixels(page));
    }
    EXPECT_NE(pdf.Stream(images[0]), pdf.Stream(images[1]));
    EXPECT_NE(pdf.Stream(images[1]), pdf.Stream(images[2]));
}

}  // namespace
}  // namespace quorvel::test
