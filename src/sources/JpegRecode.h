#pragma once
// Lossless re-coding of a JPEG stream: its DCT coefficients are read and written back unchanged,
// entropy-coded again with Huffman tables made for this image, progressively or sequentially,
// whichever is smaller. Every decoder therefore gives exactly the pixels of the original.
//
// What the new stream keeps of the original's markers: the JFIF (APP0) and Adobe (APP14) markers
// and the component identifiers, from which decoders tell the colour transform (YCbCr or not,
// CMYK or YCCK), and the ICC profile (APP2), which some viewers apply to DCT data. Everything
// else is dropped: EXIF and its thumbnail (the page takes its orientation from the original
// file), XMP, comments, restart markers, bytes after the end of the image.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// The re-coded stream, when it is smaller than the `size` bytes at `data`; empty when the
// original is to be kept: nothing smaller, a stream libjpeg cannot read or warns about (its
// decoders could then differ from ours on the damaged parts), or one too large to hold its
// coefficients in memory.
std::vector<std::uint8_t> RecodeJpeg(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel
