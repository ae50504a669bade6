#pragma once
// The JBIG2 route for bilevel pages: Leptonica reads the page from the input file, the colour
// map is removed, our generic-region encoder codes it, and the image XObject is written with a
// direct /Length and "/Filter [/JBIG2Decode]". The page looks exactly as its Group 4 form would:
// same size, polarity and orientation.
#include <cstdint>
#include <string>

namespace quorvel {

class PdfPage;

// Writes the JBIG2 image XObject of page `pageIndex` (0 for single-image files) of `path`, turned
// and mirrored as TIFF Orientation `orientation` (1..8; 1 for BMP) asks, with /Width and /Height
// `width` x `height` (the decoded page's size). False with nothing written when Leptonica cannot
// read the page.
bool WriteJbig2Image(PdfPage& page, const std::string& path, int pageIndex, int orientation,
                     std::uint32_t width, std::uint32_t height);

// Codes a bilevel bitmap the caller already holds (rows top first, leftmost pixel in the most
// significant bit, 1 = black) and writes its JBIG2 image XObject as above. Resolutions in pixels
// per metre, 0 when unknown.
void WriteJbig2Bitmap(PdfPage& page, const std::uint8_t* rows, std::size_t stride, std::uint32_t width,
                      std::uint32_t height, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre);

}  // namespace quorvel
