#pragma once
// The invisible text drawn over a page's picture in the glyph-less font (rendering mode 3), so
// selecting, searching and copying find the words where the picture shows them.
//
// Each line is one text object whose text matrix lies on the line's baseline and turns with it
// (a skewed line, a line printed sideways or upside down), at one size for the whole line; each
// word is stretched (Tz) to its printed width and placed at its printed start (Td), and a real
// space character fills the gap to the next word, so extractors find whole words with gaps
// between them. Lines come in the order they were read, a block's lines one after another.
//
// All measures are taken on the page, never in the raster: the words' raster is laid onto the
// page exactly as the picture is (the matrix that draws the upright picture, composed with the
// raster's own turn), so size, fit, margins, orientation, /Rotate and pixels that are not square
// move and size the text with the picture.
#include <string>

#include "pdf/ImageOrientation.h"
#include "pdf/PageText.h"

namespace quorvel {

class GlyphlessFont;

class TextLayer {
public:
    // The matrix from the words' raster (pixels, y up from its bottom edge) to the page before
    // turning, for a picture placed by `upright` (see ImageOrientation::UprightMatrix).
    static ImageMatrix RasterMatrix(const PageText& text, const ImageMatrix& upright);

    // Content operators for the words ("q ... Q"), the font named /`fontName` in the page's
    // resources; empty when no word can be drawn. Codes are taken from `font` as characters are
    // met. `clip`, when not empty, is the picture's clip path ("x y w h re W n").
    static std::string Operators(const PageText& text, const ImageMatrix& upright, const std::string& clip,
                                 GlyphlessFont& font, const char* fontName);

private:
    // One line's text object, `t` the raster's matrix; empty when none of its words can be drawn.
    static std::string LineOperators(const PageText& text, const TextLine& line, const ImageMatrix& t,
                                     GlyphlessFont& font, const char* fontName);
};

}  // namespace quorvel
