// Netpbm pages: every kind, plain and raw, at small and large maximum values, looks like its
// samples (bilevel in both bilevel modes); several images in one file give a page each, an image
// the encoder refuses costs only itself; damaged files give a reason and nothing in the PDF.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "sources/FramePageCount.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

struct PageReporter : RecordingReporter {
    void PageSkipped(const std::string& path, int page, const std::string& reason) override {
        pages.push_back(path + " page " + std::to_string(page + 1) + ": " + reason);
    }
    std::vector<std::string> pages;
};

using Sample = std::function<unsigned(int x, int y, int channel)>;

// A PNM file of the kind given by its signature digit (1-6). Bitmap samples are 1 for black.
std::string Pnm(int kind, int width, int height, unsigned maxValue, const Sample& sample) {
    const bool plain = kind <= 3;
    const bool bitmap = kind == 1 || kind == 4;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    std::string out = "P" + std::to_string(kind) + "\n# made by the test\n" + std::to_string(width) + " " +
                      std::to_string(height) + "\n";
    if (!bitmap) out += std::to_string(maxValue) + "\n";
    for (int y = 0; y < height; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c);
                if (plain) {
                    out += std::to_string(v) + ((x + c) % 5 == 4 ? "\n" : " ");
                } else if (bitmap) {
                    bits = static_cast<std::uint8_t>(bits | (v ? 0x80 >> (x % 8) : 0));
                    if (x % 8 == 7 || x == width - 1) {
                        out += static_cast<char>(bits);
                        bits = 0;
                    }
                } else if (maxValue > 255) {
                    out += static_cast<char>(v >> 8);
                    out += static_cast<char>(v & 0xFF);
                } else {
                    out += static_cast<char>(v);
                }
            }
        }
        if (plain) out += "\n";
    }
    return out;
}

std::uint8_t Scaled(unsigned v, unsigned maxValue) { return static_cast<std::uint8_t>((v * 255ull + maxValue / 2) / maxValue); }

bool Dark(int x, int y) { return (x / 3 + y / 2) % 3 == 0 || x == y; }

TEST(PnmSource, EachKindLooksLikeItsSamples) {
    const int w = 32, h = 32;
    const Sample bits = [](int x, int y, int) { return Dark(x, y) ? 1u : 0u; };
    // A smooth picture, which the JPEG of the colour route keeps close.
    const Sample colour = [](int x, int y, int c) {
        const unsigned rgb[3] = {unsigned(x * 255 / 31), unsigned(y * 255 / 31), unsigned(64 + (x + y) * 2)};
        return rgb[c];
    };
    struct Case {
        const char* name;
        int kind;
        unsigned maxValue;
        Sample sample;
        const char* route;
        bool lossless;
    } cases[] = {
        {"plain bitmap", 1, 1, bits, "/CCITTFaxDecode", true},
        {"raw bitmap", 4, 1, bits, "/CCITTFaxDecode", true},
        {"plain gray, maximum 15", 2, 15, [](int x, int y, int) { return unsigned(x + y) % 16; }, "/Indexed", true},
        {"plain gray, maximum 1000", 2, 1000, [](int x, int y, int) { return unsigned(x * 61 + y * 7) % 1001; }, "/Indexed", true},
        {"raw gray, 8 bits", 5, 255, [](int x, int y, int) { return unsigned(x * 16 + y) % 256; }, "/Indexed", true},
        {"raw gray, 16 bits", 5, 65535, [](int x, int y, int) { return unsigned(x * 4099 + y * 131) % 65536; }, "/Indexed", true},
        {"plain colour", 3, 255, colour, "/DCTDecode", false},
        {"raw colour, 8 bits", 6, 255, colour, "/DCTDecode", false},
        {"raw colour, 16 bits", 6, 65535, [&](int x, int y, int c) { return colour(x, y, c) * 257; }, "/DCTDecode", false},
    };
    for (const Case& c : cases) {
        const bool bitmap = c.kind == 1 || c.kind == 4;
        for (bool group4 : {true, false}) {
            if (!bitmap && !group4) continue;
            SCOPED_TRACE(std::string(c.name) + (group4 ? "" : " (JBIG2)"));
            TempDir dir;
            WriteFile(dir.File("in.pnm"), Pnm(c.kind, w, h, c.maxValue, c.sample));
            PageReporter reporter;
            const PdfFile pdf = Convert(dir, {dir.File("in.pnm")}, reporter, SilentTrace(), group4);
            ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
            EXPECT_NE(pdf.Bytes().find(group4 ? c.route : "/JBIG2Decode"), std::string::npos);

            RgbImage expected;
            expected.width = w;
            expected.height = h;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int k = 0; k < 3; ++k) {
                        const int channel = (c.kind == 3 || c.kind == 6) ? k : 0;
                        const unsigned v = c.sample(x, y, channel);
                        expected.pixels.push_back(bitmap ? (v ? 0 : 255) : Scaled(v, c.maxValue));
                    }
                }
            }
            const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
            ASSERT_EQ(page.width, w);
            ASSERT_EQ(page.height, h);
            if (c.lossless) {
                EXPECT_EQ(MaxDifference(page, expected), 0);
            } else {
                EXPECT_LT(MeanDifference(page, expected), 3.0);
                EXPECT_LT(MaxDifference(page, expected), 40);
            }
        }
    }
}

TEST(PnmSource, EveryImageOfAFileIsAPageAndARefusedOneCostsOnlyItself) {
    const Sample gray = [](int x, int y, int) { return unsigned(x * 20 + y) % 256; };
    TempDir dir;
    // Three images; the middle one is wider than a JPEG can be, so the colour route refuses it.
    const std::string three = Pnm(5, 4, 3, 255, gray) + Pnm(6, 65501, 1, 255, [](int, int, int) { return 9u; }) +
                              "\n" + Pnm(4, 9, 2, 1, [](int x, int, int) { return unsigned(x % 2); });
    WriteFile(dir.File("three.pnm"), three);
    // Two images and then something that is not one.
    WriteFile(dir.File("trailing.pgm"), Pnm(2, 2, 2, 3, [](int x, int y, int) { return unsigned(x + y); }) +
                                           Pnm(5, 5, 1, 255, gray) + "\n\nnot an image");
    PageReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("three.pnm"), dir.File("trailing.pgm")}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    ASSERT_EQ(reporter.pages.size(), 2u);
    EXPECT_NE(reporter.pages[0].find("three.pnm page 2: "), std::string::npos) << reporter.pages[0];
    EXPECT_NE(reporter.pages[1].find("trailing.pgm page 3: the data after image 2 are not an image"), std::string::npos)
        << reporter.pages[1];
    ASSERT_EQ(PdfPageCount(dir.File("out.pdf")), 4);
    // Lists count the images the files hold.
    EXPECT_EQ(FramePageCount(dir.File("three.pnm")), 3u);
    EXPECT_EQ(FramePageCount(dir.File("trailing.pgm")), 2u);
    const int widths[] = {4, 9, 2, 5};
    for (int page = 1; page <= 4; ++page) EXPECT_EQ(RenderPagePixels(dir.File("out.pdf"), page).width, widths[page - 1]);
    // The page after the refused image shows its own pixels.
    const RgbImage bilevel = RenderPagePixels(dir.File("out.pdf"), 2);
    EXPECT_EQ(bilevel.R(0, 0), 255);
    EXPECT_EQ(bilevel.R(1, 1), 0);
}

TEST(PnmSource, DamagedFilesGiveAReasonAndNoPage) {
    const struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.pnm", "", "the file is empty"},
        {"text.ppm", "hello, world", "not a PBM, PGM or PPM file"},
        {"pam.pnm", "P7\nWIDTH 1\n", "PAM images (P7) are not supported"},
        {"nowidth.pgm", "P5\n# only a comment\n", "the header ends before its width"},
        {"zero.pgm", "P5 0 4 255\n", "the image has no pixels (0 x 4)"},
        {"huge-number.pgm", "P5 99999999999 1 255\n", "the width is too large"},
        {"maxval0.pgm", "P5 1 1 0\n\x01", "the maximum value 0 is outside 1 to 65535"},
        {"maxval-big.ppm", "P6 1 1 70000\n\x01\x01\x01\x01\x01\x01", "the maximum value 70000 is outside 1 to 65535"},
        {"no-space.pgm", "P5 1 1 255x", "the header does not end with white space"},
        {"cut.ppm", "P6 4 4 255\n" + std::string(47, 'x'), "the file is too short for a 4 x 4 image"},
        {"huge.ppm", "P6\n100000 100000\n255\n" + std::string(64, 'x'), "the file is too short for a 100000 x 100000 image"},
        {"above.pgm", "P2 2 1 10\n5 11\n", "a sample of image 1 (11) is above the maximum value 10"},
        {"above16.pgm", std::string("P5 1 1 1000\n\x03\xE9", 14), "a sample of image 1 (1001) is above the maximum value 1000"},
        {"letter.pbm", "P1 2 2\n0 1 1 x\n", "image 1 holds a character other than 0 and 1"},
        {"word.pgm", "P2 2 2 9\n1 2 3 4x 5 6\n", "image 1 holds something that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File(c.name), c.bytes);
        WriteFile(dir.File("good.pgm"), "P2 1 1 255\n128\n");
        PageReporter reporter;
        const PdfFile pdf = Convert(dir, {dir.File(c.name), dir.File("good.pgm")}, reporter);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(dir.File(c.name) + ": " + c.reason), std::string::npos) << reporter.skipped[0];
        EXPECT_TRUE(reporter.pages.empty());
        // The good page starts at object 1, as if the refused file had never been there.
        EXPECT_EQ(pdf.Object(1).substr(0, 8), "1 0 obj\r");
        EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 1);
    }
}

}  // namespace
}  // namespace quorvel::test
