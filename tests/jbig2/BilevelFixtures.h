#pragma once
// Bilevel TIFF (through libtiff) and 1-bit BMP (byte by byte) files for the JBIG2 route tests,
// each made from a Bitmap whose 1 bits are the pixels that must show black.
#include <cstdint>
#include <string>
#include <vector>

#include "jbig2/Bitmap.h"
#include "support/TestSupport.h"

namespace quorvel::test {

enum class Bilevel {
    MinIsWhite,      // bit 1 = black
    MinIsBlack,      // bit 0 = black
    PaletteWhiteBlack,  // colour map (white, black)
    PaletteBlackWhite,  // colour map (black, white)
    PaletteColours,  // colour map (yellow, dark blue): dark blue must show black
};

struct TiffPage {
    Bitmap picture;          // as stored, before the Orientation tag turns it
    Bilevel kind = Bilevel::MinIsWhite;
    int orientation = 1;
    float dpi = 0;           // 0: no resolution tags
    bool group4 = true;      // else uncompressed
};

void WriteBilevelTiff(const std::string& path, const std::vector<TiffPage>& pages);
// A 1-bit BMP with a 40-byte info header; `kind` is one of the palette kinds.
void WriteBilevelBmp(const std::string& path, const Bitmap& picture, Bilevel kind, std::uint32_t pixelsPerMetre = 0);

// The picture as a viewer shows a TIFF page with this Orientation tag (1 to 8).
Bitmap Oriented(const Bitmap& stored, int orientation);

// A page of one point per image pixel rendered at 288 dpi, four device pixels per image pixel,
// where poppler draws each image pixel as a crisp square: the squares read back from their
// centres, dark ones set.
Bitmap DarkSquares(const RgbImage& rendered);

}  // namespace quorvel::test
