#pragma once
// BMP files written byte by byte for the tests: a description of the headers, the palette and the
// pixels, turned into the exact bytes a writer would produce (or, through the overrides, the
// broken bytes a faulty one would).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace quorvel::test {

struct BmpFile {
    std::uint32_t headerSize = 40;  // 12 (OS/2 core), 16, 40, 52, 56, 64, 108, 124 or anything
    std::int32_t width = 0;
    std::int32_t height = 0;        // negative: top-down
    std::uint16_t bits = 24;
    std::uint16_t planes = 1;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::int32_t xPixelsPerMeter = 2835;
    std::int32_t yPixelsPerMeter = 2835;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB; written as blue, green, red(, 0)
    // Red, green, blue (and alpha) masks: inside headers of 52 bytes and more, else written right
    // after the header (40-byte header with compression 3 or 6).
    std::vector<std::uint32_t> masks;
    std::string pixelData;               // the bytes at the pixel data offset
    std::int64_t pixelOffset = -1;       // -1: right after the palette
    std::string signature = "BM";

    std::string Bytes() const;
};

// The file rows of an uncompressed image, bottom row first unless `topDown`, each padded to four
// bytes. value(x, y) (y counted from the top) is an index (1, 4, 8 bits), a 16- or 32-bit word, or
// 0xRRGGBB (24 bits, written blue, green, red).
std::string PackRows(int bits, int width, int height, bool topDown,
                     const std::function<std::uint32_t(int x, int y)>& value);

// An uncompressed BMP with the given info header size whose rows PackRows makes from value(x, y);
// a negative height makes it top-down.
BmpFile Uncompressed(std::uint32_t headerSize, int bits, int width, int height, std::vector<std::uint32_t> palette,
                     const std::function<std::uint32_t(int x, int y)>& value);

// An independent decoder for the plainest BMPs only (40-byte header, no compression, bottom-up
// rows, 1, 4, 8 or 24 bits), used as the reference a page is compared with. Indices past the
// palette are white. Throws for anything else.
RgbImage DecodePlainBmp(const std::string& bytes);

std::string Le16(std::uint32_t v);
std::string Le32(std::uint32_t v);

}  // namespace quorvel::test
