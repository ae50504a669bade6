#pragma once
// The CCITT Group 4 decoder (2D coding only, /K -1): one decoder for the check of strips copied
// into a PDF as they are (Group4Check.h) and for everything that needs a strip's pixels.
//
// It is as strict as a PDF reader's CCITTFaxDecode filter given /K -1 /Columns width /Rows height:
//
//  * every row ends exactly at the page's width: no run reaches past it, none goes back before
//    the previous change;
//  * the data hold `height` rows: no end-of-block (or other end-of-line) comes before the last of
//    them, and the data do not end first; what follows them is never read, as the reader stops
//    at /Rows;
//  * only the 2D modes are used (no uncompressed-mode extension).
//
// libtiff forgives some of these faults (it clips an over-long row and goes on), PDF readers do
// not: poppler and MuPDF stop drawing at the first bad row.
//
// Decoding keeps two rows of change positions (where the colour changes) and a small read
// buffer; pixels are written only when asked for. It is a pure function and may run on any
// thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

// Fills `buffer` with up to `capacity` further bytes of the data and returns how many: 0 at their
// end (or when they cannot be read, which fails the decoding).
using Group4ByteSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;

// Decodes Group 4 data of a `width` x `height` page into `height` rows of `stride` bytes each
// (stride >= (width + 7) / 8): 1 bit a pixel, the leftmost pixel in the most significant bit,
// 1 = black (the colour Group 4 codes as "black", which is the TIFF's 1 bit under min-is-white
// and a PDF image's 1 bit with /BlackIs1 true), the bits past the width 0. False when the data
// are damaged, end early, or a row runs past the width; the rows may then be partly written.
bool DecodeGroup4(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                  std::uint8_t* rows, std::size_t stride);

// The same from a byte source, with the reason for a failure: empty when all rows were decoded,
// else "row 12 of 40: a run reaches past the page width". With `rows` null the data are only
// checked (no pixels are made, which is much faster).
std::string DecodeGroup4(const Group4ByteSource& read, std::uint32_t width, std::uint32_t height,
                         std::uint8_t* rows, std::size_t stride);

}  // namespace quorvel
