#pragma once
// What a PNG's tRNS chunk makes of the page's image.
//
//  * None — no tRNS, or one that makes nothing transparent (every palette entry opaque, a
//    transparent colour that no sample can take): the image as without the chunk.
//  * ColourKey — one palette entry fully transparent and every other opaque, or the one
//    transparent colour of a gray or RGB image of up to 8 bits: the image keeps its samples and
//    gets a colour-key /Mask array of its own sample values, [i i], [g g] or [r r g g b b].
//  * SoftMask — palette entries partly transparent, or more than one transparent (a colour key
//    is one range of indices), and the transparent colour of a 16-bit image (its samples are
//    scaled to 8 bits on the page, where one key would catch its neighbours too): the image
//    gets a soft mask of the decoded alpha, 0 or 255 per pixel for a colour.
#include <array>
#include <cstdint>
#include <string>

namespace quorvel {

struct PngHeader;

class PngTransparency {
public:
    enum class Kind { None, ColourKey, SoftMask };

    explicit PngTransparency(const PngHeader& header);

    Kind GetKind() const { return kind_; }
    // The dictionary line "/Mask [...]\n" of a colour key; empty otherwise.
    const std::string& MaskLine() const { return maskLine_; }
    // The alpha of each palette index (a soft mask of a palette image); 255 past the tRNS entries.
    const std::array<std::uint8_t, 256>& IndexAlpha() const { return indexAlpha_; }

private:
    Kind kind_ = Kind::None;
    std::string maskLine_;
    std::array<std::uint8_t, 256> indexAlpha_{};
};

}  // namespace quorvel
