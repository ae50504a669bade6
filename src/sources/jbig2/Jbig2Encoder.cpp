/*
 * Builds an embedded JBIG2 stream from two segments back to back: page information as segment 0
 * and a generic region as segment 1, both on page 1. The buffer overload only turns pointer and
 * stride into a row callback and passes it on to the callback overload, which does the coding.
 */
#include "sources/jbig2/Jbig2Encoder.h"

#include <cmath>

#include "sources/jbig2/Jbig2Segments.h"

namespace quorvel {

std::uint32_t PixelsPerMetre(int dotsPerInch) {
    if (dotsPerInch <= 0) return 0;
    // An inch is 0.0254 m, so 300 dpi gives 11811.02, rounded to 11811.
    return static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
}

std::vector<std::uint8_t> EncodeJbig2Generic(const std::uint8_t* rows, std::size_t stride,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre) {
    return EncodeJbig2Generic([rows, stride](std::uint32_t y) { return rows + static_cast<std::size_t>(y) * stride; },
                              width, height, xPixelsPerMetre, yPixelsPerMetre);
}

std::vector<std::uint8_t> EncodeJbig2Generic(const std::function<const std::uint8_t*(std::uint32_t)>& rows,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre) {
    // Coded first, because the region's header precedes its data and must state the data's length.
    const std::vector<std::uint8_t> region = jbig2::GenericRegionData(rows, width, height, 0, 0);
    std::vector<std::uint8_t> out;
    // The two headers and the page information take 11 + 19 + 11 = 41 bytes, so 64 leaves room to
    // spare.
    out.reserve(64 + region.size());
    jbig2::PutPageInformation(out, 0, width, height, xPixelsPerMetre, yPixelsPerMetre);
    jbig2::PutSegmentHeader(out, 1, jbig2::kImmediateLosslessGenericRegion, {}, 1,
                            static_cast<std::uint32_t>(region.size()));
    out.insert(out.end(), region.begin(), region.end());
    return out;
}

}  // namespace quorvel
