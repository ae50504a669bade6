/*
 * Lays out lines of words as a PostScript program, runs it through Ghostscript, and reads back
 * what was drawn where. The program does two jobs at once: it paints the page and prints each
 * word's position and width, because glyph widths are known only to the interpreter.
 * RenderTextPage then applies the page's skew and turn to those positions in C++, so its formulas
 * must stay in step with the transforms written into the program. The remaining functions collect
 * words from a PDF through pdftotext and reduce them to a comparable form.
 */
#include "support/TextPageFixtures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/TestSupport.h"

namespace quorvel::test {

namespace {

// Escapes parentheses and backslashes, since a bare one could end the string early or change its
// text: a)b becomes (a\)b).
std::string PsString(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// Decodes in a single pass, so text produced by one entity is not decoded again: &amp;lt; gives
// &lt; and not <. Each skip is one less than the entity's length because the loop adds the last
// step.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && text.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 4;
        } else if (text[i] == '&' && text.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 3;
        } else if (text[i] == '&' && text.compare(i, 4, "&gt;") == 0) {
            out += '>';
            i += 3;
        } else if (text[i] == '&' && text.compare(i, 6, "&quot;") == 0) {
            out += '"';
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> SampleLines() {
    return {"The quick brown fox jumps over the lazy dog",
            "Pack my box with five dozen liquor jugs",
            "Sphinx of black quartz judge my vow 2026",
            "How vexingly quick daft zebras jump today"};
}

std::vector<PrintedWord> RenderTextPage(const TextPageSpec& spec, const std::string& path) {
    TempDir dir;
    std::ostringstream ps;
    // A quarter turn swaps the sides, so 306 x 144 is set on a page 144 wide and 306 high, while
    // the layout below keeps using the unswapped sides.
    const bool across = spec.turn == 90 || spec.turn == 270;
    const double pageWidth = across ? spec.heightPoints : spec.widthPoints;
    const double pageHeight = across ? spec.widthPoints : spec.heightPoints;
    ps << "%!PS\n<< /PageSize [" << pageWidth << " " << pageHeight << "] >> setpagedevice\n";
    if (spec.turn == 180) ps << spec.widthPoints << " " << spec.heightPoints << " translate 180 rotate\n";
    // Sends a text point (x, y) to (heightPoints - y, x), the same mapping px and py use further
    // down.
    if (spec.turn == 90) ps << spec.heightPoints << " 0 translate 90 rotate\n";
    if (spec.turn == 270) ps << "0 " << spec.widthPoints << " translate -90 rotate\n";
    // PostScript applies the last transform first: the centre moves to the origin, the text
    // rotates, then it moves back. Written after the turn, the skew acts before it.
    if (spec.skewDegrees != 0) {
        ps << spec.widthPoints / 2 << " " << spec.heightPoints / 2 << " translate " << spec.skewDegrees << " rotate "
           << -spec.widthPoints / 2 << " " << -spec.heightPoints / 2 << " translate\n";
    }
    // The @ marks the lines that carry a position, so the parser can tell them from other output.
    ps << "/Times-Roman findfont " << spec.fontSize << " scalefont setfont\n"
       << "/space ( ) stringwidth pop def\n"
       // word x y: shows the word at (x, y) and prints "word x y width"
       << "/w { /yy exch def /xx exch def /ww exch def xx yy moveto ww show (@) print ww print ( ) print "
          "xx =only ( ) print yy =only ( ) print ww stringwidth pop =only (\\n) print } def\n";
    const int columns = std::max(spec.columns, 1);
    // Rounds up, so five lines in two columns fall as three and two.
    const std::size_t perColumn = (spec.lines.size() + columns - 1) / columns;
    ps << "/left 18 def\n";
    for (int column = 0; column < columns; ++column) {
        // With the default sizes the first baseline is 144 - 18 - 12 = 114, and the next is 19.2
        // lower.
        double y = spec.heightPoints - 18 - spec.fontSize;
        ps << "/widest 0 def\n";
        for (std::size_t l = column * perColumn; l < std::min(spec.lines.size(), (column + 1) * perColumn); ++l) {
            std::istringstream words(spec.lines[l]);
            std::string word;
            ps << "/x left def\n";
            while (words >> word) {
                // The pen position x lives in the PostScript program, which adds the word's own
                // width and one space.
                ps << PsString(word) << " x " << y << " w /x x " << PsString(word) << " stringwidth pop add space add def\n";
            }
            // This width still includes the space after the last word, which the step to the next
            // column takes off again.
            ps << "x left sub widest gt { /widest x left sub def } if\n";
            y -= spec.fontSize * 1.6;
        }
        ps << "/left left widest add " << spec.columnGap * spec.fontSize << " add space sub def\n";
    }
    ps << "showpage\n";
    const std::string program = dir.File("page.ps");
    WriteFile(program, ps.str());
    std::string output;
    // Gives 300 for equal resolutions and 204x98 when the vertical one differs.
    const std::string resolution =
        std::to_string(spec.dpi) + (spec.yDpi > 0 && spec.yDpi != spec.dpi ? "x" + std::to_string(spec.yDpi) : "");
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=" + spec.device + " -r" + resolution +
                                " -dJPEGQ=85 -sOutputFile=" + ShellQuote(path) + " " + ShellQuote(program);
    if (RunCommand(command, &output) != 0) throw std::runtime_error("gs failed: " + output);
    const double turn = spec.skewDegrees * 3.14159265358979323846 / 180;
    std::vector<PrintedWord> printed;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find('@');
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 1));
        PrintedWord word;
        double baselineUp = 0;
        // Splitting on blanks is enough here because words were cut at whitespace before printing.
        // The position is the one before skew and turn.
        fields >> word.text >> word.x >> baselineUp >> word.width;
        word.baseline = spec.heightPoints - baselineUp;
        word.size = spec.fontSize;
        // The centre as PostScript set it (y up), turned as the page was.
        double x = word.x + word.width / 2 - spec.widthPoints / 2, y = baselineUp + spec.fontSize / 3 - spec.heightPoints / 2;
        // Rotates about the page centre, with y still pointing up, as the program did.
        const double sx = x * std::cos(turn) - y * std::sin(turn), sy = x * std::sin(turn) + y * std::cos(turn);
        x = sx + spec.widthPoints / 2;
        y = sy + spec.heightPoints / 2;
        if (spec.turn == 180) x = spec.widthPoints - x, y = spec.heightPoints - y;
        // Repeats the quarter turns of the program: 90 gives (heightPoints - y, x), 270 gives (y,
        // widthPoints - x).
        const double px = spec.turn == 90 ? spec.heightPoints - y : spec.turn == 270 ? y : x;
        const double py = spec.turn == 90 ? x : spec.turn == 270 ? spec.widthPoints - x : y;
        word.centreX = px;
        // Flips to a distance from the top, using the rendered page's height, which for a quarter
        // turn is widthPoints.
        word.centreY = pageHeight - py;
        printed.push_back(word);
    }
    return printed;
}

std::vector<std::string> ExtractedWords(const std::string& pdf) {
    std::string text;
    // RunCommand joins stderr to the output, so messages are dropped here lest they be counted as
    // words.
    RunCommand("pdftotext " + ShellQuote(pdf) + " - 2>/dev/null", &text);
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

std::vector<ExtractedWord> ExtractedBoxes(const std::string& pdf, int page, double* mediaBox) {
    std::string html;
    RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + ShellQuote(pdf) +
                   " - 2>/dev/null",
               &html);
    static const std::regex wordRe(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::smatch size;
    // The caller's array needs room for two doubles, and stays untouched if no page size is found.
    if (mediaBox && std::regex_search(html, size, std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""))) {
        mediaBox[0] = std::stod(size[1]);
        mediaBox[1] = std::stod(size[2]);
    }
    std::vector<ExtractedWord> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), wordRe); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({Unescape(m[5]), std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return words;
}

// A word of punctuation alone becomes empty. The casts matter because the character functions are
// undefined for negative char values.
std::string Normalised(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace quorvel::test
