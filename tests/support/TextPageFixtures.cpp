#include "support/TextPageFixtures.h"

#include <cctype>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/TestSupport.h"

namespace quorvel::test {

namespace {

std::string PsString(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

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
    const bool across = spec.turn == 90;
    ps << "%!PS\n<< /PageSize [" << (across ? spec.heightPoints : spec.widthPoints) << " "
       << (across ? spec.widthPoints : spec.heightPoints) << "] >> setpagedevice\n";
    if (spec.turn == 180) ps << spec.widthPoints << " " << spec.heightPoints << " translate 180 rotate\n";
    if (spec.turn == 90) ps << spec.heightPoints << " 0 translate 90 rotate\n";
    ps << "/Times-Roman findfont " << spec.fontSize << " scalefont setfont\n"
       << "/space ( ) stringwidth pop def\n"
       // word x y: shows the word at (x, y) and prints "word x y width"
       << "/w { /yy exch def /xx exch def /ww exch def xx yy moveto ww show (@) print ww print ( ) print "
          "xx =only ( ) print yy =only ( ) print ww stringwidth pop =only (\\n) print } def\n";
    const double left = 18;
    double y = spec.heightPoints - 18 - spec.fontSize;
    for (const std::string& line : spec.lines) {
        std::istringstream words(line);
        std::string word;
        ps << "/x " << left << " def\n";
        while (words >> word) {
            ps << PsString(word) << " x " << y << " w /x x " << PsString(word) << " stringwidth pop add space add def\n";
        }
        y -= spec.fontSize * 1.6;
    }
    ps << "showpage\n";
    const std::string program = dir.File("page.ps");
    WriteFile(program, ps.str());
    std::string output;
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=" + spec.device + " -r" +
                                std::to_string(spec.dpi) + " -dJPEGQ=85 -sOutputFile=" + ShellQuote(path) + " " +
                                ShellQuote(program);
    if (RunCommand(command, &output) != 0) throw std::runtime_error("gs failed: " + output);
    std::vector<PrintedWord> printed;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find('@');
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 1));
        PrintedWord word;
        double baselineUp = 0;
        fields >> word.text >> word.x >> baselineUp >> word.width;
        word.baseline = spec.heightPoints - baselineUp;
        word.size = spec.fontSize;
        printed.push_back(word);
    }
    return printed;
}

std::vector<std::string> ExtractedWords(const std::string& pdf) {
    std::string text;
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

std::string Normalised(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace quorvel::test
