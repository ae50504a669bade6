// The symbol coder, checked against the independent decoder jbig2dec: every page must come back
// bit for bit from its own stream and the document's globals, whichever way it was coded.
#include <gtest/gtest.h>

#include <functional>

#include "jbig2/Bitmap.h"
#include "sources/jbig2/Jbig2SymbolCoder.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

Jbig2PageSymbols Analyse(const Bitmap& b) {
    return AnalyseJbig2Page([&b](std::uint32_t y) { return b.bits.data() + b.stride * y; }, b.width, b.height,
                            11811, 11811);
}

void ExpectDecodes(const Bitmap& picture, const Jbig2SymbolDictionary::Page& page,
                   const std::vector<std::uint8_t>& globals) {
    TempDir dir;
    std::string log;
    const Bitmap decoded = DecodeWithJbig2dec(page.stream, dir, &log, page.usesGlobals ? globals : std::vector<std::uint8_t>{});
    ASSERT_EQ(decoded.width, picture.width) << log;
    ASSERT_EQ(decoded.height, picture.height) << log;
    EXPECT_TRUE(decoded.SamePixels(picture)) << "first difference at pixel " << decoded.FirstDifference(picture) << "\n"
                                             << log;
}

struct Page {
    const char* name;
    std::function<Bitmap()> make;
    bool bySymbol;  // symbol coding must pay on this page
};
void PrintTo(const Page& page, std::ostream* os) { *os << page.name; }

const Page kPages[] = {
    {"repeated_glyphs", [] { return RepeatedGlyphs(600, 400, 1); }, true},
    {"repeated_glyphs_odd_width", [] { return RepeatedGlyphs(333, 101, 2); }, true},
    // Glyphs of random sizes that hardly repeat: one generic region is smaller.
    {"text_like", [] { return TextLike(640, 400, 4); }, false},
    // Dense noise: no shape repeats, the page stays one generic region.
    {"noise", [] { return Noise(200, 120, 3, 40); }, false},
    {"white", [] { return WhiteBitmap(64, 48); }, false},
    {"black", [] { return BlackBitmap(300, 300); }, false},  // one component larger than any symbol
    {"one_glyph", [] {
         Bitmap b(50, 40);
         for (std::uint32_t y = 10; y < 30; ++y) b.Set(20, y, true);
         return b;
     }, false},
};

class Jbig2SymbolPage : public ::testing::TestWithParam<Page> {};

TEST_P(Jbig2SymbolPage, Jbig2decGivesBackEveryBit) {
    const Bitmap picture = GetParam().make();
    const Jbig2PageSymbols symbols = Analyse(picture);
    Jbig2SymbolDictionary dictionary;
    const Jbig2SymbolDictionary::Page page = dictionary.AddPage(symbols);
    EXPECT_EQ(page.usesGlobals, GetParam().bySymbol);
    EXPECT_LE(page.stream.size(), symbols.generic.size());
    if (GetParam().bySymbol) {
        EXPECT_LT(page.stream.size() + dictionary.Globals().size(), symbols.generic.size());
    }
    ExpectDecodes(picture, page, dictionary.Globals());
}

INSTANTIATE_TEST_SUITE_P(Pages, Jbig2SymbolPage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jbig2SymbolDictionary, PagesShareTheSymbolsOfEarlierPages) {
    // Three pages of one alphabet and one of another: every page decodes to its own bits with the
    // globals of the whole document, and the later pages of the first alphabet bring few symbols.
    const Bitmap pictures[] = {RepeatedGlyphs(500, 300, 1, 1), RepeatedGlyphs(500, 300, 2, 1),
                               RepeatedGlyphs(400, 200, 3, 7), RepeatedGlyphs(500, 300, 4, 1)};
    Jbig2SymbolDictionary dictionary;
    std::vector<Jbig2SymbolDictionary::Page> pages;
    std::vector<std::size_t> symbolsAfter;
    for (const Bitmap& picture : pictures) {
        pages.push_back(dictionary.AddPage(Analyse(picture)));
        symbolsAfter.push_back(dictionary.SymbolCount());
        EXPECT_TRUE(pages.back().usesGlobals);
    }
    // The second page repeats the first one's glyphs; only the odd noise speck or merged pair is new.
    EXPECT_LT(symbolsAfter[1] - symbolsAfter[0], symbolsAfter[0] / 2);
    EXPECT_GT(symbolsAfter[2] - symbolsAfter[1], std::size_t{10});  // a new alphabet
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectDecodes(pictures[i], pages[i], dictionary.Globals());
    }
}

TEST(Jbig2SymbolDictionary, WithinPagesEveryStreamStandsAlone) {
    const Bitmap pictures[] = {RepeatedGlyphs(500, 300, 1), RepeatedGlyphs(500, 300, 2)};
    Jbig2SymbolDictionary dictionary(true);
    for (const Bitmap& picture : pictures) {
        const Jbig2PageSymbols symbols = Analyse(picture);
        const Jbig2SymbolDictionary::Page page = dictionary.AddPage(symbols);
        EXPECT_FALSE(page.usesGlobals);
        EXPECT_NE(page.stream, symbols.generic);  // coded by symbol
        EXPECT_LT(page.stream.size(), symbols.generic.size());
        ExpectDecodes(picture, page, {});
    }
    EXPECT_TRUE(dictionary.Globals().empty());
}

}  // namespace
}  // namespace quorvel::test
