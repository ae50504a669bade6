/*
 * Settles in the constructor, from the header alone, whether an image gets no mask, a colour key
 * or a soft mask, so that the routes only read the result.
 */
#include "sources/PngTransparency.h"

#include "pdf/PdfFormat.h"
#include "sources/PngReader.h"

namespace quorvel {

PngTransparency::PngTransparency(const PngHeader& header) {
    // Indices beyond the end of the alpha list stay opaque.
    indexAlpha_.fill(255);
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
        int transparent = -1;
        int transparentCount = 0;
        bool partial = false;
        for (std::size_t i = 0; i < header.paletteAlpha.size() && i < indexAlpha_.size(); ++i) {
            const std::uint8_t alpha = header.paletteAlpha[i];
            indexAlpha_[i] = alpha;
            if (alpha == 0) {
                transparent = static_cast<int>(i);
                ++transparentCount;
            } else if (alpha != 255) {
                partial = true;
            }
        }
        if (transparentCount == 0 && !partial) return;
        // A key range can name one fully transparent index: alphas 255, 0, 255 give /Mask [1 1]. A
        // second zero or a value such as 128 takes the soft mask.
        if (transparentCount == 1 && !partial) {
            kind_ = Kind::ColourKey;
            maskLine_ = Format("/Mask [%d %d]\n", transparent, transparent);
        } else {
            kind_ = Kind::SoftMask;
        }
        return;
    }
    if (!header.hasKey || (header.colorType & PNG_COLOR_MASK_ALPHA)) return;
    const bool colour = (header.colorType & PNG_COLOR_MASK_COLOR) != 0;
    // At 4 bits this is 15, so a key of 16 leaves the image without a mask.
    const unsigned largest = (1u << header.bitDepth) - 1;
    const unsigned samples[3] = {colour ? header.keyRed : header.keyGray, header.keyGreen, header.keyBlue};
    for (int i = 0; i < (colour ? 3 : 1); ++i) {
        if (samples[i] > largest) return;  // no sample matches it
    }
    // Samples are decoded to 8 bits, where different 16-bit values can merge and a key would hide
    // too much.
    if (header.bitDepth == 16) {
        kind_ = Kind::SoftMask;
    } else if (colour) {
        kind_ = Kind::ColourKey;
        maskLine_ = Format("/Mask [%u %u %u %u %u %u]\n", samples[0], samples[0], samples[1], samples[1], samples[2],
                           samples[2]);
    } else {
        kind_ = Kind::ColourKey;
        maskLine_ = Format("/Mask [%u %u]\n", samples[0], samples[0]);
    }
}

}  // namespace quorvel
