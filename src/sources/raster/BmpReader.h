#pragma once
// Reader of BMP files into a top-down pixel buffer.
//
// Takes what Windows and OS/2 programs write: the 12-byte OS/2 1.x core header (three-byte
// palette entries), the 16- and 64-byte OS/2 2.x headers, and the Windows info headers of 40,
// 52, 56, 108 and 124 bytes (palette right after the header, or after the bit masks that follow
// a 40-byte header); palettes shorter than 2^bits; bottom-up and top-down rows; 1, 4, 8, 16, 24
// and 32 bits per pixel; bit-field pixels (16 and 32 bits; 16 bits without masks are 5-5-5);
// RLE8 and RLE4, decoded.
//
// The result has one of two forms: palette indices of 1, 4 or 8 bits packed most significant
// first (the sample order of a PDF image), or 24-bit pixels as blue, green, red bytes. Every
// 16- and 32-bit pixel is brought to the second form, each colour field scaled to 0..255; alpha
// is ignored. RLE images come out as plain 8- or 4-bit indices; pixels that the RLE data skips
// (delta codes, early end of line or of bitmap) are index 0.
//
// Refused, with a reason and nothing allocated past the header: embedded JPEG or PNG, OS/2
// Huffman and RLE24 coding, 2- and 64-bit pixels and other bit counts, unknown header sizes,
// zero or negative widths, zero heights, bit masks that are empty, split or overlapping, RLE on
// top-down images or RLE data that runs outside the image, RLE data far too short for the image
// (below), images whose decoded buffer would exceed kMaxImageBytes, and files shorter than their rows. Every size and offset is checked
// against the file before it is used, so nothing is read past the end of the file and no
// allocation size can overflow. Rows are read in large blocks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/LargeBuffer.h"

namespace quorvel {

struct BmpColor {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
};

struct BmpImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 1, 4 or 8: palette indices; 24: blue, green, red.
    int bitsPerPixel = 0;
    // Bytes per row in `pixels`: the row's samples without any filler, ceil(bits x width / 8).
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>> pixels;  // top row first, rows rowBytes apart
    // The palette entries the file holds (indexed images only; at most 2^bitsPerPixel). An
    // index past the end has no colour of its own; the converter shows it white.
    std::vector<BmpColor> palette;
};

// Largest decoded pixel buffer the reader allocates (1 GiB: a 24-bit image of about
// 18,000 x 18,000 pixels).
inline constexpr std::size_t kMaxImageBytes = std::size_t{1} << 30;

// RLE data describe at most 255 pixels in two bytes (a 127.5 : 1 expansion for 8-bit pixels)
// unless they skip pixels with delta or end-of-bitmap codes. An RLE image whose decoded buffer
// would exceed kRleUncheckedBytes and kRleMaxExpansion times the bytes of RLE data in the file is
// refused before the buffer is allocated: a file of a few hundred bytes that declares a huge
// mostly skipped image costs no more than that buffer.
inline constexpr std::uint64_t kRleUncheckedBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kRleMaxExpansion = 256;

// Reads the BMP in `file` (open for reading; read from its start). On failure returns false
// with `reason` saying why in a few words ("4-bit BMP images with RLE8 coding are not valid").
bool ReadBmp(std::FILE* file, BmpImage& image, std::string& reason);

}  // namespace quorvel
