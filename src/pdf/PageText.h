#pragma once
// The words read on a page, as the text layer needs them: nothing here knows how they were read.
//
// Everything lies in the pixel grid of the raster the words were read from (x to the right, y
// down, origin at the top left corner): the picture as it is seen upright (its EXIF orientation
// applied), then turned clockwise by `turn` degrees when the page was found lying on its side or
// upside down. That raster may be smaller than the picture (a page too large to be read at full
// size is read scaled down) and its pixels need not be square (a fax): only fractions of its
// sides matter for where the words go, and the text layer measures sizes only once the words
// lie on the page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

struct TextWord {
    std::string text;  // UTF-8, never empty
    // The box around the word's printed letters, in raster pixels (left < right, top < bottom).
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// A line of words as printed: its words in reading order along its baseline.
struct TextLine {
    // The baseline, from the line's start to its end in reading direction, in raster pixels: a
    // skewed line has a sloping baseline, a line printed sideways a vertical one, a line upside
    // down one that runs to the left.
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::vector<TextWord> words;  // never empty
    bool paragraphEnd = false;    // the last line of its paragraph
};

struct PageText {
    std::uint32_t width = 0;   // the raster the words were read from
    std::uint32_t height = 0;
    // 0, 90, 180 or 270: how far the upright picture was turned clockwise to be read. The page is
    // shown turned the same way (its /Rotate grows by it) when the run turns pages upright.
    int turn = 0;
    // In reading order: block by block, each block's paragraphs and their lines in turn.
    std::vector<TextLine> lines;

    bool Empty() const { return lines.empty(); }

    // The words as plain text: a space between words, a line end after each line, an empty line
    // after each paragraph.
    std::string PlainText() const {
        std::string text;
        for (const TextLine& line : lines) {
            for (std::size_t i = 0; i < line.words.size(); ++i) {
                if (i > 0) text += ' ';
                text += line.words[i].text;
            }
            text += line.paragraphEnd ? "\n\n" : "\n";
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
