#pragma once
// Lossless JBIG2 coding of a bilevel image as the embedded stream that PDF's JBIG2Decode filter
// reads: a page information segment followed by one immediate lossless generic region segment
// covering the whole page, with no file header, no end-of-page or end-of-file segment and no
// global segments. The region is arithmetic coded with generic template 0 and its nominal
// adaptive pixels, without typical prediction and without MMR; decoding gives back exactly the
// input bits.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel {

// `rows` holds `height` rows `stride` bytes apart, 1 bit per pixel, most significant bit first,
// 1 = black; bits past `width` in a row's last byte are ignored. The resolutions are written to
// the page information segment in pixels per metre, 0 meaning unknown.
std::vector<std::uint8_t> EncodeJbig2Generic(const std::uint8_t* rows, std::size_t stride,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre);

// The same from rows handed out one at a time: rows(y) is row y (0 = top), valid until the next
// call; rows are asked for in order, each once.
std::vector<std::uint8_t> EncodeJbig2Generic(const std::function<const std::uint8_t*(std::uint32_t)>& rows,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre);

// Pixels per metre for a resolution in dots per inch (0, or a resolution that is not positive,
// gives 0: unknown).
std::uint32_t PixelsPerMetre(int dotsPerInch);

}  // namespace quorvel
