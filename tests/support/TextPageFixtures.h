#pragma once
// Pages of known words for the text layer's tests: PostScript text set by Ghostscript into an
// image file, with where each word was printed.
#include <string>
#include <vector>

namespace quorvel::test {

// A word as printed, in points from the page's top left corner.
struct PrintedWord {
    std::string text;
    double x = 0;         // left end
    double baseline = 0;  // from the top
    double width = 0;
    double size = 0;      // the font size
    // The middle of the word's letters (halfway along it, a third of the size above its
    // baseline) on the image as rendered, in points from its top left corner: after the page's
    // turn and skew.
    double centreX = 0;
    double centreY = 0;
};

struct TextPageSpec {
    std::vector<std::string> lines;  // words separated by single spaces
    double widthPoints = 306;
    double heightPoints = 144;
    double fontSize = 12;
    int dpi = 300;
    int yDpi = 0;  // the vertical resolution when it differs (a fax: 204 x 98)
    // Ghostscript's device: tiffg4, pnggray, png16m, jpeggray, jpeg, pgmraw, bmpgray...
    std::string device = "pnggray";
    // 180: the page printed upside down; 90: turned a quarter counter-clockwise on a page of
    // exchanged sides (what a camera held sideways stores, EXIF orientation 6); 270: turned a
    // quarter clockwise on a page of exchanged sides (lines run down the page).
    int turn = 0;
    // The text turned counter-clockwise by this many degrees about the page's centre (a scan
    // fed in askew).
    double skewDegrees = 0;
    // The lines set in this many columns side by side, filled one after the other; the next
    // column starts `columnGap` times the font size after the widest line of the one before.
    int columns = 1;
    double columnGap = 1.5;
};

// Renders the page into `path`; the words as printed (before any turn), in reading order. Throws
// std::runtime_error when Ghostscript fails.
std::vector<PrintedWord> RenderTextPage(const TextPageSpec& spec, const std::string& path);

// A few lines of plain English words for the tests.
std::vector<std::string> SampleLines();

// The words pdftotext finds in a PDF, in its order (all pages).
std::vector<std::string> ExtractedWords(const std::string& pdf);

struct ExtractedWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the page's top left corner
};
// pdftotext -bbox of page `page` (from 1), the words as the page is shown; `mediaBox`, when
// given, gets the page's width and height before its /Rotate, in points.
std::vector<ExtractedWord> ExtractedBoxes(const std::string& pdf, int page = 1, double* mediaBox = nullptr);

// Lower-case letters and digits of a word: what recall compares (punctuation is the engine's
// weakest part and not what a search finds).
std::string Normalised(const std::string& word);

}  // namespace quorvel::test
