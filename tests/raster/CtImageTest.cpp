// The in-memory raster: allocation rules and the geometric steps at every depth, checked pixel by
// pixel against the mapping each step stands for.
#include <gtest/gtest.h>

#include <functional>

#include "sources/raster/CtImage.h"

namespace quorvel {
namespace {

// A pixel value for (x, y) that fits the depth (a 24-bit pixel as one 0xRRGGBB-like value).
std::uint32_t Value(int bits, std::uint32_t x, std::uint32_t y) {
    // The product term matters at 1 bit: without it the value's parity is that of x + y, and in a
    // 35-pixel row x and 34 - x have the same parity, so a mirrored image would equal the
    // original.
    const std::uint32_t v = x * 7 + y * 13 + (x * y) % 5;
    // The odd multiplier keeps values that differ in their low 24 bits different. Lower depths
    // keep the low bits: (2, 1) gives 14 + 13 + 2 = 29, which is 13 at 4 bits and 1 at 1 bit.
    return bits == 24 ? (v * 2654435761u) & 0xFFFFFF : v & ((1u << bits) - 1);
}

// Joins the three bytes in the order Fill splits them, so a pixel reads back as the number Value
// gave.
std::uint32_t Pixel(const CtImage& image, std::uint32_t x, std::uint32_t y) {
    if (image.BitsPerPixel() != 24) return image.GetIndex(x, y);
    const std::uint8_t* p = image.Row(y) + 3 * x;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Returns void because ASSERT_NE can only be used in such a function.
void Fill(CtImage& image, int bits, std::uint32_t width, std::uint32_t height) {
    ASSERT_NE(image.Allocate(width, height, bits), nullptr);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                const std::uint32_t v = Value(bits, x, y);
                std::uint8_t* p = image.Row(y) + 3 * x;
                p[0] = v & 0xFF;
                p[1] = (v >> 8) & 0xFF;
                p[2] = v >> 16;
            } else {
                image.SetIndex(x, y, static_cast<std::uint8_t>(Value(bits, x, y)));
            }
        }
    }
    // A 24-bit image has no palette, and its paletteBytes of 0 would wrap here. At 8 bits the
    // marked byte is 1024 - 4 = 1020.
    if (image.palette) image.palette[image.paletteBytes - 4] = 0xAB;  // the last entry must survive
}

TEST(CtImage, AllocateRaisesTheDepthAndSetsUpTheRecord) {
    // Depths go up to the next of 1, 4, 8 and 24, and rows up to a multiple of four bytes: 35
    // pixels at 4 bits take 17.5 bytes, so 18, padded to 20.
    struct Case {
        int requested, bits;
        std::uint32_t width, stride, entries;
    } cases[] = {
        {0, 1, 35, 8, 2}, {1, 1, 33, 8, 2}, {2, 4, 35, 20, 16}, {4, 4, 9, 8, 16},
        {5, 8, 35, 36, 256}, {8, 8, 4, 4, 256}, {12, 24, 35, 108, 0}, {24, 24, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CtImage image;
        ASSERT_NE(image.Allocate(c.width, 3, c.requested), nullptr);
        EXPECT_EQ(image.BitsPerPixel(), c.bits);
        EXPECT_EQ(image.stride, c.stride);
        EXPECT_EQ(image.header.biSizeImage, c.stride * 3);
        EXPECT_EQ(image.header.biClrUsed, c.entries);
        EXPECT_EQ(image.paletteBytes, c.entries * 4);
        EXPECT_EQ(image.header.biSize, 40u);
        EXPECT_EQ(image.header.biPlanes, 1);
        EXPECT_EQ(image.xDpi, 72);
        for (std::uint32_t i = 0; i < image.paletteBytes; ++i) EXPECT_EQ(image.palette[i], 0);
    }
}

TEST(CtImage, AllocateRefusesEmptyAndAbsurdSizes) {
    CtImage image;
    EXPECT_EQ(image.Allocate(0, 10, 8), nullptr);
    EXPECT_EQ(image.Allocate(10, 0, 8), nullptr);
    // Multiplied in 32 bits, these sides would wrap to 1.
    EXPECT_EQ(image.Allocate(0xFFFFFFFFu, 0xFFFFFFFFu, 24), nullptr);
    // This byte count still fits in 32 bits, so an overflow test alone would not refuse it.
    EXPECT_EQ(image.Allocate(100000, 100000, 1), nullptr);  // 1.25 GB of bits
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(image.MirrorLeftRight());
    EXPECT_FALSE(image.RotateClockwise());
}

TEST(CtImage, FillAndIndexAccess) {
    CtImage image;
    ASSERT_NE(image.Allocate(10, 2, 1), nullptr);
    // Only the low bit of 3 counts at this depth, repeated through the byte.
    image.Fill(3);
    EXPECT_EQ(image.pixels[0], 0xFF);
    image.SetIndex(9, 1, 0);
    image.SetIndex(10, 1, 0);  // outside: ignored
    EXPECT_EQ(image.GetIndex(9, 1), 0);
    // Pixel 8 shares a byte with pixel 9, so clearing one must leave its neighbour set.
    EXPECT_EQ(image.GetIndex(8, 1), 1);
    ASSERT_NE(image.Allocate(3, 1, 4), nullptr);
    // The value is cut to 0xA and put in both halves of the byte; an odd x is the low half, hence
    // 0xA5 below.
    image.Fill(0x1A);
    EXPECT_EQ(image.pixels[0], 0xAA);
    image.SetIndex(1, 0, 5);
    EXPECT_EQ(image.pixels[0], 0xA5);
}

TEST(CtImage, GeometricStepsMoveEveryPixelAndKeepThePalette) {
    // Each step as a mapping from new stored (x, y) to old stored coordinates; W, H old size.
    using Map = std::function<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t&,
                                   std::uint32_t&)>;
    struct Step {
        const char* name;
        bool (CtImage::*apply)();
        bool swaps;
        // With stored row 0 at the bottom, as in a BMP of positive height, the clockwise map takes
        // old (0, 0), the bottom left, to new (0, W - 1), the top left.
        Map map;
    } steps[] = {
        {"mirror", &CtImage::MirrorLeftRight, false,
         [](auto x, auto y, auto W, auto, auto& sx, auto& sy) { sx = W - 1 - x, sy = y; }},
        {"flip", &CtImage::FlipTopBottom, false,
         [](auto x, auto y, auto, auto H, auto& sx, auto& sy) { sx = x, sy = H - 1 - y; }},
        {"clockwise", &CtImage::RotateClockwise, true,
         [](auto x, auto y, auto W, auto, auto& sx, auto& sy) { sx = W - 1 - y, sy = x; }},
        {"counter-clockwise", &CtImage::RotateCounterClockwise, true,
         [](auto x, auto y, auto, auto H, auto& sx, auto& sy) { sx = y, sy = H - 1 - x; }},
    };
    // Odd sizes, and one larger than a 64 x 64 block on both sides.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{35, 39}, {1, 7}, {130, 67}};
    for (int bits : {1, 4, 8, 24}) {
        for (const auto& [w, h] : sizes) {
            for (const Step& step : steps) {
                SCOPED_TRACE(std::string(step.name) + " " + std::to_string(bits) + " bits " + std::to_string(w) +
                             "x" + std::to_string(h));
                CtImage image;
                Fill(image, bits, w, h);
                // Unequal values, so that a swap would show: rotations too must leave each in its
                // own field.
                image.xDpi = 300;
                image.yDpi = 200;
                CtImage original;
                // The step works in place, so a second image with the same values serves as the
                // source to compare with.
                Fill(original, bits, w, h);
                ASSERT_TRUE((image.*step.apply)());
                // These stop the test on a wrong size, which would send the mapped coordinates
                // below outside the original.
                ASSERT_EQ(image.Width(), step.swaps ? h : w);
                ASSERT_EQ(image.Height(), step.swaps ? w : h);
                EXPECT_EQ(image.xDpi, 300);
                EXPECT_EQ(image.yDpi, 200);
                if (bits != 24) {
                    ASSERT_EQ(image.paletteBytes, original.paletteBytes);
                    EXPECT_EQ(image.palette[image.paletteBytes - 4], 0xAB);
                }
                // Counted, so that a broken step gives one failure per case instead of one per
                // pixel.
                int wrong = 0;
                for (std::uint32_t y = 0; y < image.Height(); ++y) {
                    for (std::uint32_t x = 0; x < image.Width(); ++x) {
                        std::uint32_t sx, sy;
                        step.map(x, y, w, h, sx, sy);
                        wrong += Pixel(image, x, y) != Pixel(original, sx, sy);
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(CtImage, TakeOverKeepsFlagAndResolution) {
    CtImage a, b;
    ASSERT_NE(a.Allocate(4, 4, 8), nullptr);
    a.xDpi = 300;
    a.blackIsOne = true;
    ASSERT_NE(b.Allocate(9, 2, 24), nullptr);
    // Pixels, size and depth come from b, while the resolution and flag stay a's own: b has the 72
    // dpi Allocate sets.
    a.TakeOver(b);
    EXPECT_EQ(a.Width(), 9u);
    EXPECT_EQ(a.BitsPerPixel(), 24);
    // The old 8-bit palette must go, since the 24-bit image taken over has none.
    EXPECT_EQ(a.palette, nullptr);
    EXPECT_EQ(a.xDpi, 300);
    EXPECT_TRUE(a.blackIsOne);
    // b ends up empty, so the two images never hold the same buffer.
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.Width(), 0u);
}

}  // namespace
}  // namespace quorvel
