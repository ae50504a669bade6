#pragma once
// Bilevel test pictures (1 bit per pixel, MSB first, 1 = black) and the PBM files jbig2dec writes.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

class TempDir;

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

// Lines of glyphs drawn from a small alphabet (the same alphabet for the same `alphabetSeed`), each
// glyph repeated many times pixel for pixel, with specks of noise, a rule longer than any symbol,
// a frame and glyphs nested in rings: a page for the symbol coder.
Bitmap RepeatedGlyphs(std::uint32_t w, std::uint32_t h, std::uint32_t seed, std::uint32_t alphabetSeed = 1);

// Decodes an embedded JBIG2 stream (with the document's globals, if any) with jbig2dec; an empty
// bitmap (and the decoder's words in `log`) on failure.
Bitmap DecodeWithJbig2dec(const std::vector<std::uint8_t>& stream, const TempDir& dir, std::string* log,
                          const std::vector<std::uint8_t>& globals = {});

// Reads a binary PBM (P4) file; an empty bitmap if it is not one.
Bitmap ReadPbm(const std::string& path);

}  // namespace quorvel::test
