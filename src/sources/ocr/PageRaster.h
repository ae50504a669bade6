#pragma once
// A page's pixels decoded for reading its text, whatever route writes the page: the PDF's image
// streams are made (or copied) apart from this, so reading the text never changes a byte of them.
//
// Pixels come as the reader of text takes them: bilevel (1 bit, 1 = black, rows packed most
// significant bit first), 8-bit gray, or 8-bit RGB; top row first. A page whose file gives it an
// orientation (EXIF in JPEG, eXIf in PNG) carries it, to be turned upright before it is read;
// TIFF pages come upright already (their Orientation tag is applied as they are decoded).
//
// Decoded here: JPEG (any colour space libjpeg reads, CMYK brought to gray), PNG (every kind,
// transparency shown on white), TIFF (every page the TIFF route reads, Group 4 and JPEG ones
// too), BMP, JPEG 2000, PBM/PGM/PPM, GIF and WebP frames as composed, HEIF images as shown (on
// white where they are transparent). A page that cannot be decoded gives a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class Trace;

struct PageRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bits = 8;  // 1, 8 (gray) or 24 (RGB)
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels;  // stride x height
    // Resolution the file gives, 0 when none.
    double xDpi = 0;
    double yDpi = 0;
    int orientation = 1;  // as ImageOrientation names it; 1: upright as stored

    // Sets up an empty raster (pixels zero). False when the size is 0 or too large to hold.
    bool Allocate(std::uint32_t w, std::uint32_t h, int bitsPerPixel);
    std::uint8_t* Row(std::uint32_t y) { return pixels.data() + y * stride; }
    const std::uint8_t* Row(std::uint32_t y) const { return pixels.data() + y * stride; }

    // The raster turned or mirrored as orientation `o` says (see ImageOrientation): the picture
    // as it is seen. Orientation 1 gives a copy.
    PageRaster Oriented(int o) const;
    // The raster turned clockwise by 0, 90, 180 or 270 degrees.
    PageRaster Turned(int degrees) const;
    // Made smaller by `factor` per side (each pixel the average of a factor x factor block), as
    // 8-bit gray or RGB.
    PageRaster Reduced(std::uint32_t factor) const;
};

// The largest raster decoded for reading (bytes); larger pages are refused with a reason.
inline constexpr std::uint64_t kMaxPageRasterBytes = std::uint64_t{1} << 30;

// Page `page` (from 0) of the image file, chosen by its extension as the converter chooses its
// route; `ignoreOrientation` as the page is written (a HEIF image is then decoded as coded).
// `colour`: a colour JPEG is decoded in colour (CMYK brought to red, green, blue), not to gray.
// False with `why` when it cannot be decoded.
bool DecodePageRaster(const std::string& path, int page, bool ignoreOrientation, PageRaster& raster, std::string& why,
                      Trace& trace, bool colour = false);

}  // namespace quorvel
