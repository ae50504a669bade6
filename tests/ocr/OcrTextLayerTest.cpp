// The text layer of pages as scans come: askew, lying on their side, at fax resolution, in two
// columns. Each page of known words is read by Tesseract through the command line and checked as
// users meet it: every extractor people use (pdftotext, its raw mode, mutool) finds the printed
// words whole, none glued to the next and none broken into pieces, in their order; and each word
// pdftotext places lies on the printed word, at about the printed size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"

namespace quorvel {
namespace {

using test::ShellQuote;

std::vector<std::string> Tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    std::string word;
    while (in >> word) {
        const std::string n = test::Normalised(word);
        if (!n.empty()) tokens.push_back(n);
    }
    return tokens;
}

std::size_t CommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
    for (const std::string& x : a) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = x == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    return previous.back();
}

struct Extractor {
    const char* name;
    const char* command;  // the PDF's name follows
    bool keepsOrder;      // whether this case's words come out in their order
};

struct Case {
    const char* name;
    test::TextPageSpec spec;
    bool defaultModeKeepsOrder = true;  // pdftotext's own layout analysis
};

test::TextPageSpec Spec(const char* device, std::vector<std::string> lines) {
    test::TextPageSpec spec;
    spec.device = device;
    spec.lines = std::move(lines);
    return spec;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        // Less than a degree: a line drifts less than half its height and is kept on one baseline.
        Case c{"SlightlyAskew", Spec("pnggray", test::SampleLines())};
        c.spec.skewDegrees = 0.8;
        cases.push_back(c);
    }
    {
        // Three degrees: each word on its own part of the sloping baseline. pdftotext's own layout
        // then breaks the rising lines into pieces it orders top first; the words stay whole.
        Case c{"Askew", Spec("pnggray", test::SampleLines())};
        c.spec.skewDegrees = 3;
        c.spec.heightPoints = 160;
        c.defaultModeKeepsOrder = false;
        cases.push_back(c);
    }
    {
        // Lines that run down the page, read as they lie (no turning upright).
        Case c{"Sideways", Spec("pnggray", test::SampleLines())};
        c.spec.turn = 270;
        cases.push_back(c);
    }
    {
        // A fax: pixels twice as wide as they are tall, bilevel, Group 4.
        Case c{"Fax", Spec("tiffg4", test::SampleLines())};
        c.spec.dpi = 204;
        c.spec.yDpi = 98;
        c.spec.fontSize = 16;
        c.spec.heightPoints = 200;
        c.spec.widthPoints = 440;
        cases.push_back(c);
    }
    {
        // Two columns of eight lines each, read column by column. pdftotext's own layout takes
        // lines of the two columns on one baseline in turn (as it does with Tesseract's own PDF),
        // but never joins them into one line.
        std::vector<std::string> lines = test::SampleLines();
        for (const char* more : {"Every good boy deserves fudge and jam", "Bright vixens jump over dozy fowl quickly",
                                 "Five boxing wizards jump very quickly", "Jackdaws love my big sphinx of quartz",
                                 "Waltz nymph for quick jigs vex bud", "Glib jocks quiz nymph to vex dwarf",
                                 "Quick zephyrs blow vexing daft Jim", "Two driven jocks help fax my big quiz",
                                 "Crazy Fredrick bought many very exquisite opal jewels",
                                 "We promptly judged antique ivory buckles for the prize",
                                 "A mad boxer shot a quick gloved jab to the jaw",
                                 "My faxed joke won a pager in the cable TV quiz show"}) {
            lines.push_back(more);
        }
        Case c{"TwoColumns", Spec("pnggray", lines)};
        c.spec.columns = 2;
        c.spec.columnGap = 2;
        c.spec.heightPoints = 250;
        c.defaultModeKeepsOrder = false;
        c.spec.fontSize = 10;
        c.spec.widthPoints = 460;
        cases.push_back(c);
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OcrTextLayer : public ::testing::TestWithParam<Case> {};

TEST_P(OcrTextLayer, WordsExtractWholeInOrderAndLieOnThePrint) {
    const Case& c = GetParam();
    test::TempDir dir;
    const std::string image = dir.File(std::string("page.") + (c.spec.device == "tiffg4" ? "tif" : "png"));
    const std::vector<test::PrintedWord> printed = test::RenderTextPage(c.spec, image);
    const std::string pdf = dir.File("out.pdf");
    std::string output;
    const std::string sidecar = dir.File("read.txt");
    ASSERT_EQ(test::RunCommand(ShellQuote(QUORVEL_CLI_PATH) + " -q --ocr --sidecar " + ShellQuote(sidecar) + " -o " +
                                   ShellQuote(pdf) + " " + ShellQuote(image),
                               &output),
              0)
        << output;
    std::string check;
    ASSERT_TRUE(test::QpdfCheck(pdf, &check)) << check;

    std::vector<std::string> words;
    for (const test::PrintedWord& word : printed) words.push_back(test::Normalised(word.text));
    const std::set<std::string> vocabulary(words.begin(), words.end());
    std::set<std::string> glued;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) glued.insert(words[i] + words[i + 1]);
    // The printed lines, to tell a line an extractor made of one printed line from one it joined
    // from two (neighbouring columns).
    std::vector<std::vector<std::string>> printedLines;
    for (const std::string& line : c.spec.lines) printedLines.push_back(Tokens(line));
    // The words in the order Tesseract read them: the text layer's order.
    const std::vector<std::string> read = Tokens(test::ReadFile(sidecar));

    const Extractor extractors[] = {{"pdftotext", "pdftotext", c.defaultModeKeepsOrder},
                                    {"pdftotext -raw", "pdftotext -raw", true},
                                    {"mutool", "mutool draw -q -F txt -o", true}};
    for (const Extractor& extractor : extractors) {
        SCOPED_TRACE(extractor.name);
        const std::string out = dir.File("extracted.txt");
        std::string said;
        ASSERT_EQ(test::RunCommand(extractor.command + std::string(" ") +
                                       (extractor.command[0] == 'p' ? ShellQuote(pdf) + " " + ShellQuote(out)
                                                                    : ShellQuote(out) + " " + ShellQuote(pdf)),
                                   &said),
                  0)
            << said;
        const std::string text = test::ReadFile(out);
        const std::vector<std::string> tokens = Tokens(text);
        for (const std::string& token : tokens) {
            EXPECT_FALSE(glued.count(token)) << "glued: " << token << "\n" << text;
            if (vocabulary.count(token)) continue;
            const bool piece = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                return w.size() > token.size() && (w.find(token) != std::string::npos ||
                                                   std::string(w.rbegin(), w.rend()).find(token) != std::string::npos);
            });
            EXPECT_FALSE(piece) << "piece of a word: " << token << "\n" << text;
        }
        // Each line extracted holds words of one printed line, side by side.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> run = Tokens(line);
            if (run.size() < 2) continue;
            const bool withinOne = std::any_of(printedLines.begin(), printedLines.end(), [&](const auto& printedLine) {
                return std::search(printedLine.begin(), printedLine.end(), run.begin(), run.end()) != printedLine.end();
            });
            EXPECT_TRUE(withinOne) << "a line joined from printed lines: " << line;
        }
        // Tesseract may misread a word of these small pages; nearly all are read and found, and
        // in the order it read them.
        std::multiset<std::string> found(tokens.begin(), tokens.end());
        std::size_t hits = 0;
        for (const std::string& w : words) {
            if (auto it = found.find(w); it != found.end()) found.erase(it), ++hits;
        }
        EXPECT_GE(hits + 2, words.size()) << text;
        if (extractor.keepsOrder) EXPECT_EQ(CommonSubsequence(read, tokens), read.size()) << text;
    }

    // Placement: each extracted word, matched to the nearest printed word of the same text that
    // is not matched yet, holds the printed word's centre and is not far taller (across its line)
    // than the print.
    double media[2] = {0, 0};
    const std::vector<test::ExtractedWord> boxes = test::ExtractedBoxes(pdf, 1, media);
    const bool across = c.spec.turn == 90 || c.spec.turn == 270;
    const double sx = media[0] / (across ? c.spec.heightPoints : c.spec.widthPoints);
    const double sy = media[1] / (across ? c.spec.widthPoints : c.spec.heightPoints);
    std::vector<bool> matched(printed.size(), false);
    std::size_t placed = 0;
    for (const test::ExtractedWord& box : boxes) {
        const double x = (box.xMin + box.xMax) / 2 / sx, y = (box.yMin + box.yMax) / 2 / sy;
        std::size_t nearest = printed.size();
        for (std::size_t i = 0; i < printed.size(); ++i) {
            if (matched[i] || test::Normalised(printed[i].text) != test::Normalised(box.text)) continue;
            const auto distance = [&](std::size_t k) { return std::hypot(printed[k].centreX - x, printed[k].centreY - y); };
            if (nearest == printed.size() || distance(i) < distance(nearest)) nearest = i;
        }
        if (nearest == printed.size()) continue;
        matched[nearest] = true;
        ++placed;
        const test::PrintedWord& word = printed[nearest];
        const double slack = 1;
        EXPECT_TRUE(word.centreX * sx > box.xMin - slack && word.centreX * sx < box.xMax + slack &&
                    word.centreY * sy > box.yMin - slack && word.centreY * sy < box.yMax + slack)
            << word.text << " printed at " << word.centreX * sx << "," << word.centreY * sy << ", box " << box.xMin << ","
            << box.yMin << " - " << box.xMax << "," << box.yMax;
        const double thickness = across ? (box.xMax - box.xMin) / sx : (box.yMax - box.yMin) / sy;
        EXPECT_LT(thickness, 1.6 * word.size) << word.text;
    }
    EXPECT_GE(placed + 2, printed.size());
}

INSTANTIATE_TEST_SUITE_P(Scans, OcrTextLayer, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
