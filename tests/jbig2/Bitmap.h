#pragma once
// Bilevel test pictures (1 bit per pixel, MSB first, 1 = black) and the PBM files jbig2dec writes.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;

    Bitmap() = default;
    Bitmap(std::uint32_t w, std::uint32_t h, std::size_t rowStride = 0);
    bool Get(std::uint32_t x, std::uint32_t y) const {
        return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    void Set(std::uint32_t x, std::uint32_t y, bool black);
    // Same size and the same pixels (bits past the width do not count).
    bool SamePixels(const Bitmap& other) const;
    std::size_t FirstDifference(const Bitmap& other) const;  // pixel index, or -1 when equal
};

Bitmap WhiteBitmap(std::uint32_t w, std::uint32_t h);
Bitmap BlackBitmap(std::uint32_t w, std::uint32_t h);
Bitmap Checkerboard(std::uint32_t w, std::uint32_t h, std::uint32_t cell);
Bitmap Noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed, int blackPercent = 50);
// Lines of "glyphs" (rectangles, strokes and dots of varying size) on a white page with margins:
// the statistics of a scanned text page.
Bitmap TextLike(std::uint32_t w, std::uint32_t h, std::uint32_t seed);

// Reads a binary PBM (P4) file; an empty bitmap if it is not one.
Bitmap ReadPbm(const std::string& path);

}  // namespace quorvel::test
