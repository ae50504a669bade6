#pragma once
// Image XObjects of decoded red, green, blue rows, for the sources that decode whole pictures
// with a library (GIF frames that need more than one palette, WebP):
//
//  * WriteFlateRgbImage — lossless: the samples Flate-compressed as they are;
//  * WriteJpeg90Image — a quality-90 JPEG made by the encoder RGBA PNGs use for their colour.
//
// Both write image N (numbered through page.BeginImageObject) with its length object L and,
// given alpha rows, refer to the soft mask M (WriteAlphaMask) written after L. Rows are
// RowSources as in RasterEncoders.h, but of red, green, blue bytes (3 x width each). Failures
// return false with a reason; the page's caller rolls back what was written.
#include <cstdint>

#include "sources/raster/RasterEncoders.h"

namespace quorvel {

bool WriteFlateRgbImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& rgbRows,
                        const RowSource& alphaRows = nullptr);

// The same image from red, green, blue rows already coded (DeflateRows), and alpha rows (width
// bytes each) coded the same way when `alpha` is given.
void WriteFlateRgbImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const CodedBytes& rgb,
                        const CodedBytes* alpha);

bool WriteJpeg90Image(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& rgbRows,
                      const RowSource& alphaRows = nullptr);

}  // namespace quorvel
