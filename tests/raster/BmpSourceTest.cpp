// BMP pages: each route's page looks like the BMP (exactly for Group 4 and indexed images, closely
// for JPEG), the image objects have their exact texts and order, the page is one point per pixel,
// and files that are refused leave nothing in the PDF.
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/BmpTestFiles.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

// Draws each test picture from a small function of x and y, packs it into a BMP, converts that to
// out.pdf in a temporary directory and checks the result. One group of tests renders the page and
// compares pixels; the other reads PDF objects by number and compares their text byte for byte.
// The same picture rule usually feeds both the file and the expectation, so a change to one must
// be matched in the other. A new directory and reporter for each conversion keep object numbers
// starting at 1.
std::string Put(const TempDir& dir, const std::string& name, const std::string& bytes) {
    WriteFile(dir.File(name), bytes);
    return dir.File(name);
}

// Returns the text between the brackets of the first page's box, or an empty string when no page
// has one. The newline in the search text keeps the page tree node, /Type/Pages, from matching.
std::string MediaBox(const PdfFile& pdf) {
    for (int n : pdf.ObjectsContaining("/Type/Page\n")) {
        std::smatch match;
        // The match holds iterators into this string, so the object needs a name that lives until
        // match[1] has been copied out.
        const std::string object = pdf.Object(n);
        if (std::regex_search(object, match, std::regex("/MediaBox\\[([^\\]]*)\\]"))) return match[1];
    }
    return "";
}

using Picture = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB, y from the top

// 256 colours that differ from each other in every channel pattern.
std::vector<std::uint32_t> Colours(int n) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < n; ++i) {
        // 97 and 43 are odd, so each channel takes a different value for every i below 256. Entry
        // 1, for example, is 0x612BFE. Above 256 entries, 255 - i would turn negative and spill
        // into the other channels.
        palette.push_back(static_cast<std::uint32_t>((i * 97 % 256) << 16 | (i * 43 % 256) << 8 | (255 - i)));
    }
    return palette;
}

// An irregular bilevel picture: true where the pixel is dark.
bool Dark(int x, int y) { return (x / 3 + y / 2) % 3 == 0 || x == y; }

// Widens a channel of 0..max to 0..255, rounding down: Scale(12, 31) is 3060 / 31 = 98.
std::uint8_t Scale(int value, int max) { return static_cast<std::uint8_t>(value * 255 / max); }

struct RouteCase {
    const char* name;
    BmpFile file;
    const char* route;   // what the image dictionary must name
    Picture expected;    // the page's pixels
    // True demands identical pixels; false allows the small differences JPEG makes.
    bool lossless;
};

// Lists one BMP per depth, palette order or header variant, with the filter or colour space its
// image must use. Expected pictures take y from the top even where the file stores its rows from
// the bottom.
std::vector<RouteCase> RouteCases() {
    std::vector<RouteCase> cases;
    const Picture bilevel = [](int x, int y) { return Dark(x, y) ? 0x000000u : 0xFFFFFFu; };
    // At 33 pixels the last one sits alone in a fifth byte, and the file pads the row to 8 bytes,
    // so mistakes with partial bytes or filler show up.
    cases.push_back({"1-bit (white, black), 33 wide",
                     Uncompressed(40, 1, 33, 7, {0xFFFFFF, 0x000000}, [](int x, int y) { return Dark(x, y) ? 1u : 0u; }),
                     "/CCITTFaxDecode", bilevel, true});
    // Palette and indexes are both swapped, so the page must come out the same as in the case
    // before. Code that took the bits as they are, without looking at the palette, would give a
    // negative.
    cases.push_back({"1-bit (black, white), 33 wide",
                     Uncompressed(40, 1, 33, 7, {0x000000, 0xFFFFFF}, [](int x, int y) { return Dark(x, y) ? 0u : 1u; }),
                     "/CCITTFaxDecode", bilevel, true});
    // Neither colour is black or white, yet the page is expected in pure black and white, with the
    // darker entry as black.
    cases.push_back({"1-bit (dark blue, light yellow)",
                     Uncompressed(40, 1, 20, 9, {0x101060, 0xF0F0A0}, [](int x, int y) { return Dark(x, y) ? 0u : 1u; }),
                     "/CCITTFaxDecode", bilevel, true});

    const std::vector<std::uint32_t> colours = Colours(256);
    // Table and index function are captured by copy because the returned picture is called after
    // this function has ended.
    auto paletted = [colours](const std::function<std::uint32_t(int, int)>& index) {
        return [colours, index](int x, int y) { return colours[index(x, y)]; };
    };
    // Stays within 0..15, so it fits four bits: pixel (10, 4) gives 22 % 16 = 6.
    auto nibble = [](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % 16); };
    cases.push_back({"4-bit, 16 entries", Uncompressed(40, 4, 11, 5, {colours.begin(), colours.begin() + 16}, nibble), "/Indexed",
                     paletted(nibble), true});
    auto byte = [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y * 13) % 256); };
    cases.push_back({"8-bit", Uncompressed(40, 8, 37, 9, colours, byte), "/Indexed", paletted(byte), true});
    // A negative height marks rows stored from the top. The picture expected is that of the case
    // before, as only the order in the file differs.
    cases.push_back({"8-bit top-down", Uncompressed(40, 8, 37, -9, colours, byte), "/Indexed", paletted(byte), true});
    {
        // The header size may change after packing, since Bytes() lays out the header and works
        // out the pixel offset only when it is called.
        BmpFile f = Uncompressed(40, 8, 37, 9, colours, byte);
        f.headerSize = 124;
        cases.push_back({"8-bit, 124-byte header", f, "/Indexed", paletted(byte), true});
    }
    {
        BmpFile f;
        f.width = 6;
        f.height = 4;
        f.bits = 8;
        f.compression = 1;
        f.palette = colours;
        // The length is given because the data contain zero bytes, where a plain C string would
        // end.
        f.pixelData = std::string("\x03\x05\x00\x03\x01\x02\x03\x00\x00\x00\x02\x07\x00\x02\x02\x01\x02\x09\x00\x00"
                                  "\x06\x04\x00\x01", 24);
        // Top row first, one digit per palette index: pixel (4, 1) is '9', so colour 9. Static
        // storage lets the lambda use the table without capturing it.
        static const char* const rows[] = {"444444", "000099", "770000", "555123"};
        cases.push_back({"RLE8", f, "/Indexed", paletted([](int x, int y) { return std::uint32_t(rows[y][x] - '0'); }),
                         true});
    }

    // Smooth colours, which JPEG keeps closely.
    const int w = 48;
    const int h = 32;
    // Runs from 0 at the left edge to exactly 255 at x = 47; the middle, x = 24, gives 6120 / 47 =
    // 130.
    auto red = [](int x) { return x * 255 / (w - 1); };
    auto green = [](int y) { return y * 255 / (h - 1); };
    cases.push_back({"16-bit 5-5-5",
                     Uncompressed(40, 16, w, h, {}, [&](int x, int y) { return std::uint32_t(red(x) >> 3 << 10 | green(y) >> 3 << 5 | 12); }),
                     "/DCTDecode",
                     [&](int x, int y) {
                         // The expectation starts from the five stored bits, not from the full
                         // ramp, so rounding in the file format does not count as JPEG error. Red
                         // 130 is stored as 16 and expected back as 131.
                         return std::uint32_t(Scale(red(x) >> 3, 31) << 16 | Scale(green(y) >> 3, 31) << 8 | Scale(12, 31));
                     },
                     false});
    {
        BmpFile f = Uncompressed(40, 16, w, h, {}, [&](int x, int y) { return std::uint32_t(red(x) >> 3 << 11 | green(y) >> 2 << 5 | 12); });
        // With bit fields the masks tell where the channels lie. They have to agree with the
        // shifts used above: red from bit 11, six bits of green from bit 5, blue from bit 0.
        f.compression = 3;
        f.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back({"16-bit 5-6-5 bit fields", f, "/DCTDecode",
                         [&](int x, int y) {
                             // Green has six bits here, so its full scale is 63 while red and blue
                             // keep 31.
                             return std::uint32_t(Scale(red(x) >> 3, 31) << 16 | Scale(green(y) >> 2, 63) << 8 | Scale(12, 31));
                         },
                         false});
    }
    const Picture smooth = [&](int x, int y) { return std::uint32_t(red(x) << 16 | green(y) << 8 | 0x60); };
    cases.push_back({"24-bit", Uncompressed(40, 24, w, h, {}, smooth), "/DCTDecode", smooth, false});
    // The fourth byte of every pixel is set to 0xFF but does not appear in the expected picture,
    // so it must not affect the page.
    cases.push_back({"32-bit", Uncompressed(40, 32, w, h, {}, [&](int x, int y) { return smooth(x, y) | 0xFF000000u; }), "/DCTDecode",
                     smooth, false});
    return cases;
}

// Converts each case on its own, looks for its route in the image dictionary and then compares the
// rendered page pixel by pixel with the expected picture.
TEST(BmpSource, EachRoutesPageLooksLikeTheBmp) {
    for (const RouteCase& c : RouteCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {Put(dir, "in.bmp", c.file.Bytes())}, reporter);
        // The message is evaluated only when the assertion fails, so skipped[0] is not read from
        // an empty list.
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        const int height = c.file.height < 0 ? -c.file.height : c.file.height;
        // For 4 and 8 bits the colour table and its length take objects 1 and 2, which moves the
        // image to 3. Bilevel and JPEG images have no table and come first.
        const std::string image = pdf.Object(c.file.bits <= 8 && c.file.bits > 1 ? 3 : 1);
        EXPECT_NE(image.find(c.route), std::string::npos) << image.substr(0, 200);

        const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
        RgbImage expected;
        expected.width = c.file.width;
        expected.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.file.width; ++x) {
                const std::uint32_t rgb = c.expected(x, y);
                expected.pixels.insert(expected.pixels.end(), {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
            }
        }
        // Both sizes must agree before the pixels are compared, so a wrong size stops the test
        // here.
        ASSERT_EQ(page.width, expected.width);
        ASSERT_EQ(page.height, expected.height);
        if (c.lossless) {
            EXPECT_EQ(MaxDifference(page, expected), 0);
        } else {
            // The mean catches a slight shift of the whole page, the maximum a single spot that is
            // far off.
            EXPECT_LT(MeanDifference(page, expected), 3.0);
            EXPECT_LT(MaxDifference(page, expected), 40);
        }
    }
}

// The expected pixels follow the same rule as the 1-bit cases of the route test, so both bilevel
// codings are held to one picture. Palette order, row order and header size vary, while the page
// must not.
TEST(BmpSource, BilevelBmpsInJbig2ModeLookLikeTheirGroupFourPages) {
    const Picture bilevel = [](int x, int y) { return Dark(x, y) ? 0x000000u : 0xFFFFFFu; };
    struct Case {
        const char* name;
        BmpFile file;
    };
    const Case cases[] = {
        {"(white, black)", Uncompressed(40, 1, 33, 7, {0xFFFFFF, 0x000000}, [](int x, int y) { return Dark(x, y) ? 1u : 0u; })},
        {"(black, white)", Uncompressed(40, 1, 33, 7, {0x000000, 0xFFFFFF}, [](int x, int y) { return Dark(x, y) ? 0u : 1u; })},
        {"(dark blue, light yellow)", Uncompressed(40, 1, 33, 7, {0x101060, 0xF0F0A0}, [](int x, int y) { return Dark(x, y) ? 0u : 1u; })},
        {"top-down", Uncompressed(40, 1, 33, -7, {0xFFFFFF, 0x000000}, [](int x, int y) { return Dark(x, y) ? 1u : 0u; })},
        // Header sizes Leptonica does not read: coded from our own decoding instead.
        {"OS/2 core header, (black, white)", [] {
             BmpFile f = Uncompressed(40, 1, 33, 7, {0x000000, 0xFFFFFF}, [](int x, int y) { return Dark(x, y) ? 0u : 1u; });
             // Bytes() then writes width and height in 16 bits and palette entries of three bytes
             // instead of four.
             f.headerSize = 12;
             return f;
         }()},
        {"56-byte header, (white, black)", [] {
             BmpFile f = Uncompressed(40, 1, 33, 7, {0xFFFFFF, 0x000000}, [](int x, int y) { return Dark(x, y) ? 1u : 0u; });
             // Bytes() fills whatever the fields leave of the 56 bytes with zeros.
             f.headerSize = 56;
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingReporter reporter;
        // The two extra arguments set this conversion apart from the other tests, where 1-bit
        // images come out as Group 4.
        const PdfFile pdf = Convert(dir, {Put(dir, "in.bmp", c.file.Bytes())}, reporter, SilentTrace(), false);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        EXPECT_NE(pdf.Object(1).find("/Width 33\n/Height 7\n/ColorSpace /DeviceGray\n/BitsPerComponent 1\n"),
                  std::string::npos);
        EXPECT_NE(pdf.Object(1).find("/Filter [/JBIG2Decode]"), std::string::npos);
        const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
        ASSERT_EQ(page.width, 33);
        ASSERT_EQ(page.height, 7);
        // Counting gives one failure with the number of bad pixels instead of up to 231 separate
        // ones. Red alone is enough because the image is checked to be DeviceGray.
        int wrong = 0;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 33; ++x) wrong += page.R(x, y) != (bilevel(x, y) ? 255 : 0);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The last bits of a Group 4 stream: the end-of-facsimile-block code (two EOL codes, 000000000001
// twice) followed by fewer than eight zero bits.
bool EndsWithEofb(const std::string& code) {
    // The code takes 24 bits and the padding at most 7, so 31 bits decide the answer and four
    // bytes hold them.
    if (code.size() < 4) return false;
    std::uint32_t tail = 0;
    for (std::size_t i = code.size() - 4; i < code.size(); ++i) tail = tail << 8 | static_cast<unsigned char>(code[i]);
    int padding = 0;
    // The code ends in a 1, so this removes padding only. A tail of 0xF0010010 loses four zeros,
    // becomes 0x0F001001 and matches in its low 24 bits. Eight zeros or more end the loop with
    // padding at 8, which is refused.
    while (padding < 8 && (tail & 1) == 0) {
        tail >>= 1;
        ++padding;
    }
    return padding < 8 && (tail & 0xFFFFFF) == 0x001001;
}

// Converts the same BMP twice into one PDF, so that object numbers and page counters are also
// checked on a second page, where they no longer start at their first values.
TEST(BmpSource, GroupFourObjectsHaveTheirExactTexts) {
    TempDir dir;
    const BmpFile f = Uncompressed(40, 1, 33, 7, {0xFFFFFF, 0x000000}, [](int x, int y) { return Dark(x, y) ? 1u : 0u; });
    const std::string first = Put(dir, "a.bmp", f.Bytes());
    const std::string second = Put(dir, "b.bmp", f.Bytes());
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {first, second}, reporter);
    const std::vector<int> images = pdf.ObjectsContaining("/CCITTFaxDecode");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], 1);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        // Image N and right after it its length L; /I counts the pages.
        const int n = images[page];
        // Page numbers in /I start at 0, whereas object numbers start at 1. The length is a
        // reference to the next object, n + 1.
        const std::string header = Format(
            "%d 0 obj<</Subtype /Image /Name /I%d /Length %d 0 R /Filter /CCITTFaxDecode /BitsPerComponent 1/Width 33 "
            "/Height 7/ColorSpace\r/DeviceGray/DecodeParms <</K -1 /Columns 33 /Rows 7 >> /Type /XObject >> stream\r\n",
            n, page, n + 1);
        const std::string object = pdf.Object(n);
        // A wrong header fails here with a short message, before the whole object with its binary
        // data is compared.
        EXPECT_EQ(object.substr(0, header.size()), header);
        const std::string code = pdf.Stream(n);
        EXPECT_EQ(object, header + code + "\r\nendstream\rendobj");
        EXPECT_EQ(pdf.Object(n + 1), Format("%d 0 obj %zu endobj", n + 1, code.size()));
        EXPECT_TRUE(EndsWithEofb(code));
        EXPECT_EQ(code.find("II*"), std::string::npos);  // no TIFF header in the stream
    }
}

// Checks the four objects of a 4-bit image in order: colour table, its length, image, its length.
// Both streams are also inflated, since the compressed bytes alone would not show whether the
// content is right.
TEST(BmpSource, IndexedObjectsHaveTheirExactTexts) {
    TempDir dir;
    const std::vector<std::uint32_t> colours = Colours(16);
    auto nibble = [](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % 16); };
    const BmpFile f = Uncompressed(40, 4, 11, 5, colours, nibble);
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {Put(dir, "in.bmp", f.Bytes())}, reporter);

    const std::string tableHeader = "1 0 obj\r<</Length 2 0 R\r/Filter/FlateDecode>>\nstream\r\n";
    EXPECT_EQ(pdf.Object(1), tableHeader + pdf.Stream(1) + "\rendstream\rendobj");
    EXPECT_EQ(pdf.Object(2), "2 0 obj " + std::to_string(pdf.Stream(1).size()) + " endobj");
    // The table has 256 entries of three bytes even for a 16-colour file, which fits the 255 given
    // as the highest index in the image's colour space below.
    std::string table(768, '\xFF');  // the 16 entries first, the rest white
    for (int i = 0; i < 16; ++i) {
        table[3 * i] = static_cast<char>(colours[i] >> 16);
        table[3 * i + 1] = static_cast<char>(colours[i] >> 8);
        table[3 * i + 2] = static_cast<char>(colours[i]);
    }
    EXPECT_EQ(Inflate(pdf.Stream(1)), table);

    const std::string header =
        "3 0 obj\n<</Subtype/Image/Type/XObject/Width 11/Height 5/BitsPerComponent 4\n"
        "/ColorSpace [/Indexed /DeviceRGB 255 1 0 R\r]\r/Filter/FlateDecode/Length 4 0 R>>\rstream\r\n";
    EXPECT_EQ(pdf.Object(3).substr(0, header.size()), header);
    EXPECT_EQ(pdf.Object(4), "4 0 obj " + std::to_string(pdf.Stream(3).size()) + " endobj");
    // Rows of ceil(11 / 2) = 6 bytes, top row first, without the file's filler.
    std::string rows;
    for (int y = 0; y < 5; ++y) {
        // The left pixel goes into the high half of the byte, and the missing twelfth pixel counts
        // as 0. Row 0 becomes 01 23 45 67 89 A0; in the file it takes 8 bytes, two of them filler.
        for (int x = 0; x < 11; x += 2) rows += static_cast<char>(nibble(x, y) << 4 | (x + 1 < 11 ? nibble(x + 1, y) : 0));
    }
    EXPECT_EQ(Inflate(pdf.Stream(3)), rows);
}

// One pixel is enough, because the subject is the text around the stream and not the picture.
TEST(BmpSource, DctObjectsHaveTheirExactTexts) {
    TempDir dir;
    const BmpFile f = Uncompressed(40, 24, 1, 1, {}, [](int, int) { return 0x336699u; });
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {Put(dir, "in.bmp", f.Bytes())}, reporter);
    const std::string header =
        "1 0 obj\n<</Subtype /Image /Type /XObject\n/Width 1\n/Height 1\n/BitsPerComponent 8\n"
        "/ColorSpace/DeviceRGB/Filter/DCTDecode\r/Length 2 0 R\r>>\rstream\r\n";
    EXPECT_EQ(pdf.Object(1).substr(0, header.size()), header);
    const std::string jpeg = pdf.Stream(1);
    EXPECT_GT(jpeg.size(), 300u);  // a complete JPEG with its tables
    // A JPEG opens with the start-of-image marker and closes with the end-of-image marker, so the
    // stream holds no stray bytes on either side of it.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    EXPECT_EQ(pdf.Object(1), header + jpeg + "\rendstream\rendobj");
    EXPECT_EQ(pdf.Object(2), "2 0 obj " + std::to_string(jpeg.size()) + " endobj");
}

TEST(BmpSource, PageIsOnePointPerPixelWhateverTheResolution) {
    for (int bits : {1, 8, 24}) {
        for (std::int32_t ppm : {0, 1, 3780, 1000000}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(ppm) + " pixels per metre");
            // The pixel values are just 0 and 1, so two palette entries cover the 1-bit and 8-bit
            // files; 24-bit files carry no palette.
            BmpFile f = Uncompressed(40, bits, 100, 50, Colours(bits == 24 ? 0 : 2), [](int x, int y) { return std::uint32_t((x + y) % 2); });
            f.xPixelsPerMeter = ppm;
            // Always differs from the horizontal value (3780 gives 7567), so a page scaled by
            // either resolution, or stretched by their ratio, would not measure 100 by 50.
            f.yPixelsPerMeter = ppm * 2 + 7;
            TempDir dir;
            RecordingReporter reporter;
            // The comparison is exact, including the two spaces before 50.0000. A page without a
            // box gives an empty string and fails as well.
            EXPECT_EQ(MediaBox(Convert(dir, {Put(dir, "in.bmp", f.Bytes())}, reporter)), "0.0000 0.0000 100.0000  50.0000");
        }
    }
}

// Puts a refused file in front of a good one in the same conversion. The refusal must be reported
// with path and reason, and the good file must still become the first and only page.
TEST(BmpSource, RefusedFilesGiveNoPageAndLeaveNoBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    BmpFile wide = Uncompressed(40, 24, 7, 5, {}, [](int x, int) { return std::uint32_t(x); });
    BmpFile cut = wide;
    // Width and height still call for five rows of 24 bytes, 120 in all, but only 90 remain. The
    // image size field follows the shortened data, so only the dimensions reveal the loss.
    cut.pixelData.resize(cut.pixelData.size() - 30);
    BmpFile deep = wide;
    // The rows stay packed for 24 bits; the depth in the header must be enough for the refusal.
    deep.bits = 64;
    BmpFile rle = Uncompressed(40, 8, 4, 2, Colours(256), [](int, int) { return 0u; });
    rle.compression = 1;
    rle.pixelData = std::string("\x05\x01\x00\x01", 4);
    const Case cases[] = {
        {"cut.bmp", cut.Bytes(), "the file is shorter than its rows"},
        {"deep.bmp", deep.Bytes(), "64-bit BMP images are not supported"},
        {"rle.bmp", rle.Bytes(), "the RLE data run outside the image"},
        {"text.bmp", "just some text", "not a BMP file"},
        {"missing.bmp", "", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File(c.name);
        // The missing file is never written, so its path leads nowhere.
        if (std::string(c.name) != "missing.bmp") WriteFile(path, c.bytes);
        const std::string good = Put(dir, "good.bmp", Uncompressed(40, 8, 3, 2, Colours(256), [](int x, int) { return std::uint32_t(x); }).Bytes());
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {path, good}, reporter);
        // Has to stop the test on failure, because the next line reads skipped[0].
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(path + ": " + c.reason), std::string::npos) << reporter.skipped[0];
        // The good page after it starts at object 1, as if the refused file had never been there.
        EXPECT_EQ(pdf.Object(1).substr(0, 8), "1 0 obj\r");
        EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 1);
    }
}

}  // namespace
}  // namespace quorvel::test
