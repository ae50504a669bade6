// The text layer without an OCR engine: words given at known places of a picture whose pixels
// mark those places, written through every layout and orientation a page can have. What a viewer
// shows is checked by rendering: the centre of each word pdftotext extracts must fall on its dark
// mark, and copying must give the characters the words were given.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <sstream>
#include <memory>

#include "pdf/GlyphlessFont.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"

namespace quorvel {
namespace {

using test::RgbImage;

// The words as the reading raster has them (x0, baseline, x1, size in raster pixels).
struct Word {
    const char* text;
    double x0, y, x1, size;
};
const Word kWords[] = {
    {"Alpha", 20, 40, 110, 24},     {"\xEF\xAC\x81nd", 130, 40, 200, 24},  // "ﬁnd": copied as "find"
    {"\xC3\x9C" "ber", 20, 100, 100, 24}, {"\xE6\x97\xA5\xE6\x9C\xAC", 130, 100, 200, 24},  // "Über", "日本"
};
constexpr int kRasterWidth = 240;
constexpr int kRasterHeight = 130;

RgbImage WhiteImage(int w, int h) {
    RgbImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h * 3, 255);
    return image;
}

// The reading raster: a dark box over each word, from a little above the baseline to below it.
RgbImage ReadingRaster() {
    RgbImage image = WhiteImage(kRasterWidth, kRasterHeight);
    for (const Word& word : kWords) {
        for (int y = static_cast<int>(word.y - 0.8 * word.size); y < word.y + 0.3 * word.size; ++y) {
            for (int x = static_cast<int>(word.x0); x < word.x1; ++x) {
                for (int c = 0; c < 3; ++c) image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] = 0;
            }
        }
    }
    return image;
}

PageText Words(int turn) {
    PageText text;
    text.width = kRasterWidth;
    text.height = kRasterHeight;
    text.turn = turn;
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        const Word& w = kWords[i];
        if (i % 2 == 0) text.lines.push_back(TextLine{w.x0, w.y, w.x1, w.y, {}, false});
        text.lines.back().words.push_back(TextWord{w.text, w.x0, w.y - 0.8 * w.size, w.x1, w.y + 0.3 * w.size});
        text.lines.back().x1 = w.x1;
    }
    text.lines.back().paragraphEnd = true;
    return text;
}

// The orientation that undoes orientation `o`.
int Inverse(int o) { return o == 6 ? 8 : o == 8 ? 6 : o; }

struct Case {
    const char* name;
    int orientation;  // EXIF orientation of the JPEG
    int turn;         // how the words' raster lies against the upright picture
    PageLayout layout;
};

PageLayout A4(PageFit fit, PageMargins margins) {
    PageLayout layout;
    layout.pageWidth = 595.2756;
    layout.pageHeight = 841.8898;
    layout.fit = fit;
    layout.margins = margins;
    return layout;
}

PageLayout Letter(PageFit fit, PageOrientation orientation) {
    PageLayout layout;
    layout.pageWidth = 612;
    layout.pageHeight = 792;
    layout.fit = fit;
    layout.orientation = orientation;
    return layout;
}

PageLayout Sized(double width, double height, PageFit fit) {
    PageLayout layout;
    layout.pageWidth = width;
    layout.pageHeight = height;
    layout.fit = fit;
    return layout;
}

class TextLayerTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextLayerTest, EveryWordLiesOnItsMarkAndCopiesAsGiven) {
    const Case& c = GetParam();
    test::TempDir dir;
    // The upright picture is the raster turned back; the stored one is the upright one as the
    // EXIF orientation will show it.
    const int back = c.turn == 90 ? 8 : c.turn == 180 ? 3 : c.turn == 270 ? 6 : 1;
    const RgbImage upright = test::Oriented(ReadingRaster(), back);
    const RgbImage stored = test::Oriented(upright, Inverse(c.orientation));
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(PdfPage::EncodeJpeg(stored.pixels.data(), static_cast<std::size_t>(stored.width) * 3, stored.width,
                                    stored.height, 95, jpeg));
    const std::string input = dir.File("page.jpg");
    test::WriteFile(input, test::WithExifSegment(std::string(jpeg.begin(), jpeg.end()), test::ExifBlock(c.orientation)));

    const std::string pdf = dir.File("out.pdf");
    NullReporter reporter;
    {
        PdfDocument document(pdf, true, reporter, SilentTrace());
        document.pageLayout = c.layout;
        auto words = std::make_shared<PageText>(Words(c.turn));
        int calls = 0;
        document.readText = [&](const std::string&, std::size_t, int) {
            ++calls;
            return PageReading{words, {}};
        };
        ASSERT_TRUE(document.AddImageFile(input));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(document.HasTextLayer());
        ASSERT_TRUE(document.Finish());
    }
    std::string check;
    ASSERT_TRUE(test::QpdfCheck(pdf, &check)) << check;

    const std::vector<std::string> given{"Alpha", "find", "\xC3\x9C" "ber", "\xE6\x97\xA5\xE6\x9C\xAC"};
    EXPECT_EQ(test::ExtractedWords(pdf), given);
    // MuPDF's extractor too: it drops characters whose glyph has no bounds.
    ASSERT_EQ(test::RunCommand("mutool draw -q -F txt -o " + test::ShellQuote(dir.File("mutool.txt")) + " " +
                               test::ShellQuote(pdf) + " 2>/dev/null"),
              0);
    std::istringstream mutool(test::ReadFile(dir.File("mutool.txt")));
    EXPECT_EQ(std::vector<std::string>(std::istream_iterator<std::string>(mutool), std::istream_iterator<std::string>()), given);
    const RgbImage shown = test::RenderPage(pdf, 1, 72);
    const std::vector<test::ExtractedWord> boxes = test::ExtractedBoxes(pdf);
    ASSERT_EQ(boxes.size(), 4u);
    for (const test::ExtractedWord& word : boxes) {
        const int x = static_cast<int>((word.xMin + word.xMax) / 2), y = static_cast<int>((word.yMin + word.yMax) / 2);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < shown.width && y < shown.height) << word.text;
        EXPECT_LT(shown.R(x, y), 100) << word.text << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TextLayerTest,
    ::testing::Values(Case{"ImageSize", 1, 0, PageLayout{}},
                      Case{"A4MarginsInto", 1, 0, A4(PageFit::Into, {36, 36, 36, 36})},
                      Case{"ExifQuarterTurn", 6, 0, PageLayout{}},
                      Case{"ExifMirrored", 2, 0, A4(PageFit::Into, {20, 10, 20, 10})},
                      Case{"ExifTransverseFilledAndCut", 7, 0, Sized(500, 260, PageFit::Fill)},
                      Case{"ExifQuarterOnLetterLandscape", 8, 0, Letter(PageFit::Into, PageOrientation::Landscape)},
                      Case{"ReadTurnedHalf", 1, 180, PageLayout{}},
                      Case{"ReadTurnedQuarterOnExifQuarter", 8, 90, A4(PageFit::Exact, {})}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A page with no words gets no text object, no font and no font resource.
TEST(TextLayer, PageWithoutWordsHasNoFont) {
    test::TempDir dir;
    const RgbImage white = WhiteImage(40, 20);
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(PdfPage::EncodeJpeg(white.pixels.data(), 120, 40, 20, 90, jpeg));
    const std::string input = dir.File("blank.jpg");
    test::WriteFile(input, std::string(jpeg.begin(), jpeg.end()));
    const std::string pdf = dir.File("out.pdf");
    NullReporter reporter;
    {
        PdfDocument document(pdf, true, reporter, SilentTrace());
        document.readText = [](const std::string&, std::size_t, int) { return PageReading{}; };
        ASSERT_TRUE(document.AddImageFile(input));
        EXPECT_FALSE(document.HasTextLayer());
        ASSERT_TRUE(document.Finish());
    }
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const test::PdfFile file = test::PdfFile::Load(pdf);
    EXPECT_TRUE(file.ObjectsContaining("/FontDescriptor").empty());
    EXPECT_TRUE(file.ObjectsContaining("/Font<<").empty());
    EXPECT_TRUE(test::ExtractedWords(pdf).empty());
}

// The font as the archival mode needs it: widths that are the font program's advance widths, a
// map for every code, and a font program that is a TrueType file whose tables sum as they say.
TEST(TextLayer, GlyphlessFontIsConsistent) {
    GlyphlessFont font;
    EXPECT_EQ(font.CodeOf(U'A'), 1);
    EXPECT_EQ(font.CodeOf(U'\x65E5'), 2);
    EXPECT_EQ(font.CodeOf(U'A'), 1);
    EXPECT_EQ(font.CodeOf(U'\x1F600'), 3);
    EXPECT_EQ(font.CodeOf(U'\xFB01'), 4);
    const std::string cmap = font.ToUnicodeCMap();
    EXPECT_NE(cmap.find("4 beginbfchar"), std::string::npos) << cmap;
    for (const char* entry : {"<0001> <0041>", "<0002> <65E5>", "<0003> <D83DDE00>", "<0004> <00660069>"}) {
        EXPECT_NE(cmap.find(entry), std::string::npos) << entry;
    }

    const std::vector<std::uint8_t> program = GlyphlessFont::FontProgram();
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(program[at] << 8 | program[at + 1]); };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2); };
    ASSERT_GE(program.size(), 12u);
    EXPECT_EQ(u32(0), 0x00010000u);
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < program.size(); i += 4) total += u32(i);
    EXPECT_EQ(total, 0xB1B0AFBAu);  // the whole file, head's adjustment included
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> tables;
    for (unsigned t = 0; t < u16(4); ++t) {
        const std::size_t entry = 12 + 16 * t;
        tables[std::string(program.begin() + entry, program.begin() + entry + 4)] = {u32(entry + 8), u32(entry + 12)};
    }
    for (const char* tag : {"head", "hhea", "hmtx", "loca", "glyf", "maxp", "cmap", "name", "post", "OS/2"}) {
        EXPECT_EQ(tables.count(tag), 1u) << tag;
    }
    const std::uint32_t hmtx = tables["hmtx"].first;
    const unsigned glyphs = u16(tables["maxp"].first + 4);
    EXPECT_EQ(glyphs, 2u);
    for (unsigned g = 0; g < glyphs; ++g) EXPECT_EQ(u16(hmtx + 4 * g), static_cast<unsigned>(GlyphlessFont::kAdvance));
    EXPECT_EQ(u16(tables["head"].first + 18), 1000u);  // units per em, so /W 500 is the advance
    EXPECT_EQ(u16(tables["OS/2"].first + 8), 0u);      // fsType: embedding allowed
}

}  // namespace
}  // namespace quorvel
