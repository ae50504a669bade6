// GIF pages, from files written with libgif's own encoder: a still GIF keeps its palette and
// indices; every frame of an animation is a page composed as a viewer shows it (positions, local
// colour tables, interlacing, transparency over what is below, each disposal method); frames that
// need more than one palette become RGB; damaged files give a reason and nothing in the PDF.
#include <gif_lib.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/FramePageCount.h"
#include "support/ConvertSupport.h"
#include "support/GifFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

struct PageReporter : RecordingReporter {
    void PageSkipped(const std::string& path, int page, const std::string& reason) override {
        pages.push_back(path + " page " + std::to_string(page + 1) + ": " + reason);
    }
    std::vector<std::string> pages;
};

// Rows of digits as palette indices.
std::vector<std::uint8_t> Indices(const std::vector<std::string>& rows) {
    std::vector<std::uint8_t> out;
    for (const std::string& row : rows) {
        for (char c : row) out.push_back(static_cast<std::uint8_t>(c - '0'));
    }
    return out;
}

// A page's pixels as letters: W white, K black, R red, G green, B blue, Y yellow; ? otherwise.
std::vector<std::string> Letters(const RgbImage& image) {
    static const std::map<std::uint32_t, char> names = {{0xFFFFFF, 'W'}, {0x000000, 'K'}, {0xFF0000, 'R'},
                                                        {0x00FF00, 'G'}, {0x0000FF, 'B'}, {0xFFFF00, 'Y'}};
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t rgb = std::uint32_t{image.R(x, y)} << 16 | std::uint32_t{image.G(x, y)} << 8 | image.B(x, y);
            const auto name = names.find(rgb);
            row += name == names.end() ? '?' : name->second;
        }
        rows.push_back(row);
    }
    return rows;
}

const GifColorType kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0};

TEST(GifSource, AStillGifKeepsItsPaletteAndIndices) {
    TempDir dir;
    const std::vector<std::string> rows = {"0123012", "1230123", "2301230", "3012301", "0000111"};
    WriteGif(dir.File("still.gif"), 7, 5, {kRed, kGreen, kBlue, kYellow}, {GifFrame{0, 0, 7, 5, Indices(rows), {}}});
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("still.gif")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];

    const std::vector<int> images = pdf.ObjectsContaining("/Indexed /DeviceRGB 255");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(pdf.Object(images[0]).find("/Mask"), std::string::npos);
    const std::vector<std::uint8_t> indices = Indices(rows);
    EXPECT_EQ(Inflate(pdf.Stream(images[0])), std::string(indices.begin(), indices.end()));
    EXPECT_EQ(Inflate(pdf.Stream(1)).substr(0, 12), std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\0", 12));
    EXPECT_EQ(Letters(RenderPagePixels(dir.File("out.pdf"))),
              (std::vector<std::string>{"RGBYRGB", "GBYRGBY", "BYRGBYR", "YRGBYRG", "RRRRGGG"}));
}

TEST(GifSource, EveryFrameIsAPageComposedAsAViewerShowsIt) {
    // Frame 1 is kept, its transparent black shows white; frame 2 (interlaced, its own colours)
    // is restored to what it covered; frame 3's transparent pixels show frame 1 through it, and
    // frame 3 is then cleared to transparent before frame 4 is drawn.
    std::vector<GifFrame> frames(4);
    frames[0] = {0, 0, 8, 8,
                 Indices({"11111111", "12222221", "12000021", "12033021", "12033021", "12000021", "12222221", "11111111"}),
                 {}, DISPOSE_DO_NOT, 0};
    frames[1] = {2, 2, 4, 4, Indices({"0101", "1010", "0101", "1010"}), {kGreen, kYellow}, DISPOSE_PREVIOUS};
    frames[1].interlaced = true;
    frames[2] = {5, 5, 3, 3, Indices({"212", "121", "212"}), {}, DISPOSE_BACKGROUND, 1};
    frames[3] = {0, 0, 2, 2, Indices({"33", "33"}), {}};
    TempDir dir;
    WriteGif(dir.File("anim.gif"), 8, 8, {kBlack, kWhite, kRed, kBlue}, frames);
    PageReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("anim.gif")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    EXPECT_TRUE(reporter.pages.empty());
    ASSERT_EQ(PdfPageCount(dir.File("out.pdf")), 4);
    EXPECT_EQ(FramePageCount(dir.File("anim.gif")), 4u);
    // Transparency is a colour key on the frame's transparent index, and every page is indexed.
    EXPECT_EQ(pdf.ObjectsContaining("/Indexed /DeviceRGB 255").size(), 4u);
    EXPECT_FALSE(pdf.ObjectsContaining("/Mask [0 0]").empty());

    const std::vector<std::string> expected[4] = {
        {"WWWWWWWW", "WRRRRRRW", "WRWWWWRW", "WRWBBWRW", "WRWBBWRW", "WRWWWWRW", "WRRRRRRW", "WWWWWWWW"},
        {"WWWWWWWW", "WRRRRRRW", "WRGYGYRW", "WRYGYGRW", "WRGYGYRW", "WRYGYGRW", "WRRRRRRW", "WWWWWWWW"},
        {"WWWWWWWW", "WRRRRRRW", "WRWWWWRW", "WRWBBWRW", "WRWBBWRW", "WRWWWRRR", "WRRRRRRW", "WWWWWRWR"},
        {"BBWWWWWW", "BBRRRRRW", "WRWWWWRW", "WRWBBWRW", "WRWBBWRW", "WRWWWWWW", "WRRRRWWW", "WWWWWWWW"},
    };
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Letters(RenderPagePixels(dir.File("out.pdf"), page)), expected[page - 1]);
    }
}

TEST(GifSource, FramesOverMoreThan256ColoursBecomeRgb) {
    // Two frames side by side, each with 256 colours of its own.
    auto ramp = [](int salt) {
        GifColours colours;
        for (int i = 0; i < 256; ++i) {
            colours.push_back(GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(salt),
                                           static_cast<GifByteType>(255 - i)});
        }
        return colours;
    };
    GifFrame left{0, 0, 16, 16, {}, {}};
    for (int i = 0; i < 256; ++i) left.indices.push_back(static_cast<std::uint8_t>(i));
    GifFrame right = left;
    right.left = 16;
    right.local = ramp(200);
    TempDir dir;
    WriteGif(dir.File("many.gif"), 32, 16, ramp(40), {left, right});
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("many.gif")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    // Page 1 holds 256 colours and transparent pixels (257 entries), page 2 512 colours.
    EXPECT_TRUE(pdf.ObjectsContaining("/Indexed").empty());
    EXPECT_EQ(pdf.ObjectsContaining("/ColorSpace /DeviceRGB /Filter /FlateDecode").size(), 2u);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const RgbImage image = RenderPagePixels(dir.File("out.pdf"), page);
        ASSERT_EQ(image.width, 32);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int i = y * 16 + x % 16;
                const bool drawn = x < 16 || page == 2;
                ASSERT_EQ(image.R(x, y), drawn ? i : 255) << x << "," << y;
                ASSERT_EQ(image.G(x, y), drawn ? (x < 16 ? 40 : 200) : 255) << x << "," << y;
                ASSERT_EQ(image.B(x, y), drawn ? 255 - i : 255) << x << "," << y;
            }
        }
    }
}

TEST(GifSource, FramesPastTheScreenAreCutAtItsEdges) {
    // A 4 x 4 screen (the file written with a larger one, then given this size): frame 2 reaches
    // 2 pixels past the right and bottom edges, frame 3 lies wholly outside. Pages are the
    // screen's size and show what lies on it, as browsers do.
    std::vector<GifFrame> frames(3);
    frames[0] = {0, 0, 4, 4, Indices({"1111", "1221", "1221", "1111"}), {}, DISPOSE_DO_NOT};
    frames[1] = {2, 2, 4, 4, Indices({"3333", "3003", "3003", "3333"}), {}, DISPOSE_BACKGROUND, 0};
    frames[2] = {5, 5, 1, 1, Indices({"3"}), {}};
    TempDir dir;
    WriteGif(dir.File("anim.gif"), 6, 6, {kBlack, kWhite, kRed, kBlue}, frames);
    std::string bytes = ReadFile(dir.File("anim.gif"));
    bytes[6] = bytes[8] = 4;
    WriteFile(dir.File("anim.gif"), bytes);
    PageReporter reporter;
    Convert(dir, {dir.File("anim.gif")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    ASSERT_EQ(PdfPageCount(dir.File("out.pdf")), 3);
    const std::vector<std::string> expected[3] = {
        {"WWWW", "WRRW", "WRRW", "WWWW"},
        {"WWWW", "WRRW", "WRBB", "WWBW"},
        {"WWWW", "WRRW", "WRWW", "WWWW"},  // frame 2's area cleared
    };
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Letters(RenderPagePixels(dir.File("out.pdf"), page)), expected[page - 1]);
    }
}

TEST(GifSource, FramesWithoutAnyColourTableUseTheDefaultTable) {
    // Neither a global nor a local table: browsers draw such frames with a default table, entry 0
    // black, 1 white, the others grays.
    TempDir dir;
    std::vector<std::uint8_t> indices = Indices({"0101", "1010"});
    indices[3] = 128;
    // libgif writes no frame without a table: the file is written with a global table of 256
    // entries, then the table is taken out and its flag cleared.
    WriteGif(dir.File("bare.gif"), 4, 2, GifColours(256, kRed), {GifFrame{0, 0, 4, 2, indices, {}}});
    std::string bytes = ReadFile(dir.File("bare.gif"));
    ASSERT_EQ(static_cast<unsigned char>(bytes[10]) & 0x87, 0x87);
    bytes = bytes.substr(0, 13) + bytes.substr(13 + 768);
    bytes[10] = static_cast<char>(bytes[10] & 0x7F);
    WriteFile(dir.File("bare.gif"), bytes);
    RecordingReporter reporter;
    Convert(dir, {dir.File("bare.gif")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
    EXPECT_EQ(Letters(page), (std::vector<std::string>{"KWK?", "WKWK"}));
    EXPECT_EQ(page.R(3, 0), 128);
    EXPECT_EQ(page.B(3, 0), 128);
}

TEST(GifSource, DamagedGifsGiveAReasonAndNoPage) {
    TempDir dir;
    WriteGif(dir.File("good.gif"), 3, 2, {kRed, kBlue}, {GifFrame{0, 0, 3, 2, Indices({"010", "101"}), {}}});
    const std::string good = ReadFile(dir.File("good.gif"));
    // Screen 2 x 2, two global colours, one 2 x 2 frame whose code is not LZW.
    const std::string badCode("GIF89a\x02\x00\x02\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF"
                              ",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\xFF\xFF\xFF\x00;",
                              36);
    std::string huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';  // a screen of 65535 x 65535
    std::string wideCode = good;  // browsers read LZW minimum code sizes up to 11, libgif only up to 8
    wideCode[good.find(',') + 10] = 10;
    const struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text.gif", "hello, world", "not a GIF file (wrong signature)"},
        {"header.gif", good.substr(0, 9), "not a readable GIF file (libgif: "},
        {"no-frame.gif", good.substr(0, 19) + ";", "the GIF file holds no image"},
        {"cut.gif", good.substr(0, good.size() - 4), "the image data of frame 1 are damaged"},
        {"code.gif", badCode, "the image data of frame 1 are damaged"},
        {"huge.gif", huge, "the GIF's screen of 65535 x 65535 pixels is too large for a file of"},
        {"lzw.gif", wideCode,
         "frame 1 cannot be read: its LZW minimum code size is 10, past the 8 bits GIF allows, which libgif refuses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File(c.name), c.bytes);
        PageReporter reporter;
        const std::string out = dir.File("out.pdf");
        const PdfFile pdf = Convert(dir, {dir.File(c.name), dir.File("good.gif")}, reporter);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(dir.File(c.name) + ": " + c.reason), std::string::npos) << reporter.skipped[0];
        EXPECT_TRUE(reporter.pages.empty());
        // The good page starts at object 1, as if the refused file had never been there.
        EXPECT_EQ(pdf.Object(1).substr(0, 8), "1 0 obj\r");
        EXPECT_EQ(PdfPageCount(out), 1);
    }
}

TEST(GifSource, ADamagedFrameEndsTheFileAfterThePagesBeforeIt) {
    GifFrame frame{0, 0, 4, 4, Indices({"0123", "1230", "2301", "3012"}), {}};
    TempDir dir;
    WriteGif(dir.File("three.gif"), 4, 4, {kRed, kGreen, kBlue, kWhite}, {frame, frame, frame});
    const std::string bytes = ReadFile(dir.File("three.gif"));
    WriteFile(dir.File("three.gif"), bytes.substr(0, bytes.size() - 5));  // into the third frame's data
    PageReporter reporter;
    Convert(dir, {dir.File("three.gif")}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    ASSERT_EQ(reporter.pages.size(), 1u);
    EXPECT_NE(reporter.pages[0].find("three.gif page 3: the image data of frame 3 are damaged"), std::string::npos)
        << reporter.pages[0];
    EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 2);
    EXPECT_EQ(FramePageCount(dir.File("three.gif")), 2u);
}

}  // namespace
}  // namespace quorvel::test
