// What the reader of text is given: every format's page decoded for reading shows, once turned as
// the page turns it, what a viewer shows of the page the converter writes (compared as gray, since
// the reader takes gray where the picture allows).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/Trace.h"
#include "sources/ocr/PageRaster.h"
#include "sources/HeifFixtures.h"
#include "support/ConvertSupport.h"
#include "support/GifFixtures.h"
#include "support/Jpeg2000Fixtures.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"
#include "support/WebpFixtures.h"

namespace quorvel {
namespace {

using test::RgbImage;

// The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by their sum and white stays
// 255. Pure red gives 255 * 77 >> 8 = 76.
int Gray(const RgbImage& image, int x, int y) { return (image.R(x, y) * 77 + image.G(x, y) * 150 + image.B(x, y) * 29) >> 8; }

// Reads one pixel at the raster's own depth, with the same weights as above so that both sides
// compare alike. One-bit rows hold their leftmost pixel in the highest bit and a set bit is black:
// x = 4 is bit 3 of byte 0. Eight-bit rows hold the gray itself, and any other depth is taken as
// three bytes a pixel, red first.
int Gray(const PageRaster& raster, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* row = raster.Row(y);
    if (raster.bits == 1) return (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    if (raster.bits == 8) return row[x];
    return (row[3 * x] * 77 + row[3 * x + 1] * 150 + row[3 * x + 2] * 29) >> 8;
}

// One input for the parameterised test. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct Case {
    const char* name;
    // Writes the input into the folder and returns its path.
    std::function<std::string(const test::TempDir&)> make;
    // Counted from 0, as DecodePageRaster takes it; the renderer counts from 1, hence the + 1 in
    // the test.
    int page = 0;
};

// At 72 dpi a point is one pixel, so the picture is 100 x 60 pixels on a page of 100 x 60 points,
// and page and raster can be compared pixel by pixel.
std::string TextPage(const test::TempDir& dir, const char* device, const char* name) {
    test::TextPageSpec spec;
    spec.lines = {"Gray text", "on a page"};
    spec.widthPoints = 100;
    spec.heightPoints = 60;
    spec.dpi = 72;
    spec.device = device;
    test::RenderTextPage(spec, dir.File(name));
    return dir.File(name);
}

class PageRasterTest : public ::testing::TestWithParam<Case> {};

TEST_P(PageRasterTest, ShowsWhatThePageShows) {
    test::TempDir dir;
    const std::string input = GetParam().make(dir);
    PageRaster raster;
    std::string why;
    ASSERT_TRUE(DecodePageRaster(input, GetParam().page, false, raster, why, SilentTrace())) << why;
    // The decoded raster is still as stored, with its turn only noted in orientation. Without this
    // step the 40 x 24 JPEG with orientation 6 would meet a 24 x 40 page and fail the size checks.
    const PageRaster seen = raster.Oriented(raster.orientation);

    test::RecordingReporter reporter;
    test::Convert(dir, {input}, reporter);
    const RgbImage page = test::RenderPagePixels(dir.File("out.pdf"), GetParam().page + 1);
    // The sizes must agree before the loop, which reads the page at the raster's coordinates.
    ASSERT_EQ(page.width, static_cast<int>(seen.width));
    ASSERT_EQ(page.height, static_cast<int>(seen.height));
    // Sums the gray differences for a mean per pixel. On a 100 x 60 page the limit of 6.0 allows a
    // sum below 36000, about 141 pixels that are black instead of white.
    double sum = 0;
    for (std::uint32_t y = 0; y < seen.height; ++y) {
        for (std::uint32_t x = 0; x < seen.width; ++x) {
            sum += std::abs(Gray(page, static_cast<int>(x), static_cast<int>(y)) - Gray(seen, x, y));
        }
    }
    // Lossy pages (JPEG, HEIF coded again as JPEG) differ a little; a wrong turn or decode by far.
    EXPECT_LT(sum / (seen.width * seen.height), 6.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PageRasterTest,
    ::testing::Values(
        Case{"Group4Tiff", [](const test::TempDir& d) { return TextPage(d, "tiffg4", "page.tif"); }},
        Case{"GrayPng", [](const test::TempDir& d) { return TextPage(d, "pnggray", "page.png"); }},
        Case{"ColourBmp", [](const test::TempDir& d) { return TextPage(d, "bmp16m", "page.bmp"); }},
        Case{"Pgm", [](const test::TempDir& d) { return TextPage(d, "pgmraw", "page.pgm"); }},
        Case{"Jpeg2000", [](const test::TempDir& d) {
                 // The PPM is written first, as the source the JPEG 2000 file is compressed from.
                 return test::CompressJpeg2000(TextPage(d, "ppmraw", "page.ppm"), d.File("page.jp2"));
             }},
        Case{"JpegTurnedByExif",
             [](const test::TempDir& d) {
                 test::JpegSpec spec;
                 spec.width = 40;
                 spec.height = 24;
                 const std::string jpeg = test::WriteTestJpeg(d.File("plain.jpg"), spec);
                 test::WriteFile(d.File("photo.jpg"), test::WithExifSegment(jpeg, test::ExifBlock(6)));
                 return d.File("photo.jpg");
             }},
        Case{"WebpWithAlpha",
             [](const test::TempDir& d) {
                 test::WriteFile(d.File("p.webp"), test::EncodeWebp(test::WebpPicture(30, 20, 1, true), 30, 20, true));
                 return d.File("p.webp");
             }},
        Case{"GifSecondFrame",
             [](const test::TempDir& d) {
                 const test::GifColours colours{{255, 255, 255}, {0, 0, 0}, {200, 30, 30}};
                 // Each frame needs width times height palette indices: 8 x 6 = 48 black ones
                 // here, 4 x 3 = 12 red ones below. That red has gray 81, so taking one frame for
                 // the other moves the mean by about 12 * 81 / 48 = 20, well over the limit.
                 test::GifFrame first{0, 0, 8, 6, std::vector<std::uint8_t>(48, 1)};
                 test::GifFrame second{2, 2, 4, 3, std::vector<std::uint8_t>(12, 2)};
                 test::WriteGif(d.File("a.gif"), 8, 6, colours, {first, second});
                 return d.File("a.gif");
             },
             1},
        Case{"HeifTurned",
             [](const test::TempDir& d) {
                 // The sides differ, so a quarter turn left out or made twice already shows in the
                 // size.
                 test::HeifImageSpec image{test::Quadrants(32, 16), false, heif_orientation_rotate_90_cw};
                 return test::WriteHeif(d.File("q.heic"), {image});
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Colour pages come red, green, blue, whichever order the format's reader hands its samples out
// in: a strip of four pure colours keeps each, in raw and in plain PPM.
TEST(PageRaster, ColourPagesKeepTheirChannels) {
    test::TempDir dir;
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 200, 0}};
    std::string raw = "P6\n4 1\n255\n";
    std::string plain = "P3\n4 1\n255\n";
    for (const auto& c : colours) {
        // P6 takes the samples as raw bytes, P3 as decimal numbers parted by spaces, so the same
        // colours go through both ways of reading.
        raw.append(reinterpret_cast<const char*>(c), 3);
        for (int k = 0; k < 3; ++k) plain += std::to_string(c[k]) + " ";
    }
    test::WriteFile(dir.File("raw.ppm"), raw);
    test::WriteFile(dir.File("plain.ppm"), plain + "\n");
    for (const char* name : {"raw.ppm", "plain.ppm"}) {
        SCOPED_TRACE(name);
        PageRaster raster;
        std::string why;
        ASSERT_TRUE(DecodePageRaster(dir.File(name), 0, false, raster, why, SilentTrace())) << why;
        // Colour must not have been reduced to gray, and the three-byte indexing below relies on
        // this depth.
        ASSERT_EQ(raster.bits, 24);
        ASSERT_EQ(raster.width, 4u);
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(raster.Row(0)[3 * x + c], colours[x][c]) << x << "," << c;
        }
    }
}

TEST(PageRaster, TurnsAndReducesEveryDepth) {
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        PageRaster raster;
        // The one-bit case sets a single byte and relies on the fresh raster being all zero, which
        // reads as white; the other depths are filled with 255 first. The byte 0x08 is bit 3, the
        // pixel at x = 4.
        ASSERT_TRUE(raster.Allocate(5, 3, bits));
        // One dark pixel at (4, 0), the top right corner.
        if (bits == 1) raster.Row(0)[0] = 0x08;
        else if (bits == 8) std::fill(raster.pixels.begin(), raster.pixels.end(), 255), raster.Row(0)[4] = 0;
        else std::fill(raster.pixels.begin(), raster.pixels.end(), 255), raster.Row(0)[12] = raster.Row(0)[13] = raster.Row(0)[14] = 0;
        // A clockwise quarter turn takes (x, y) to (height - 1 - y, x), so (4, 0) lands on (2, 4)
        // and 5 x 3 becomes 3 x 5.
        const PageRaster turned = raster.Turned(90);  // the top right corner goes to the bottom right
        ASSERT_EQ(turned.width, 3u);
        ASSERT_EQ(turned.height, 5u);
        for (std::uint32_t y = 0; y < 5; ++y) {
            for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(Gray(turned, x, y), x == 2 && y == 4 ? 0 : 255) << x << "," << y;
        }
        // Orientation 2 mirrors left to right: x = 4 goes to 4 - 4 = 0 in the same row.
        const PageRaster mirrored = raster.Oriented(2);
        EXPECT_EQ(Gray(mirrored, 0, 0), 0);
        const PageRaster half = raster.Reduced(2);  // 3 x 2: the corner's block has 2 pixels
        ASSERT_EQ(half.width, 3u);
        ASSERT_EQ(half.height, 2u);
        // The mean covers only the pixels that exist: (0 + 255) / 2 = 127, where dividing by a
        // full block of four would give 63. One-bit input must come out deeper too, since a single
        // bit can only read as 0 or 255.
        EXPECT_EQ(Gray(half, 2, 0), 127);
        EXPECT_EQ(Gray(half, 0, 0), 255);
    }
}

}  // namespace
}  // namespace quorvel
