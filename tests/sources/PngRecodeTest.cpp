// Re-deflated PNG image data: the same samples (as libpng decodes them) from fewer bytes, at every
// bit depth and colour type the copied route takes; data that are not exactly the rows are kept.
#include <gtest/gtest.h>

#include <zlib.h>

#include "sources/PngFixtures.h"
#include "sources/PngRecode.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

std::string Recode(const std::string& zlib, const test::PngSpec& spec) {
    const int colors = spec.colorType == 2 ? 3 : 1;
    PngRows rows;
    rows.rowBytes = (static_cast<std::size_t>(spec.width) * colors * spec.bitDepth + 7) / 8;
    rows.height = static_cast<std::uint32_t>(spec.height);
    rows.bytesPerPixel = std::max(1, colors * spec.bitDepth / 8);
    rows.filterNone = spec.colorType == 3 || spec.bitDepth < 8;
    const std::vector<std::uint8_t> out = RecodePngData(reinterpret_cast<const std::uint8_t*>(zlib.data()), zlib.size(), rows);
    return std::string(out.begin(), out.end());
}

// The PNG with its IDAT data replaced by `data`, in one chunk.
std::string WithIdat(const std::string& png, const std::string& data) {
    std::vector<test::PngChunkData> chunks;
    for (const test::PngChunkData& chunk : test::SplitPngChunks(png)) {
        if (chunk.type != "IDAT") chunks.push_back(chunk);
        else if (chunks.back().type != "IDAT") chunks.push_back({"IDAT", data});
    }
    return test::JoinPngChunks(chunks);
}

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    out.resize(size);
    return out;
}

TEST(PngRecode, SameSamplesAndNeverMoreBytesAtEveryDepth) {
    const struct {
        int colorType, bitDepth, width;
    } cases[] = {{0, 1, 37}, {0, 2, 35}, {0, 4, 35}, {0, 8, 35}, {2, 8, 35}, {3, 1, 33}, {3, 4, 35}, {3, 8, 35}};
    int smaller = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("colour type " + std::to_string(c.colorType) + ", " + std::to_string(c.bitDepth) + " bits");
        test::PngSpec spec;
        spec.colorType = c.colorType;
        spec.bitDepth = c.bitDepth;
        spec.width = c.width;
        spec.height = 64;
        spec.smooth = true;
        const std::string png = test::EncodePng(spec);
        const std::string data = test::IdatData(png);
        const std::string recoded = Recode(data, spec);
        // Kept (empty) when nothing is smaller; otherwise smaller, and the same samples either way.
        if (!recoded.empty()) {
            EXPECT_LT(recoded.size(), data.size());
            ++smaller;
        }
        const test::RgbImage expected = test::DecodePngOnWhite(png);
        const test::RgbImage got = test::DecodePngOnWhite(WithIdat(png, recoded.empty() ? data : recoded));
        EXPECT_EQ(got.pixels, expected.pixels);
    }
    // Gradients that libpng's own filters already code well may gain nothing; most do.
    EXPECT_GE(smaller, 4);
}

TEST(PngRecode, DataThatAreNotExactlyTheRowsAreKept) {
    test::PngSpec spec;
    spec.colorType = 0;
    spec.width = 16;
    spec.height = 4;
    std::string rows;
    for (int y = 0; y < 4; ++y) rows += std::string(1, '\0') + std::string(16, static_cast<char>(y * 9));
    std::string unknownFilter = rows;
    unknownFilter[17] = 5;
    for (const std::string& bad : {Deflate(rows.substr(0, 50)), Deflate(rows + "x"), Deflate(unknownFilter),
                                   std::string("not zlib at all")}) {
        EXPECT_TRUE(Recode(bad, spec).empty());
    }
}

}  // namespace
}  // namespace quorvel
