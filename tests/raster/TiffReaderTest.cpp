// The TIFF reader over TIFFs written with libtiff in the test: every route and depth, strips and
// tiles, colour maps, resolution, orientation, page selection and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <tiffio.h>

#include "platform/Trace.h"
#include "raster/TiffFixtures.h"
#include "sources/raster/CtImageTIF.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::TiffSpec;

// Palette entry i as 0xRRGGBB.
std::uint32_t Entry(const CtImage& image, std::uint32_t i) {
    // Palette entries are four bytes each, stored blue, green, red, so p[2] is the red byte. The
    // fourth byte is left out of the comparison value.
    const std::uint8_t* p = image.palette.get() + 4 * i;
    return (p[2] << 16) | (p[1] << 8) | p[0];
}

// Row k from the top, as the file's rows are numbered.
const std::uint8_t* Top(const CtImage& image, std::uint32_t k) { return image.TopRow(k); }

// Native 16-bit sample `index` of a row as libtiff hands it over.
std::uint16_t Sample16(const std::vector<std::uint8_t>& data, std::size_t offset) {
    // The offset counts bytes, not samples. Copying with memcpy avoids reading a 16-bit value
    // through a byte pointer, which could be misaligned.
    std::uint16_t v;
    std::memcpy(&v, data.data() + offset, 2);
    return v;
}

// One row of the table test. `make` edits a default TiffSpec, the page is written and read back,
// and `check` gets the reader together with the same spec, so p.data serves as the expected
// pixels.
struct ReaderCase {
    const char* name;
    std::function<void(TiffSpec&)> make;
    int bits;  // raster depth expected
    std::function<void(const CtImageTIF&, const TiffSpec&)> check;
};

// The cases share the loop at the end, which does the writing, opening and size checks. The
// lambdas test only what is particular to their kind of page.
TEST(TiffReader, DecodesEveryKindOfPage) {
    const ReaderCase cases[] = {
        {"MinIsWhite bilevel keeps its bits", [](TiffSpec& p) { p.width = 35, p.height = 9, p.bits = 1, p.photometric = 0; },
         1,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // The stored bits stay as they are. The meaning of 0 as white is carried by the
             // palette and by blackIsOne, so both have to agree.
             EXPECT_FALSE(im.blackIsOne);
             EXPECT_EQ(Entry(im, 0), 0xFFFFFFu);
             EXPECT_EQ(Entry(im, 1), 0x000000u);
             // 35 one-bit pixels need 5 bytes a row, since 4 bytes hold only 32. The comparison
             // covers whole bytes, so the 5 unused bits at the end of each row have to match too.
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 EXPECT_EQ(std::memcmp(Top(im, k), p.data.data() + k * 5, 5), 0) << k;
             }
         }},
        {"MinIsBlack bilevel", [](TiffSpec& p) { p.width = 35, p.height = 9, p.bits = 1, p.photometric = 1; }, 1,
         [](const CtImageTIF& im, const TiffSpec& p) {
             EXPECT_TRUE(im.blackIsOne);
             EXPECT_EQ(Entry(im, 0), 0x000000u);
             EXPECT_EQ(Entry(im, 1), 0xFFFFFFu);
             EXPECT_EQ(std::memcmp(Top(im, 8), p.data.data() + 8 * 5, 5), 0);
         }},
        {"16-bit gray without RowsPerStrip (one strip) keeps the high bytes",
         [](TiffSpec& p) { p.width = 35, p.height = 9, p.bits = 16, p.photometric = 1; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Multiplying by 0x010101 repeats the level in all three channels, so 128 is expected
             // as 0x808080.
             for (std::uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(Entry(im, i), i * 0x010101u);
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 for (std::uint32_t x = 0; x < p.width; ++x) {
                     // The sample is cut down, not rounded: 0x12FF must come out as 0x12.
                     ASSERT_EQ(Top(im, k)[x], Sample16(p.data, (k * p.width + x) * 2) >> 8) << x << "," << k;
                 }
             }
         }},
        {"2-bit gray keeps values 0 to 3 under a ramp of its own range",
         [](TiffSpec& p) { p.width = 35, p.height = 3, p.bits = 2, p.photometric = 1; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Three steps span the range, so each is 255 / 3 = 85, or 0x55. The pixels themselves
             // stay 0 to 3 although the raster has 8 bits.
             EXPECT_EQ(Entry(im, 0), 0x000000u);
             EXPECT_EQ(Entry(im, 1), 0x555555u);
             EXPECT_EQ(Entry(im, 3), 0xFFFFFFu);
             for (std::uint32_t x = 0; x < p.width; ++x) {
                 // 35 two-bit pixels take 70 bits, hence 9 bytes a row, and row 2 starts at byte
                 // 18. The first pixel sits in the top two bits: x = 5 reads byte 19 and shifts by
                 // 4.
                 const std::uint8_t byte = p.data[2 * 9 + x / 4];
                 ASSERT_EQ(Top(im, 2)[x], (byte >> (6 - 2 * (x % 4))) & 3) << x;
             }
         }},
        {"4-bit MinIsWhite ramp", [](TiffSpec& p) { p.width = 9, p.height = 2, p.bits = 4, p.photometric = 0; }, 4,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Sixteen levels are 17 apart and run downwards here, so entry 1 is 255 - 17 = 238,
             // or 0xEE.
             EXPECT_EQ(Entry(im, 0), 0xFFFFFFu);
             EXPECT_EQ(Entry(im, 1), 0xEEEEEEu);
             EXPECT_EQ(Entry(im, 15), 0x000000u);
             // Nine four-bit pixels fill 4.5 bytes, so a row takes 5 and the second row starts at
             // offset 5.
             EXPECT_EQ(std::memcmp(Top(im, 1), p.data.data() + 5, 5), 0);
         }},
        {"8-bit colour map used as it is",
         [](TiffSpec& p) {
             p.photometric = 3;
             // No value exceeds 255, which is what makes the reader take the map as 8-bit although
             // TIFF defines its entries as 16-bit. Entry 200 is then red 200, green 55, blue 100,
             // or 0xC83764.
             for (int i = 0; i < 256; ++i) p.red.push_back(i), p.green.push_back(255 - i), p.blue.push_back(i / 2);
         },
         8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             EXPECT_EQ(Entry(im, 0), 0x00FF00u);
             EXPECT_EQ(Entry(im, 200), 0xC83764u);
             EXPECT_EQ(Entry(im, 255), 0xFF007Fu);
             EXPECT_EQ(std::memcmp(Top(im, 0), p.data.data(), p.width), 0);
         }},
        {"16-bit colour map scaled",
         [](TiffSpec& p) {
             p.photometric = 3;
             // Steps of 257 stretch 0 to 255 over the full 0 to 65535. Entry 100 has red 25700,
             // which scales to 100 (0x64), and blue 39835, which scales to 155 (0x9B).
             for (int i = 0; i < 256; ++i) p.red.push_back(i * 257), p.green.push_back(0), p.blue.push_back(65535 - i * 257);
         },
         8,
         [](const CtImageTIF& im, const TiffSpec&) {
             EXPECT_EQ(Entry(im, 0), 0x0000FFu);
             EXPECT_EQ(Entry(im, 255), 0xFF0000u);
             EXPECT_EQ(Entry(im, 100), 0x64009Bu);
         }},
        {"one value of 256 scales the whole map",
         [](TiffSpec& p) {
             p.photometric = 3;
             p.red.assign(256, 255), p.green.assign(256, 0), p.blue.assign(256, 128);
             // A single value above 255 marks the whole map as 16-bit. Red 255 and blue 128 in
             // entry 0 then scale down to 0, so black is expected; taken as 8-bit the entry would
             // be 0xFF0080.
             p.blue[7] = 256;
         },
         8, [](const CtImageTIF& im, const TiffSpec&) { EXPECT_EQ(Entry(im, 0), 0x000000u); }},
        {"4-bit colour map fills 16 entries",
         [](TiffSpec& p) {
             p.width = 5, p.bits = 4, p.photometric = 3;
             // 15 * 4369 is 65535, so the last entry reaches full red.
             for (int i = 0; i < 16; ++i) p.red.push_back(i * 4369), p.green.push_back(0), p.blue.push_back(0);
         },
         4,
         [](const CtImageTIF& im, const TiffSpec&) {
             // 16 entries of 4 bytes each; the palette is sized by the depth, not fixed at 256
             // entries.
             EXPECT_EQ(im.paletteBytes, 64u);
             EXPECT_EQ(Entry(im, 15), 0xFF0000u);
         }},
        {"RGB becomes colour", [](TiffSpec& p) { p.width = 35, p.height = 9, p.samples = 3, p.photometric = 2; }, 24,
         [](const CtImageTIF& im, const TiffSpec& p) {
             EXPECT_EQ(im.palette, nullptr);
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 for (std::uint32_t x = 0; x < p.width; ++x) {
                     const std::uint8_t* in = p.data.data() + (k * p.width + x) * 3;
                     const std::uint8_t* out = Top(im, k) + 3 * x;
                     // The file stores red, green, blue and the raster blue, green, red, so the
                     // outer bytes change places.
                     ASSERT_TRUE(out[0] == in[2] && out[1] == in[1] && out[2] == in[0]) << x << "," << k;
                 }
             }
         }},
        {"RGBA keeps its colour as stored and its alpha as the mask",
         [](TiffSpec& p) { p.width = 5, p.height = 2, p.samples = 4, p.photometric = 2, p.extraSamples = 1; }, 24,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Checked before the loop because the loop reads the mask through TopRow.
             ASSERT_NE(im.alphaMask.pixels, nullptr);
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 for (std::uint32_t x = 0; x < p.width; ++x) {
                     const std::uint8_t* in = p.data.data() + (k * p.width + x) * 4;
                     const std::uint8_t* out = Top(im, k) + 3 * x;
                     ASSERT_TRUE(out[0] == in[2] && out[1] == in[1] && out[2] == in[0]) << x << "," << k;
                     ASSERT_EQ(im.alphaMask.TopRow(k)[x], in[3]) << x << "," << k;
                 }
             }
         }},
        {"associated alpha: colour divided back out",
         [](TiffSpec& p) {
             p.width = 3, p.height = 1, p.samples = 4, p.photometric = 2, p.extraSamples = 1, p.extraKind = 1;
             // The first pixel has alpha 100: red 50 * 255 / 100 = 127.5 is expected as 128, and
             // green 100 as 255. The second is opaque and stays unchanged. The third has alpha 0,
             // which cannot be divided by, and keeps its 7s.
             p.data = {50, 100, 0, 100, 10, 20, 30, 255, 7, 7, 7, 0};
         },
         24,
         [](const CtImageTIF& im, const TiffSpec&) {
             const std::uint8_t* row = Top(im, 0);
             EXPECT_EQ(std::vector<int>(row, row + 9), (std::vector<int>{0, 255, 128, 30, 20, 10, 7, 7, 7}));
             EXPECT_EQ(im.alphaMask.TopRow(0)[0], 100);
         }},
        {"strips of 4 rows", [](TiffSpec& p) { p.width = 35, p.height = 9, p.rowsPerStrip = 4; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Nine rows in strips of 4 leave a last strip with a single row, so the final strip
             // is shorter than the others.
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 EXPECT_EQ(std::memcmp(Top(im, k), p.data.data() + k * p.width, p.width), 0) << k;
             }
         }},
        {"tiles with a partial last column and row",
         [](TiffSpec& p) { p.width = 40, p.height = 21, p.tileWidth = 16, p.tileLength = 16; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // 40 x 21 needs three tiles across and two down. The last column uses only 8 of its
             // 16 pixels and the last row of tiles only 5 of its 16 lines; the padding must not
             // reach the raster.
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 EXPECT_EQ(std::memcmp(Top(im, k), p.data.data() + k * p.width, p.width), 0) << k;
             }
         }},
        {"bilevel tiles", [](TiffSpec& p) { p.width = 35, p.height = 20, p.bits = 1, p.photometric = 0,
                                            p.tileWidth = 16, p.tileLength = 16; },
         1,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Each tile gives 2 bytes per row, but the third tile across holds only 3 real
             // pixels, so just one of its bytes belongs in the 5-byte row.
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 EXPECT_EQ(std::memcmp(Top(im, k), p.data.data() + k * 5, 5), 0) << k;
             }
         }},
        {"gray with alpha takes the gray sample",
         [](TiffSpec& p) { p.width = 7, p.height = 2, p.samples = 2, p.extraSamples = 1; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // Gray and alpha alternate, so row 1 starts at 7 * 2 = 14 and the gray samples are
             // two bytes apart.
             for (std::uint32_t x = 0; x < p.width; ++x) EXPECT_EQ(Top(im, 1)[x], p.data[14 + 2 * x]);
         }},
        {"gray with alpha in separate planes takes the gray plane",
         [](TiffSpec& p) { p.width = 7, p.height = 3, p.samples = 2, p.extraSamples = 1, p.planar = 2; }, 8,
         [](const CtImageTIF& im, const TiffSpec& p) {
             // With separate planes the gray plane comes first in the data, so its rows are 7
             // bytes apart with no alpha between the samples.
             for (std::uint32_t k = 0; k < p.height; ++k) {
                 EXPECT_EQ(std::memcmp(Top(im, k), p.data.data() + k * p.width, p.width), 0) << k;
             }
         }},
        {"118.11 dots per centimetre is 300 dpi; no YResolution keeps 72",
         [](TiffSpec& p) { p.xResolution = 118.11f, p.resolutionUnit = RESUNIT_CENTIMETER; }, 8,
         [](const CtImageTIF& im, const TiffSpec&) {
             // 118.11 * 2.54 is about 299.9994, so plain truncation would give 299 here.
             EXPECT_EQ(im.xDpi, 300);
             EXPECT_EQ(im.yDpi, 72);
         }},
        {"200 x 100 dpi", [](TiffSpec& p) { p.xResolution = 200, p.yResolution = 100.9f, p.resolutionUnit = 2; }, 8,
         [](const CtImageTIF& im, const TiffSpec&) {
             EXPECT_EQ(im.xDpi, 200);
             // A fractional value given in inches is cut, not rounded: 100.9 is expected as 100.
             EXPECT_EQ(im.yDpi, 100);
         }},
        {"CIELab becomes colour and keeps its resolution",
         [](TiffSpec& p) {
             p.width = 3, p.height = 1, p.samples = 3, p.photometric = PHOTOMETRIC_CIELAB;
             p.xResolution = p.yResolution = 150, p.resolutionUnit = 2;
             p.data = {0, 0, 0, 255, 0, 0, 128, 100, 0};  // black, white, a reddish middle
         },
         24,
         [](const CtImageTIF& im, const TiffSpec&) {
             // Three pixels of blue, green, red: bytes 0 to 2 are the black one, 3 to 5 the white
             // one, 6 to 8 the reddish one. The checks use bounds because the exact result depends
             // on the colour conversion.
             const std::uint8_t* row = Top(im, 0);
             EXPECT_LE(std::max({row[0], row[1], row[2]}), 10);  // the cube formula leaves L 0 at level 8
             EXPECT_GE(row[3], 254);
             EXPECT_GE(row[4], 254);
             EXPECT_GE(row[5], 254);
             EXPECT_GT(row[8], row[7] + 60);  // red clearly above green
             EXPECT_EQ(im.xDpi, 150);
             EXPECT_EQ(im.yDpi, 150);
         }},
    };
    // Each case gets its own directory and reader, so nothing carries over from the case before.
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page;
        c.make(page);
        // Cases that need exact values supply their own data. The pattern is filled in after
        // `make` has run because it has to fit the final page layout.
        if (page.data.empty()) test::FillPattern(page);
        test::WriteTiff(dir.File("in.tif"), {page});
        CtImageTIF reader(SilentTrace());
        // A failed ASSERT here leaves the whole test, so later cases do not run. Inside a `check`
        // lambda it leaves only that lambda.
        ASSERT_TRUE(reader.OpenFile(dir.File("in.tif"))) << reader.LastError();
        EXPECT_EQ(reader.pageCount, 1u);
        // OpenFile already decodes the first page, so the pixels are there without a call to
        // DecodePage.
        EXPECT_EQ(reader.currentPage, 0);
        // This has to hold before `check` runs, since the lambdas index rows on the assumption of
        // this depth.
        ASSERT_EQ(reader.BitsPerPixel(), c.bits);
        EXPECT_EQ(reader.Width(), page.width);
        EXPECT_EQ(reader.Height(), page.height);
        c.check(reader, page);
    }
}

// What each Orientation value shows at displayed (c, r), in the file's top-down coordinates.
void Displayed(int orientation, std::uint32_t c, std::uint32_t r, std::uint32_t W, std::uint32_t H, std::uint32_t& x,
               std::uint32_t& y) {
    // Maps backwards, from the displayed place to the stored one; W and H are the stored size. For
    // 5 to 8 the axes swap, so c runs up to H and r up to W. With 100 x 50 and orientation 6,
    // displayed (0, 0) comes from stored (0, 49), the bottom left corner.
    switch (orientation) {
        case 2: x = W - 1 - c, y = r; break;
        case 3: x = W - 1 - c, y = H - 1 - r; break;
        case 4: x = c, y = H - 1 - r; break;
        case 5: x = r, y = c; break;
        case 6: x = r, y = H - 1 - c; break;
        case 7: x = W - 1 - r, y = H - 1 - c; break;
        case 8: x = W - 1 - r, y = c; break;
        default: x = c, y = r; break;
    }
}

// Goes through all eight orientations at both depths, since single bits have to be moved
// differently from whole bytes. The page is not square, so a missed swap of width and height shows
// up.
TEST(TiffReader, OrientationTurnsAndMirrorsPalettePages) {
    for (int bits : {1, 8}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(bits) + " bits, orientation " + std::to_string(orientation));
            test::TempDir dir;
            TiffSpec page;
            page.width = 100, page.height = 50, page.bits = static_cast<std::uint16_t>(bits);
            page.photometric = 3;
            const int entries = 1 << bits;
            // Red carries the index while green and blue are constant, so one look at the last
            // entry tells whether the palette survived the turn.
            for (int i = 0; i < entries; ++i) page.red.push_back(i), page.green.push_back(7), page.blue.push_back(9);
            page.orientation = static_cast<std::uint16_t>(orientation);
            test::FillPattern(page, static_cast<unsigned>(orientation));
            test::WriteTiff(dir.File("in.tif"), {page});
            CtImageTIF reader(SilentTrace());
            ASSERT_TRUE(reader.OpenFile(dir.File("in.tif"))) << reader.LastError();
            EXPECT_EQ(reader.orientation, orientation);
            const bool turned = orientation >= 5;
            ASSERT_EQ(reader.Width(), turned ? 50u : 100u);
            ASSERT_EQ(reader.Height(), turned ? 100u : 50u);
            EXPECT_EQ(Entry(reader, static_cast<std::uint32_t>(entries - 1)), ((entries - 1) << 16) | 0x0709u);
            // Mismatches are counted and reported once, as a separate failure for each of the 5000
            // pixels would bury the message.
            int wrong = 0;
            for (std::uint32_t r = 0; r < reader.Height(); ++r) {
                for (std::uint32_t c = 0; c < reader.Width(); ++c) {
                    std::uint32_t x, y;
                    Displayed(orientation, c, r, 100, 50, x, y);
                    const std::size_t rowBytes = page.RowBytes();
                    // At one bit the leftmost pixel is the highest bit: x = 10 reads byte 1 of the
                    // row and shifts by 5.
                    const std::uint8_t expected =
                        bits == 8 ? page.data[y * rowBytes + x] : (page.data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                    // GetIndex counts rows from the bottom, whereas r counts from the top, so the
                    // row is flipped for the call.
                    wrong += reader.GetIndex(c, reader.Height() - 1 - r) != expected;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(TiffReader, OrientationNineCountsAsOne) {
    test::TempDir dir;
    TiffSpec page;
    // The page is written with a valid value and the tag is changed in the finished file, because
    // 9 lies outside the 1 to 8 that TIFF defines.
    page.orientation = 1;
    test::FillPattern(page);
    test::WriteTiff(dir.File("in.tif"), {page});
    test::PatchTag(dir.File("in.tif"), 0, TIFFTAG_ORIENTATION, 9);
    CtImageTIF reader(SilentTrace());
    ASSERT_TRUE(reader.OpenFile(dir.File("in.tif")));
    EXPECT_EQ(reader.orientation, 1);
    EXPECT_EQ(std::memcmp(reader.TopRow(0), page.data.data(), page.width), 0);
}

TEST(TiffReader, PagesAreSelectedInAnyOrderAndAFailedPageLeavesTheFileOpen) {
    test::TempDir dir;
    std::vector<TiffSpec> pages(3);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Widths of 10, 11 and 12 make each page recognisable by its size as well as by its
        // pattern.
        pages[i].width = static_cast<std::uint32_t>(10 + i);
        test::FillPattern(pages[i], static_cast<unsigned>(i));
    }
    test::WriteTiff(dir.File("in.tif"), pages);
    CtImageTIF reader(SilentTrace());
    ASSERT_TRUE(reader.OpenFile(dir.File("in.tif")));
    EXPECT_EQ(reader.pageCount, 3u);
    // Covers a step forward, a return to the first page and a jump over one, all on the same open
    // file.
    for (int page : {1, 2, 0, 2}) {
        ASSERT_TRUE(reader.DecodePage(page)) << page;
        EXPECT_EQ(reader.currentPage, page);
        EXPECT_EQ(reader.Width(), 10u + page);
        EXPECT_EQ(std::memcmp(reader.TopRow(0), pages[page].data.data(), reader.Width()), 0);
    }
    // Pages count from 0, so 3 is the first number past the end of this file.
    EXPECT_FALSE(reader.DecodePage(3));
    EXPECT_EQ(reader.LastError(), "Error: page not present in TIFF file");
    // The failed call also drops the picture decoded before it, so a caller cannot mistake the old
    // page for the new one.
    EXPECT_EQ(reader.pixels, nullptr);
    ASSERT_TRUE(reader.DecodePage(1)) << reader.LastError();
    EXPECT_EQ(std::memcmp(reader.TopRow(0), pages[1].data.data(), reader.Width()), 0);
    // After Close, page 0 fails with the opening error instead of the missing page error, which
    // tells the two states apart.
    reader.Close();
    EXPECT_FALSE(reader.DecodePage(0));
    EXPECT_EQ(reader.LastError(), "Error encountered while opening TIFF file");
}

// Hostile files, hand-made: each must fail cleanly (no crash, no hang, no huge allocation).
TEST(TiffReader, HostileFilesFailCleanly) {
    using test::IfdEntry;
    // 64 bytes are exactly one 8 x 8 page of 8-bit gray, so `gray(8, 8, at, 64)` describes a
    // consistent file until something else is spoiled.
    const std::string pixels(64, '\x55');
    // The 8 is the number of directory entries that `gray` returns. The two must change together,
    // or the strip offset no longer points at the pixels.
    const std::uint32_t at = test::HandMadeDataOffset(8);
    auto gray = [&](std::uint32_t width, std::uint32_t height, std::uint32_t offset, std::uint32_t count,
                    std::uint16_t samples = 1) {
        // Each entry is tag, field type and value, where type 3 is a 16-bit and 4 a 32-bit number.
        // Tags stand in ascending order, as TIFF requires. There is no RowsPerStrip, so all rows
        // belong to one strip.
        return std::vector<IfdEntry>{{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1},
                                     {262, 3, 1},     {273, 4, offset}, {277, 3, samples}, {279, 4, count}};
    };
    // Most cases spoil one thing at a time. Seven samples has a matching byte count, 8 * 1 * 7 =
    // 56, so the sample number alone must cause the refusal. The byte string with a zero in it is
    // given an explicit length, since it would otherwise end at that zero.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"absurd size", test::HandMadeTiff(gray(1000000, 1000000, at, 64), pixels)},
        {"strip beyond the end", test::HandMadeTiff(gray(8, 8, 1u << 30, 64), pixels)},
        {"truncated strip", test::HandMadeTiff(gray(8, 8, at, 64), pixels.substr(0, 20))},
        {"directory that points to itself", test::HandMadeTiff(gray(8, 8, at, 64), pixels, 8)},
        {"seven samples of gray", test::HandMadeTiff(gray(8, 1, at, 56, 7), pixels)},
        {"not a TIFF at all", std::string("II*\0\xff\xff\xff\x7f", 8)},
        {"empty file", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteFile(dir.File("bad.tif"), c.bytes);
        CtImageTIF reader(SilentTrace());
        EXPECT_FALSE(reader.OpenFile(dir.File("bad.tif")));
        EXPECT_FALSE(reader.LastError().empty());
        // Unlike a failed page change, a failed open must not leave a file handle behind.
        EXPECT_EQ(reader.handle, nullptr);
    }
}

TEST(TiffReader, CorpusFilesThatLoopGiveNoPage) {
    for (const char* name : {"bad/libtiff-test_ifd_loop_subifd.tif", "bad/libtiff-test_ifd_loop_to_first.tif",
                             "bad/libtiff-test_ifd_loop_to_self.tif"}) {
        SCOPED_TRACE(name);
        CtImageTIF reader(SilentTrace());
        EXPECT_FALSE(reader.OpenFile(test::TestData(std::string("corpus/") + name)));
        // Looking for the word in the message shows that the loop itself was noticed; a file that
        // could not be found would also make OpenFile return false.
        EXPECT_NE(reader.LastError().find("loops"), std::string::npos);
    }
}

TEST(TiffReader, LibraryMessagesGoToTheTrace) {
    // Text is appended, so a message is found even if it arrives in several writes. The trace is
    // declared before the reader and therefore outlives it.
    struct Collect : Trace {
        void Write(std::string_view text) override { all += text; }
        std::string all;
    } trace;
    test::TempDir dir;
    // A little-endian header points to a directory at offset 8, which announces one entry, but the
    // file ends right after that count. The explicit length of 10 keeps the zero bytes.
    test::WriteFile(dir.File("bad.tif"), std::string("II*\0\x08\0\0\0\x01\0", 10));
    CtImageTIF reader(trace);
    EXPECT_FALSE(reader.OpenFile(dir.File("bad.tif")));
    EXPECT_NE(trace.all.find("libtiff error: "), std::string::npos) << trace.all;
}

}  // namespace
}  // namespace quorvel
