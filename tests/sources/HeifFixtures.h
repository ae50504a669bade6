#pragma once
// HEIC and AVIF files made at test time with libheif's own encoders (x265, aom), and libheif's
// decode of them, which is what a page must show.
#include <cstdint>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "support/TestSupport.h"

namespace quorvel::test {

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Four flat quadrants (red, green on top; blue, yellow below) — asymmetric under every rotation
// and mirroring. With `transparentRight`
// the right half is fully transparent (its colour black) and the left half opaque.
RgbaPicture Quadrants(int width, int height, bool transparentRight = false);
RgbaPicture Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct HeifImageSpec {
    RgbaPicture picture;
    bool alpha = false;
    heif_orientation orientation = heif_orientation_normal;
    int thumbnail = 0;  // longest side of a thumbnail to add; 0: none
};

// Encodes the images in this order into one file (AV1 when `avif`, else HEVC); image `primary`
// is made the primary image. Returns the path written.
std::string WriteHeif(const std::string& path, const std::vector<HeifImageSpec>& images, int primary = 0,
                      bool avif = false);

// libheif's decode of the primary image (its transforms applied), composited over white.
RgbImage DecodeHeifOnWhite(const std::string& path);

}  // namespace quorvel::test
