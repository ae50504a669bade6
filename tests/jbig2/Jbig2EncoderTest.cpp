// The generic-region encoder, checked against the independent decoder jbig2dec: every picture
// must come back bit for bit, and the segment layout must be the one JBIG2Decode expects.
#include <gtest/gtest.h>

#include <functional>

#include "jbig2/Bitmap.h"
#include "sources/jbig2/Jbig2Encoder.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

std::uint32_t ReadUint32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

std::vector<std::uint8_t> Encode(const Bitmap& b, std::uint32_t xppm = 0, std::uint32_t yppm = 0) {
    return EncodeJbig2Generic(b.bits.data(), b.stride, b.width, b.height, xppm, yppm);
}

struct Picture {
    const char* name;
    std::function<Bitmap()> make;
};
void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name; }

// Row padding full of set bits past the width: the encoder must ignore it.
Bitmap WithDirtyPadding(Bitmap b, std::size_t stride) {
    Bitmap wide(b.width, b.height, stride);
    for (auto& byte : wide.bits) byte = 0xFF;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) wide.Set(x, y, b.Get(x, y));
    return wide;
}

const Picture kPictures[] = {
    {"all_white", [] { return WhiteBitmap(64, 48); }},
    {"all_black", [] { return BlackBitmap(64, 48); }},
    {"checkerboard_1", [] { return Checkerboard(37, 29, 1); }},
    {"checkerboard_5", [] { return Checkerboard(120, 70, 5); }},
    {"noise_half", [] { return Noise(211, 97, 1); }},
    {"noise_sparse", [] { return Noise(300, 120, 2, 3); }},
    {"noise_dense", [] { return Noise(300, 120, 3, 97); }},
    {"text_like", [] { return TextLike(640, 400, 4); }},
    {"one_by_one_white", [] { return WhiteBitmap(1, 1); }},
    {"one_by_one_black", [] { return BlackBitmap(1, 1); }},
    {"one_column", [] { return Noise(1, 300, 5); }},
    {"one_row", [] { return Noise(300, 1, 6); }},
    {"width_7", [] { return Noise(7, 50, 7); }},
    {"width_31", [] { return TextLike(31, 90, 8); }},
    {"width_33", [] { return Checkerboard(33, 40, 3); }},
    {"width_2480", [] { return TextLike(2480, 160, 9); }},
    {"dirty_row_padding", [] { return WithDirtyPadding(TextLike(70, 90, 10), 16); }},
    {"islands_in_white", [] {
         // Isolated black pixels far apart: long all-white runs interrupted at every offset.
         Bitmap b(333, 77);
         for (std::uint32_t i = 0; i < 200; ++i) b.Set((i * 97) % 333, (i * 31) % 77, true);
         return b;
     }},
};

class Jbig2RoundTrip : public ::testing::TestWithParam<Picture> {};

TEST_P(Jbig2RoundTrip, Jbig2decGivesBackEveryBit) {
    const Bitmap picture = GetParam().make();
    TempDir dir;
    std::string log;
    const Bitmap decoded = DecodeWithJbig2dec(Encode(picture), dir, &log);
    ASSERT_EQ(decoded.width, picture.width) << log;
    ASSERT_EQ(decoded.height, picture.height) << log;
    EXPECT_TRUE(decoded.SamePixels(picture)) << "first difference at pixel " << decoded.FirstDifference(picture);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Jbig2RoundTrip, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jbig2Encoder, SegmentsFollowTheEmbeddedStreamLayout) {
    Bitmap b(10, 3);
    b.Set(0, 0, true);
    b.Set(9, 2, true);
    const std::vector<std::uint8_t> s = Encode(b, 11811, 7874);
    ASSERT_GT(s.size(), 30u + 11 + 26 + 2);

    const std::vector<std::uint8_t> pageInformation = {
        0, 0, 0, 0,    // segment number 0
        48,            // page information, one-byte page association
        0,             // no referred-to segments
        1,             // page 1
        0, 0, 0, 19,   // data length
        0, 0, 0, 10,   // width
        0, 0, 0, 3,    // height
        0, 0, 0x2E, 0x23,  // 11811 pixels per metre (300 dpi)
        0, 0, 0x1E, 0xC2,  // 7874 pixels per metre (200 dpi)
        0x01,          // eventually lossless, default pixel white, combination OR
        0, 0,          // no striping
    };
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.begin() + 30), pageInformation);

    const std::vector<std::uint8_t> regionHeader = {
        0, 0, 0, 1,    // segment number 1
        39,            // immediate lossless generic region
        0,
        1,
    };
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + 30, s.begin() + 37), regionHeader);
    EXPECT_EQ(ReadUint32(s, 37), s.size() - 41) << "the region's data run to the end of the stream";

    const std::vector<std::uint8_t> regionData = {
        0, 0, 0, 10, 0, 0, 0, 3,  // region width and height: the whole page
        0, 0, 0, 0, 0, 0, 0, 0,   // at 0, 0
        0,                        // combination OR
        0,                        // arithmetic coding, template 0, no typical prediction
        3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE,  // adaptive pixels (3,-1) (-3,-1) (2,-2) (-2,-2)
    };
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + 41, s.begin() + 67), regionData);
    EXPECT_EQ(s[s.size() - 2], 0xFF);
    EXPECT_EQ(s[s.size() - 1], 0xAC) << "the code ends with the arithmetic coder's end marker";
}

TEST(Jbig2Encoder, PixelsPerMetreFromDotsPerInch) {
    EXPECT_EQ(PixelsPerMetre(300), 11811u);
    EXPECT_EQ(PixelsPerMetre(72), 2835u);
    EXPECT_EQ(PixelsPerMetre(0), 0u);
    EXPECT_EQ(PixelsPerMetre(-5), 0u);
}

TEST(Jbig2Encoder, TextPageCodesMuchSmallerThanItsRaster) {
    // A regression guard on the context model: a text-like page must compress well, far better
    // than the 1:8 a broken context (one that ignores its neighbours) would give.
    const Bitmap page = TextLike(2480, 800, 11);
    const std::size_t coded = Encode(page).size();
    EXPECT_LT(coded * 15, page.bits.size()) << coded << " bytes for " << page.bits.size();
}

}  // namespace
}  // namespace quorvel::test
