#pragma once
// The JBIG2 route for bilevel pages: the bits the source already decoded (the same bits its Group 4
// route codes, so both modes show the same page: size, polarity and orientation) are coded by
// our generic-region encoder, and the image XObject is written with a direct /Length and
// "/Filter [/JBIG2Decode]".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sources/jbig2/Jbig2SymbolCoder.h"

namespace quorvel {

class PdfPage;


// Rows top first, leftmost pixel in the most significant bit; rows(y) stays valid until the next
// call. With `invert` clear bits are black, else set bits are.
using Jbig2Rows = std::function<const std::uint8_t*(std::uint32_t y)>;

// The JBIG2 code of the bilevel image, made apart from the document. Resolutions in pixels per
// metre, 0 when unknown.
std::vector<std::uint8_t> CodeJbig2Image(const Jbig2Rows& rows, bool invert, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                         std::uint32_t yPixelsPerMetre);
// Writes the JBIG2 image XObject of code made by CodeJbig2Image.
void WriteJbig2Image(PdfPage& page, const std::vector<std::uint8_t>& code, std::uint32_t width,
                     std::uint32_t height);
// Both at once.
void WriteJbig2Image(PdfPage& page, const Jbig2Rows& rows, bool invert, std::uint32_t width, std::uint32_t height,
                     std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre);

// Compact documents code bilevel pages by symbol against the document's shared dictionary. The
// page's symbols are found apart from the document (on a worker, like CodeJbig2Image)...
std::shared_ptr<const Jbig2PageSymbols> AnalyseJbig2Image(const Jbig2Rows& rows, bool invert, std::uint32_t width,
                                                          std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                                          std::uint32_t yPixelsPerMetre);
// ... and the page is coded when it is written, in page order (archival documents: each page with
// a dictionary of its own, in its own stream, as their rules ask for no JBIG2Globals). Writes the image XObject when its
// code (by symbol or as one generic region) is smaller than `ordinaryBytes`, the code the page
// would otherwise get; false, with nothing written and the dictionary unchanged, when it is not.
bool WriteJbig2SymbolImage(PdfPage& page, const Jbig2PageSymbols& symbols, std::size_t ordinaryBytes);

}  // namespace quorvel
