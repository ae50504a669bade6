#pragma once
// The invisible text drawn over a page's picture: each word read on the page in the glyph-less
// font (rendering mode 3), on its baseline, at its line's height, scaled across to the word's
// width, so selecting, searching and copying find the words where the picture shows them.
//
// The words' raster is laid onto the page exactly as the picture is: the matrix that draws the
// upright picture (the page layout's placement with the picture's orientation) is composed with
// the raster's own turn, so size, fit, margins, orientation and /Rotate move the text with the
// picture. The words come in the order they were read, each line in its own text object.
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
};

}  // namespace quorvel
