// Page layout from the command line: bad values are usage errors that write nothing, every route
// takes --dpi for images without a resolution, and what a viewer shows of a fitted page is checked
// by rendering it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "raster/BmpTestFiles.h"
#include "raster/TiffFixtures.h"
#include "sources/PngFixtures.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Feeds small generated images to the program with layout options and checks the result at three
// depths: exit status and message, numbers in the PDF's bytes, and pixels of the rendered page.
// Cli adds -q to each run, and a test quotes its own paths. The red and blue BMP serves most
// tests, because its two halves show where the picture lies and which way round it is. Sizes
// follow from 72 points to the inch.
int Cli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(std::string(QUORVEL_CLI_PATH) + " -q " + arguments, output);
}

// "W x H" of the first page's "/MediaBox[0.0000 0.0000 W H]", as written.
std::string MediaBoxSize(const std::string& pdf) {
    const std::string bytes = test::ReadFile(pdf);
    const std::string key = "/MediaBox[0.0000 0.0000 ";
    const std::size_t at = bytes.find(key);
    // Returned as text, so a missing box appears as a failed comparison. The search needs the page
    // dictionary to stand uncompressed in the file.
    if (at == std::string::npos) return "no MediaBox";
    std::istringstream numbers(bytes.substr(at + key.size(), bytes.find(']', at) - at - key.size()));
    // Read as strings to keep the decimals as written: a box ending in "70.0000 78.0000]" gives
    // "70.0000 x 78.0000".
    std::string width, height;
    numbers >> width >> height;
    return width + " x " + height;
}

// A 40 x 20 BMP, left half red, right half blue (an 8-bit palette image: kept without loss).
std::string WriteRedBlueBmp(const test::TempDir& dir) {
    const std::string path = dir.File("wide.bmp");
    // The function returns a palette index, not a colour: columns 0 to 19 get entry 0, red, and
    // columns 20 to 39 entry 1, blue.
    test::WriteFile(path, test::Uncompressed(40, 8, 40, 20, {0xFF0000, 0x0000FF}, [](int x, int) {
                              return x < 20 ? 0u : 1u;
                          }).Bytes());
    return path;
}

TEST(PageLayoutCli, BadValuesAreUsageErrorsAndWriteNothing) {
    test::TempDir dir;
    const std::string image = WriteRedBlueBmp(dir);
    const std::string out = dir.File("out.pdf");
    // For the margin cases, 200 mm is 566.93 pt, and twice that exceeds A4's 595.276 pt width. Two
    // margins of 160 mm take 907.09 pt, more than even the long side of 841.89 pt, so turning the
    // page cannot help.
    struct Case {
        std::string options;
        std::string says;
    } cases[] = {
        {"--page-size 0x5mm", "each side must be between 1 pt and"},
        {"--page-size A4 --margin 200mm", "leave no room on a 595.276 x 841.89 pt page"},
        {"--page-size A4 --auto-orient --margin 0,160mm,0,160mm", "leave no room"},
        {"--page-size A6", "--page-size: \"A6\" is not a page size"},
        {"--page-size 210x297", "is not a page size"},
        {"--page-size A4 --fit sideways", "unknown fit 'sideways'"},
        {"--fit fill", "--fit needs --page-size"},
        {"--landscape", "--landscape needs --page-size"},
        {"--page-size A4 --portrait --landscape", "--portrait and --landscape cannot be given together"},
        {"--margin 10mm,5mm", "gives 2 margins"},
        {"--margin -3mm", "margins must be between"},
        {"--dpi 0", "--dpi needs a positive number"},
        {"--dpi many", "--dpi needs a positive number"},
        {"--force-dpi", "--force-dpi needs --dpi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string text;
        EXPECT_EQ(Cli(c.options + " -o " + ShellQuote(out) + " " + ShellQuote(image), &text), 2) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // No run may create the file, so a case that wrongly succeeded would also make this check
        // fail for the cases after it.
        EXPECT_FALSE(fs::exists(out));
    }
    std::string text;
    // Kept out of the table because the option must be the very last argument to lack a value; the
    // loop puts its options before -o.
    EXPECT_EQ(Cli("-o " + ShellQuote(out) + " " + ShellQuote(image) + " --page-size", &text), 2);
    EXPECT_NE(text.find("--page-size needs a size"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));
}

TEST(PageLayoutCli, DpiIsUsedWhereTheFileGivesNoResolutionOnEveryRoute) {
    test::TempDir dir;
    const std::string bmp = WriteRedBlueBmp(dir);
    test::PngSpec pngSpec;
    pngSpec.width = 70;
    pngSpec.height = 78;
    const std::string png = dir.File("plain.png");
    test::WriteFile(png, test::EncodePng(pngSpec));
    const std::string jpeg288 = dir.File("dense.jpg");
    test::JpegSpec dense;
    dense.xDensity = dense.yDensity = 288;
    test::WriteTestJpeg(jpeg288, dense);
    const std::string jpegNone = dir.File("nodensity.jpg");
    test::JpegSpec none;
    // Without the JFIF header the JPEG states no density, so --dpi applies: 16 x 8 pixels at 36
    // dpi make 32 x 16 pt.
    none.jfif = false;
    test::WriteTestJpeg(jpegNone, none);
    const std::string tiff = dir.File("xonly.tif");
    test::TiffSpec page;  // 8 x 4
    // Only the horizontal resolution is set, and unit 2 is the inch in TIFF. 8 pixels at 144 dpi
    // give 4 pt, while the 4 rows depend on --dpi: 4 pt at the default 72, 8 pt at 36.
    page.xResolution = 144;
    page.resolutionUnit = 2;
    test::FillPattern(page);
    test::WriteTiff(tiff, {page});

    // Each side is pixels * 72 / dpi. The PNG at 144 dpi gives 70 * 72 / 144 = 35, and the dense
    // JPEG at its own 288 dpi gives 16 * 72 / 288 = 4.
    struct Case {
        std::string input;
        std::string options;
        std::string mediaBox;
    } cases[] = {
        {png, "", "70.0000 x 78.0000"},
        {png, "--dpi 144", "35.0000 x 39.0000"},
        {bmp, "--dpi 144", "20.0000 x 10.0000"},
        {jpeg288, "--dpi 144", "4.0000 x 2.0000"},  // the file's own 288 dpi wins
        {jpeg288, "--dpi 144 --force-dpi", "8.0000 x 4.0000"},
        {jpegNone, "--dpi 36", "32.0000 x 16.0000"},
        {tiff, "", "4.0000 x 4.0000"},           // no height resolution: 72 dpi
        {tiff, "--dpi 36", "4.0000 x 8.0000"},   // each axis on its own
        {tiff, "--dpi 36 --force-dpi", "16.0000 x 8.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.options);
        const std::string out = dir.File("out.pdf");
        std::string text;
        // Every case writes the same out.pdf, so -f is needed from the second one on.
        ASSERT_EQ(Cli("-f " + c.options + " -o " + ShellQuote(out) + " " + ShellQuote(c.input), &text), 0) << text;
        EXPECT_TRUE(test::QpdfCheck(out));
        EXPECT_EQ(MediaBoxSize(out), c.mediaBox);
    }
}

bool IsWhite(const test::RgbImage& page, int x, int y) {
    return page.R(x, y) == 255 && page.G(x, y) == 255 && page.B(x, y) == 255;
}
// The limits leave room for small colour shifts in rendering, whereas IsWhite demands exactly 255,
// as nothing is painted in the bands.
bool IsRed(const test::RgbImage& page, int x, int y) {
    return page.R(x, y) > 230 && page.G(x, y) < 25 && page.B(x, y) < 25;
}
bool IsBlue(const test::RgbImage& page, int x, int y) {
    return page.R(x, y) < 25 && page.G(x, y) < 25 && page.B(x, y) > 230;
}

TEST(PageLayoutCli, LandscapeImageIntoPortraitA4SitsCentredBetweenWhiteBands) {
    test::TempDir dir;
    const std::string image = WriteRedBlueBmp(dir);
    const std::string pdf = dir.File("into.pdf");
    std::string text;
    ASSERT_EQ(Cli("--page-size A4 --fit into -o " + ShellQuote(pdf) + " " + ShellQuote(image), &text), 0) << text;
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    const std::string bytes = test::ReadFile(pdf);
    EXPECT_NE(bytes.find("/MediaBox[0.0000 0.0000 595.2756 841.8898]"), std::string::npos);
    // 40 x 20 scaled to the page's width: 297.6378 pt high, 272.1260 pt above and below.
    EXPECT_NE(bytes.find("595.2756 0.0000 0.0000 297.6378 0.0000 272.1260 cm"), std::string::npos);

    const test::RgbImage page = test::RenderPage(pdf);
    // The loops below read columns up to 594 and rows up to 840; a renderer may round the page up,
    // so larger is accepted.
    ASSERT_GE(page.width, 595);
    ASSERT_GE(page.height, 841);
    int whiteAbove = 0, whiteBelow = 0, image_rows = 0;
    for (int y = 0; y < 841; ++y) {
        bool white = true;
        for (int x = 0; x < 595; ++x) white = white && IsWhite(page, x, y);
        // The halves meet at 595.2756 / 2 = 297.64, so columns 295 and 300 test close to both
        // sides of the seam, and 2 and 592 close to the page's edges.
        const bool picture = IsRed(page, 2, y) && IsRed(page, 295, y) && IsBlue(page, 300, y) && IsBlue(page, 592, y);
        // The picture spans 272.13 to 569.76 from the top. Rows 271 to 273 and 568 to 571 are left
        // uncounted, since an edge row may be blended.
        if (y < 271) whiteAbove += white;
        else if (y > 571) whiteBelow += white;
        else if (y > 273 && y < 568) image_rows += picture;
    }
    EXPECT_EQ(whiteAbove, 271);  // rows 0..270: the band above
    EXPECT_EQ(whiteBelow, 841 - 572);
    EXPECT_EQ(image_rows, 568 - 274);  // the picture, left red and right blue, across the whole width
}

TEST(PageLayoutCli, ExactFillsThePage) {
    test::TempDir dir;
    const std::string image = WriteRedBlueBmp(dir);
    const std::string pdf = dir.File("exact.pdf");
    std::string text;
    ASSERT_EQ(Cli("--page-size A4 --fit exact -o " + ShellQuote(pdf) + " " + ShellQuote(image), &text), 0) << text;
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    const test::RgbImage page = test::RenderPage(pdf);
    int wrong = 0;
    for (int y = 0; y < 841; ++y) {
        for (int x = 0; x < 595; ++x) {
            // The seam at 297.64 falls within column 297, and smoothing may reach column 298.
            if (x == 297 || x == 298) continue;  // the seam between the halves
            // One sum for the page, as an expectation per pixel could print hundreds of thousands
            // of failures. White left anywhere counts as wrong, since it is neither red nor blue.
            wrong += x < 297 ? !IsRed(page, x, y) : !IsBlue(page, x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quorvel
