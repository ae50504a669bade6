#pragma once
// The words read on a page, as the text layer needs them: nothing here knows how they were read.
//
// Words lie in the pixel grid of the raster they were read from (x to the right, y down, origin
// at the top left corner): the picture as it is seen upright (its EXIF orientation applied),
// then turned clockwise by `turn` degrees when the page was found lying on its side or upside
// down. That raster may be smaller than the picture (a page too large to be read at full size is
// read scaled down); only fractions of its sides matter for where the words go.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

struct TextWord {
    std::string text;  // UTF-8, never empty
    // The baseline under the word, from its start to its end, in raster pixels.
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // Height of the word's line, descenders included, in raster pixels: the text's size.
    double size = 0;
    bool lineEnd = false;       // the last word of its line
    bool paragraphEnd = false;  // the last word of its paragraph
};

struct PageText {
    std::uint32_t width = 0;   // the raster the words were read from
    std::uint32_t height = 0;
    // 0, 90, 180 or 270: how far the upright picture was turned clockwise to be read. The page is
    // shown turned the same way (its /Rotate grows by it) when the run turns pages upright.
    int turn = 0;
    std::vector<TextWord> words;

    // The words as plain text: a space between words, a line end after each line, an empty line
    // after each paragraph.
    std::string PlainText() const {
        std::string text;
        for (const TextWord& word : words) {
            text += word.text;
            text += word.paragraphEnd ? "\n\n" : word.lineEnd ? "\n" : " ";
        }
        return text;
    }
};

// What reading a page's text gave: its words (none: no text layer), or why it could not be read
// (the page is then written without text and the reason is reported).
struct PageReading {
    std::shared_ptr<const PageText> text;
    std::string failure;
};

}  // namespace quorvel
