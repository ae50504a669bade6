// TIFF pages in the PDF: the object texts of each route, the Group 4 code decoded back, colour
// tables, page sizes, names, rendering against libtiff's own decoding, multi-page files and
// failed pages, the corpus, and libtiff's messages kept off the terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <tiffio.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfOutputStream.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/TiffFixtures.h"
#include "sources/raster/RasterEncoders.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;
using test::TiffSpec;

// Turns the two failure reports into strings the tests can count and search. What NullReporter
// does for other events is left as it is.
struct RecordingReporter : NullReporter {
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        noPage.push_back(path + ": " + reason);
    }
    // The index is stored as it arrives and counts from 0: the multi-page test expects "broken.tif
    // #1: " for the second page of the file.
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        skipped.push_back(path + " #" + std::to_string(pageIndex) + ": " + reason);
    }
    std::vector<std::string> noPage;
    std::vector<std::string> skipped;
};

// What the tests look at after a conversion. The page count and bookmarks come from the document
// while it is still open, the PDF text from the finished file on disk.
struct Converted {
    PdfFile pdf;
    std::string path;
    std::size_t pages = 0;
    std::vector<BookmarkEntry> bookmarks;
};

// Converts the inputs into one PDF, which must pass qpdf.
Converted Convert(const test::TempDir& dir, const std::vector<std::string>& inputs, RecordingReporter& reporter,
                  const std::string& name = "out.pdf") {
    const std::string path = dir.File(name);
    PdfDocument document(path, true, reporter, SilentTrace());
    // EXPECT rather than ASSERT throughout this helper: the ASSERT macros return without a value,
    // so they do not compile in a function that returns a Converted.
    EXPECT_TRUE(document.IsOpen());
    for (const std::string& input : inputs) document.AddImageFile(input);
    // Both values are copied before Finish, so the result describes the document as the inputs
    // left it and does not depend on what closing does to it.
    const std::size_t pages = document.PageCount();
    const std::vector<BookmarkEntry> bookmarks = document.Bookmarks();
    EXPECT_TRUE(document.Finish());
    // Receives what the check printed, so that a failing test shows the complaint and not just a
    // false.
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(path, &qpdf)) << qpdf;
    return Converted{PdfFile::Load(path), path, pages, bookmarks};
}

// Leaves in.tif and out.pdf in the directory. Callers rely on those names: one test lists the
// directory, another has libtiff decode in.tif as the reference.
Converted ConvertPage(const test::TempDir& dir, const TiffSpec& page, RecordingReporter& reporter) {
    test::WriteTiff(dir.File("in.tif"), {page});
    return Convert(dir, {dir.File("in.tif")}, reporter);
}

// Gives the text between the brackets of the nth page's box, counted from 0, or an empty string
// when that page or its box is missing. Spaces are kept, so callers compare the number padding
// too: 35 by 9 reads "0.0000 0.0000  35.0000   9.0000", each size being padded to eight
// characters.
std::string MediaBox(const PdfFile& pdf, int nth = 0) {
    // The newline is part of the search: without it "/Type/Pages", the page tree node, would match
    // as well and shift the numbering.
    const std::vector<int> pages = pdf.ObjectsContaining("/Type/Page\n");
    if (static_cast<std::size_t>(nth) >= pages.size()) return "";
    std::smatch match;
    // The match holds iterators into this string, so it needs a name and must live until match[1]
    // has been copied.
    const std::string object = pdf.Object(pages[static_cast<std::size_t>(nth)]);
    return std::regex_search(object, match, std::regex("/MediaBox\\[([^\\]]*)\\]")) ? std::string(match[1]) : "";
}

// The bits of a byte string, most significant first.
std::string Bits(const std::string& bytes) {
    std::string bits;
    // The unsigned type keeps bytes from 0x80 up positive, so the shifts bring in zeros. 0x05
    // becomes "00000101".
    for (unsigned char c : bytes) {
        for (int i = 7; i >= 0; --i) bits += (c >> i) & 1 ? '1' : '0';
    }
    return bits;
}

// A Group 4 block ends with EOFB (two EOL codes) and fewer than 8 padding zero bits.
bool EndsWithEofb(const std::string& code) {
    // Eight bytes are plenty: the 24 bits of EOFB and at most 7 bits of padding fit in four.
    // Shorter code is taken whole.
    std::string bits = Bits(code.substr(code.size() >= 8 ? code.size() - 8 : 0));
    // EOFB ends in a 1, so the last 1 bit marks its end and what follows is padding. For the bytes
    // 00 01 00 10 the last 1 is bit 27 of 32, which leaves 4 padding bits.
    const std::size_t last = bits.find_last_of('1');
    // Empty or all-zero input has no 1 bit and is refused before the subtraction. Eight or more
    // trailing zeros mean a surplus byte after the code.
    if (last == std::string::npos || bits.size() - 1 - last >= 8) return false;
    bits.resize(last + 1);
    const std::string eofb = "000000000001000000000001";
    return bits.size() >= eofb.size() && bits.compare(bits.size() - eofb.size(), eofb.size(), eofb) == 0;
}

// Converts a 35 x 9 page through each route and compares the PDF objects character by character,
// line ends included. A deliberate change to the written object text has to be repeated in this
// table.
TEST(TiffPage, ObjectTextsOfEachRoute) {
    struct Case {
        const char* name;
        std::uint16_t bits, samples, photometric;
        // Entry i describes object i + 1, and the last entry must be the image, because the
        // image's object number is taken from the size of this list. The gray case leaves object 2
        // blank: it is the length of the compressed colour table.
        std::vector<std::string> objects;  // exact texts of the first objects ("" = not checked)
        // The text after the stream data. The bilevel routes put CR LF before endstream, the
        // others a lone CR.
        const char* imageEnd;
    } cases[] = {
        {"MinIsWhite bilevel", 1, 1, 0,
         {"1 0 obj<</Subtype /Image /Name /I0 /Length 2 0 R /Filter /CCITTFaxDecode /BitsPerComponent 1/Width 35 "
          "/Height 9/ImageMask true/DecodeParms <</K -1 /Columns 35 /Rows 9 >>\n/Type /XObject >> stream\r\n"},
         "\r\nendstream\rendobj"},
        {"MinIsBlack bilevel", 1, 1, 1,
         {"1 0 obj<</Subtype /Image /Name /I0 /Length 2 0 R /Filter /CCITTFaxDecode /BitsPerComponent 1/Width 35 "
          "/Height 9/ImageMask true/DecodeParms <</K -1 /Columns 35 /Rows 9 /BlackIs1 true\n>>\n/Type /XObject >> "
          "stream\r\n"},
         "\r\nendstream\rendobj"},
        {"8-bit gray", 8, 1, 1,
         {"1 0 obj\r<</Length 2 0 R\r/Filter/FlateDecode>>\nstream\r\n", "",
          "3 0 obj\n<</Subtype/Image/Type/XObject/Width 35/Height 9/BitsPerComponent 8\n/ColorSpace [/Indexed "
          "/DeviceRGB 255 1 0 R\r]\r/Filter/FlateDecode/Length 4 0 R>>\rstream\r\n"},
         "\rendstream\rendobj"},
        {"RGB", 8, 3, 2,
         {"1 0 obj\n<</Subtype /Image /Type /XObject\n/Width 35\n/Height 9\n/BitsPerComponent 8\n/ColorSpace/DeviceRGB"
          "/Filter/DCTDecode\r/Length 2 0 R\r>>\rstream\r\n"},
         "\rendstream\rendobj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page;
        // A width of 35 is no multiple of 8, so bilevel rows end in a partly used byte.
        page.width = 35, page.height = 9, page.bits = c.bits, page.samples = c.samples, page.photometric = c.photometric;
        test::FillPattern(page);
        RecordingReporter reporter;
        const Converted out = ConvertPage(dir, page, reporter);
        ASSERT_EQ(out.pages, 1u);
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            if (c.objects[i].empty()) continue;
            const std::string object = out.pdf.Object(static_cast<int>(i) + 1);
            // Just the start is compared, since the compressed data follows it. The length of the
            // data is checked through the length object below.
            EXPECT_EQ(object.substr(0, c.objects[i].size()), c.objects[i]) << "object " << i + 1;
        }
        // Every stream is followed by its length object, whose value is the stream's byte count.
        const int image = static_cast<int>(c.objects.size());
        // For the gray page the list has 3 entries, so the image is object 3 and its length object
        // 4. For the other routes they are 1 and 2.
        const std::string data = out.pdf.Stream(image);
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(out.pdf.Object(image + 1), std::to_string(image + 1) + " 0 obj " + std::to_string(data.size()) + " endobj");
        const std::string object = out.pdf.Object(image);
        EXPECT_EQ(object.substr(object.size() - std::strlen(c.imageEnd)), c.imageEnd);
        EXPECT_EQ(MediaBox(out.pdf), "0.0000 0.0000  35.0000   9.0000");
        if (c.bits == 1) {
            // Nothing but Group 4 code: no TIFF header, decodes to the page, ends with EOFB.
            EXPECT_NE(data.substr(0, 2), "II");
            EXPECT_NE(data.substr(0, 2), "MM");
            EXPECT_TRUE(EndsWithEofb(data));
            // This decoding is what puts g4.tif into the directory, which the listing at the end
            // of the loop allows for.
            const std::vector<std::uint8_t> rows = test::DecodeGroup4(data, 35, 9, dir.File("g4.tif"));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::uint8_t mask = i % 5 == 4 ? 0xE0 : 0xFF;  // 35 pixels: 3 bits in the last byte
                // For both photometrics the decoded bits equal the stored ones: the code is not
                // inverted for MinIsBlack, and the /BlackIs1 entry carries the difference.
                ASSERT_EQ(rows[i] & mask, page.data[i] & mask) << i;
            }
        }
        if (c.samples == 1 && c.bits == 8) {
            // The gray samples pass through unchanged, so the inflated stream must equal them
            // exactly. The RGB page has no such check because DCT coding is lossy.
            EXPECT_EQ(test::Inflate(data), std::string(page.data.begin(), page.data.end()));
        }
        // No file besides the PDF was made for the page.
        std::string listing;
        // With -A the listing includes names that start with a dot, so a hidden temporary file
        // would show up too.
        test::RunCommand("ls -A " + test::ShellQuote(dir.Path()), &listing);
        EXPECT_EQ(listing, c.bits == 1 ? "g4.tif\nin.tif\nout.pdf\n" : "in.tif\nout.pdf\n");
    }
}

// WriteGroup4Code on its own, as the BMP source uses it: odd widths, every kind of content, both
// polarities; the code decodes back to the rows (inverted with invertBits).
TEST(TiffPage, Group4CoderRoundTrips) {
    using Pattern = std::uint8_t (*)(std::uint32_t xByte, std::uint32_t y);
    // A pattern gives the byte at a byte column and row. The checkerboard alternates 0x55 and
    // 0xAA, so each pixel differs from its neighbours, while the plain white and black pages have
    // no colour changes inside a row. The lambdas capture nothing, which lets them convert to the
    // plain function pointer type.
    const std::pair<const char*, Pattern> patterns[] = {
        {"white", [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 0; }},
        {"black", [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 0xFF; }},
        {"checkerboard", [](std::uint32_t, std::uint32_t y) -> std::uint8_t { return y & 1 ? 0xAA : 0x55; }},
        {"noise", [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
             return static_cast<std::uint8_t>((x * 2654435761u ^ y * 40503u) >> 13);
         }},
        {"text", test::TextLikeByte},
    };
    // Widths chosen around byte borders: 1 and 7 end inside the first byte, 8 and 1728 fill their
    // last byte, 35 uses 3 bits of it, and 2481 uses a single bit of byte 311.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {7, 3}, {8, 8}, {35, 39}, {1728, 61}, {2481, 17}};
    for (const auto& [name, pattern] : patterns) {
        for (const auto& [width, height] : sizes) {
            for (bool invert : {false, true}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height) +
                             (invert ? " inverted" : ""));
                // Rounds up to whole bytes: a width of 35 gives 42 / 8 = 5.
                const std::size_t rowBytes = (width + 7) / 8;
                std::vector<std::uint8_t> image(rowBytes * height);
                for (std::uint32_t y = 0; y < height; ++y) {
                    for (std::size_t b = 0; b < rowBytes; ++b) image[y * rowBytes + b] = pattern(static_cast<std::uint32_t>(b), y);
                }
                test::TempDir dir;
                std::FILE* file = std::fopen(dir.File("code").c_str(), "wb");
                ASSERT_NE(file, nullptr);
                std::uint64_t count = 0;
                std::string error;
                bool ok;
                {
                    // The inner block ends the stream's life before fclose, so it does not outlive
                    // the FILE it is attached to.
                    PdfOutputStream out(SilentTrace());
                    out.Attach(file);
                    // Six bytes ahead of the code make the starting offset differ from 0, so a
                    // count taken from the stream position instead of the code's own length would
                    // be found out.
                    out.Write("prefix");
                    ok = WriteGroup4Code(out, SilentTrace(), width, height,
                                         [&](std::uint32_t y) { return image.data() + y * rowBytes; }, invert, count,
                                         error);
                    EXPECT_EQ(static_cast<std::uint64_t>(out.Offset()), 6 + count);
                }
                // Closing flushes the buffered bytes. The code is read back from disk just below,
                // so this has to come first.
                std::fclose(file);
                ASSERT_TRUE(ok) << error;
                const std::string code = test::ReadFile(dir.File("code")).substr(6);
                ASSERT_EQ(code.size(), count);
                EXPECT_TRUE(EndsWithEofb(code));
                const std::vector<std::uint8_t> rows = test::DecodeGroup4(code, width, height, dir.File("g4.tif"));
                // Keeps the used bits of a row's last byte: for a width of 35, 0xFF00 >> 3 is
                // 0x1FE0, whose low byte is 0xE0. A width that is a multiple of 8 shifts by 8 and
                // keeps 0xFF. The bits beyond the width are not compared.
                const std::uint8_t lastMask = static_cast<std::uint8_t>(0xFF00 >> (width % 8 ? width % 8 : 8));
                // Mismatches are counted, so a bad combination reports one number instead of a
                // failure per byte.
                int wrong = 0;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const std::uint8_t mask = i % rowBytes == rowBytes - 1 ? lastMask : 0xFF;
                    // The operator ~ works on int, so the cast is needed to get back to the eight
                    // inverted bits.
                    const std::uint8_t expected = invert ? static_cast<std::uint8_t>(~image[i]) : image[i];
                    wrong += (rows[i] & mask) != (expected & mask);
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// A row source may give out midway. The coder then has to return false with a reason instead of
// finishing a shorter image.
TEST(TiffPage, Group4CoderStopsWhenARowIsMissing) {
    test::TempDir dir;
    std::FILE* file = std::fopen(dir.File("code").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> row(2, 0x0F);
    std::uint64_t count = 0;
    std::string error;
    {
        PdfOutputStream out(SilentTrace());
        out.Attach(file);
        // Rows 0 to 4 exist and row 5 of 10 is null. At 16 pixels a row is exactly the two bytes
        // of the vector.
        EXPECT_FALSE(WriteGroup4Code(out, SilentTrace(), 16, 10,
                                     [&](std::uint32_t y) { return y < 5 ? row.data() : nullptr; }, false, count, error));
    }
    std::fclose(file);
    EXPECT_FALSE(error.empty());
}

// The quality-80 encoder: a whole baseline JPEG with the library's defaults (quality 80 gives the
// luminance table's first value 16 x 40% = 6), and fatal library errors returned, not ended on.
TEST(RasterEncoders, Quality80JpegAndFatalErrors) {
    // One red pixel in blue, green, red order. The row callbacks return it whatever row is asked
    // for.
    const std::uint8_t bgr[3] = {0, 0, 255};
    std::vector<std::uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(EncodeJpegQuality80(1, 1, [&](std::uint32_t) { return bgr; }, jpeg, error)) << error;
    const std::string bytes(jpeg.begin(), jpeg.end());
    // Even a one-pixel JPEG carries its quantisation and Huffman tables, which take hundreds of
    // bytes. A shorter result would lack them.
    EXPECT_GT(bytes.size(), 300u);
    EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xff\xd9");
    // The identifier follows the two-byte start marker, the two-byte APP0 marker and its two-byte
    // length. The explicit size of 5 keeps the closing NUL, which a plain literal would drop.
    EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(bytes.substr(13, 5), std::string("\0\0\x01\0\x01", 5));  // density unit 0, 1 x 1: defaults
    const std::size_t dqt = bytes.find("\xff\xdb");
    ASSERT_NE(dqt, std::string::npos);
    // The first table value lies 5 bytes on: two of marker, two of length and one for precision
    // and table number.
    EXPECT_EQ(static_cast<unsigned char>(bytes[dqt + 5]), 6);
    // 0xC0 is the baseline frame marker and 0xC2, which must be absent, the progressive one.
    EXPECT_NE(bytes.find("\xff\xc0"), std::string::npos);  // baseline
    EXPECT_EQ(bytes.find("\xff\xc2"), std::string::npos);

    // A width of 70000 does not fit the 16-bit field of a JPEG frame, and a width of 0 is no
    // image. The callback still supplies a single pixel, so the failure has to come before a row
    // 70000 pixels wide is read.
    for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{70000, 1}, {0, 5}}) {
        EXPECT_FALSE(EncodeJpegQuality80(width, height, [&](std::uint32_t) { return bgr; }, jpeg, error));
        EXPECT_NE(error.find("the JPEG encoder failed: "), std::string::npos) << error;
        // The vector still held the good JPEG of the first call, so this shows that a failure
        // empties it and leaves no stale bytes to be written.
        EXPECT_TRUE(jpeg.empty());
    }
}

TEST(TiffPage, ColourTables) {
    test::TempDir dir;
    RecordingReporter reporter;
    // A 4-bit palette page: 16 entries (entry 1 pure red), the other 240 white; rows of 18 bytes.
    TiffSpec palette;
    palette.width = 35, palette.height = 3, palette.bits = 4, palette.photometric = 3;
    // The map holds 16-bit values and the PDF table takes their high bytes. Entry 15 has red 15 x
    // 4369 = 65535, which gives 0xFF, and green 15 x 257 = 3855 or 0x0F0F, which gives 0x0F.
    for (int i = 0; i < 16; ++i) palette.red.push_back(i * 4369), palette.green.push_back(i * 257), palette.blue.push_back(0);
    palette.red[1] = 65535, palette.green[1] = 0, palette.blue[1] = 0;
    test::FillPattern(palette);
    Converted out = ConvertPage(dir, palette, reporter);
    // On the indexed route object 1 is the colour table and object 3 the image, as the object
    // texts above fix them.
    std::string table = test::Inflate(out.pdf.Stream(1));
    ASSERT_EQ(table.size(), 768u);
    // Entry n starts at byte 3n, so entry 1 is at 3, entry 15 at 45, and the white filling runs
    // from 48 for 240 x 3 = 720 bytes.
    EXPECT_EQ(table.substr(3, 3), std::string("\xff\0\0", 3));
    EXPECT_EQ(table.substr(45, 3), std::string("\xff\x0f\0", 3));  // 65535, 3855, 0 of a 16-bit map
    EXPECT_EQ(table.substr(48), std::string(720, '\xff'));
    EXPECT_NE(out.pdf.Object(3).find("/BitsPerComponent 4\n"), std::string::npos);
    // The pixels stay packed two to a byte, with the half byte of padding that ends each 35-pixel
    // row.
    EXPECT_EQ(test::Inflate(out.pdf.Stream(3)), std::string(palette.data.begin(), palette.data.end()));

    // An 8-bit MinIsBlack page: the table is the gray ramp 0,0,0, 1,1,1, ... 255,255,255.
    TiffSpec gray;
    test::FillPattern(gray);
    // ConvertPage uses fixed file names, so a second directory keeps the two pages apart.
    test::TempDir dir2;
    out = ConvertPage(dir2, gray, reporter);
    table = test::Inflate(out.pdf.Stream(1));
    ASSERT_EQ(table.size(), 768u);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(static_cast<unsigned char>(table[i]), i / 3) << i;
}

// A page side is pixels x 72 / dpi: 2480 pixels at 300 dpi give 595.2 points. Unit 2 counts per
// inch and unit 3 per centimetre, where 118.11 is 299.9994 dpi and the expected 72.0000 is the
// size at 300. Without a usable resolution one pixel becomes one point. The 200 x 100 case has a
// different resolution on each axis and must come out square.
TEST(TiffPage, PageSizeFollowsTheResolution) {
    struct Case {
        std::uint32_t width, height;
        float xRes, yRes;
        std::uint16_t unit;
        const char* mediaBox;
    } cases[] = {
        {2480, 3508, 300, 300, 2, "0.0000 0.0000 595.2000 841.9200"},
        {100, 50, 0, 0, 0, "0.0000 0.0000 100.0000  50.0000"},
        {200, 100, 200, 100, 2, "0.0000 0.0000  72.0000  72.0000"},
        {300, 300, 118.11f, 118.11f, 3, "0.0000 0.0000  72.0000  72.0000"},
        {100, 50, 0.4f, 0.4f, 2, "0.0000 0.0000 100.0000  50.0000"},  // below 1 dpi: taken as absent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaBox);
        test::TempDir dir;
        TiffSpec page;
        page.width = c.width, page.height = c.height, page.bits = 1, page.photometric = 0, page.compression = 4;
        page.xResolution = c.xRes, page.yResolution = c.yRes, page.resolutionUnit = c.unit;
        // Blank content will do, as nothing but the page size is checked.
        page.data.assign(page.RowBytes() * page.height, 0);
        RecordingReporter reporter;
        const Converted out = ConvertPage(dir, page, reporter);
        EXPECT_EQ(MediaBox(out.pdf), c.mediaBox);
    }
}

TEST(TiffPage, OnlyTheCcittRouteNamesItsImageAfterTheImageCount) {
    test::TempDir dir;
    std::vector<TiffSpec> pages(5);
    for (TiffSpec& page : pages) {
        page.bits = 1, page.photometric = 0;
        test::FillPattern(page);
    }
    test::WriteTiff(dir.File("bilevel.tif"), pages);
    TiffSpec gray;
    test::FillPattern(gray);
    test::WriteTiff(dir.File("gray.tif"), {gray});
    RecordingReporter reporter;
    const Converted out = Convert(dir, {dir.File("bilevel.tif"), dir.File("gray.tif")}, reporter);
    ASSERT_EQ(out.pages, 6u);
    // The space after the number closes the name, so /I1 could not also match a longer one such as
    // /I10.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.pdf.ObjectsContaining("/Name /I" + std::to_string(i) + " ").size(), 1u) << i;
    // Six images but five names: the gray page's image must carry none.
    EXPECT_EQ(out.pdf.ObjectsContaining("/Name").size(), 5u);
}

// libtiff's own RGBA decoding of a page, top row first: the independent reference.
test::RgbImage LibtiffRgba(const std::string& path, int page = 0) {
    // Stays empty, with a width of 0, when the file does not open or decode. The caller's check of
    // the width turns that into a failure.
    test::RgbImage image;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    TIFFSetDirectory(tif, static_cast<tdir_t>(page));
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    // The last argument makes libtiff stop at the first error, so a damaged page gives no picture
    // instead of a partly filled one.
    if (TIFFReadRGBAImageOriented(tif, width, height, words.data(), ORIENTATION_TOPLEFT, 1)) {
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        // Each word packs four channels. Alpha is dropped to match the three-byte pixels of
        // RgbImage.
        for (std::uint32_t w : words) {
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetR(w)));
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetG(w)));
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetB(w)));
        }
    }
    TIFFClose(tif);
    return image;
}

// Bilevel pages show only black and white: what the colour map calls dark is black.
test::RgbImage DarkIsBlack(test::RgbImage image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        // The weights add up to 1024, so the shift by 10 brings the sum back to 0..255. Navy
        // 0x101060 gives 25744 >> 10 = 25 and turns black, yellow 0xF0F040 gives 219 and turns
        // white.
        const int luminance = (306 * image.pixels[i] + 601 * image.pixels[i + 1] + 117 * image.pixels[i + 2]) >> 10;
        const std::uint8_t v = luminance < 128 ? 0 : 255;
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
    }
    return image;
}

TEST(TiffPage, EachRouteRendersAsLibtiffDecodesIt) {
    // Fills the 16-bit colour map from 0xRRGGBB values. Multiplying by 257 repeats the byte, so
    // 0xFF becomes 0xFFFF and the high byte gives back the original value.
    auto map = [](TiffSpec& p, std::vector<std::uint32_t> rgb) {
        p.photometric = 3;
        for (std::uint32_t c : rgb) {
            p.red.push_back(static_cast<std::uint16_t>((c >> 16) * 257));
            p.green.push_back(static_cast<std::uint16_t>(((c >> 8) & 0xFF) * 257));
            p.blue.push_back(static_cast<std::uint16_t>((c & 0xFF) * 257));
        }
    };
    // A 16-bit palette page of 65,536 colours; its pixels use `used` of them, or 1365 when 0.
    auto widePalette = [&map](TiffSpec& p, std::uint32_t used) {
        p.bits = 16;
        std::vector<std::uint32_t> colours;
        // The multiplier is odd, so the low 24 bits differ for each i and the map holds 65,536
        // distinct colours.
        for (std::uint32_t i = 0; i < 65536; ++i) colours.push_back((i * 2654435761u) & 0xFFFFFF);
        map(p, colours);
        p.data.resize(p.RowBytes() * p.height);
        for (std::uint32_t y = 0; y < p.height; ++y) {
            for (std::uint32_t x = 0; x < p.width; ++x) {
                // With `used` at 6 the page shows blocks of 5 x 7 pixels and indices up to 5 x
                // 12345 = 61725. With 0, x * 39 + y numbers the 35 x 39 pixels from 0 to 1364
                // without repeats, and the largest index is 1364 x 41 = 55924. Both stay within 16
                // bits, but the numbers depend on this page size.
                const auto index = static_cast<std::uint16_t>(used ? (x / 5 + y / 7) % used * 12345 : (x * 39 + y) * 41);
                std::memcpy(&p.data[y * p.RowBytes() + 2 * x], &index, 2);
            }
        }
    };
    struct Case {
        const char* name;
        std::function<void(TiffSpec&)> make;
        // Says that the reference is reduced to black and white before comparing. The next flag
        // allows the small differences of a lossy route; without it the rendering must match
        // exactly.
        bool bilevel;
        bool jpeg;
    } cases[] = {
        {"MinIsWhite bilevel", [](TiffSpec& p) { p.bits = 1, p.photometric = 0; }, true, false},
        {"MinIsBlack bilevel", [](TiffSpec& p) { p.bits = 1, p.photometric = 1; }, true, false},
        {"bilevel palette, light first", [&](TiffSpec& p) { p.bits = 1, map(p, {0xFFFFFF, 0x000000}); }, true, false},
        {"bilevel palette, dark first", [&](TiffSpec& p) { p.bits = 1, map(p, {0x000000, 0xFFFFFF}); }, true, false},
        {"bilevel palette, navy and yellow", [&](TiffSpec& p) { p.bits = 1, map(p, {0x101060, 0xF0F040}); }, true, false},
        {"4-bit palette", [&](TiffSpec& p) {
             p.bits = 4;
             std::vector<std::uint32_t> colours;
             for (std::uint32_t i = 0; i < 16; ++i) colours.push_back(i * 0x0F1E2D % 0x1000000);
             map(p, colours);
         }, false, false},
        {"8-bit palette", [&](TiffSpec& p) {
             std::vector<std::uint32_t> colours;
             for (std::uint32_t i = 0; i < 256; ++i) colours.push_back((i * 2654435761u) & 0xFFFFFF);
             map(p, colours);
         }, false, false},
        // Palettes of 16 bits are graphics too: lossless, indexed or RGB by the colours in use.
        {"16-bit palette using 6 colours", [&](TiffSpec& p) { widePalette(p, 6); }, false, false},
        {"16-bit palette using 1365 colours", [&](TiffSpec& p) { widePalette(p, 0); }, false, false},
        {"8-bit gray", [](TiffSpec& p) { p.photometric = 1; }, false, false},
        {"8-bit MinIsWhite", [](TiffSpec& p) { p.photometric = 0; }, false, false},
        {"16-bit gray", [](TiffSpec& p) { p.bits = 16; }, false, false},
        {"2-bit gray", [](TiffSpec& p) { p.bits = 2; }, false, false},
        {"tiled 8-bit gray", [](TiffSpec& p) { p.tileWidth = 16, p.tileLength = 32; }, false, false},
        {"LZW gray in strips of 5", [](TiffSpec& p) { p.compression = COMPRESSION_LZW, p.rowsPerStrip = 5; }, false, false},
        {"RGB", [](TiffSpec& p) {
             p.samples = 3, p.photometric = 2;
             // A smooth gradient keeps JPEG losses small enough for the limits below.
             const std::vector<std::uint8_t> rgb = test::TestGradient(static_cast<int>(p.width), static_cast<int>(p.height));
             p.data = rgb;
         }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page;
        page.width = 35, page.height = 39;
        c.make(page);
        // Cases that set their own pixels keep them. The rest get the common pattern, filled in
        // after the case has set its format.
        if (page.data.empty()) test::FillPattern(page);
        RecordingReporter reporter;
        const Converted out = ConvertPage(dir, page, reporter);
        ASSERT_EQ(out.pages, 1u);
        test::RgbImage expected = LibtiffRgba(dir.File("in.tif"));
        if (page.bits == 16 && page.photometric == 3) {
            const std::string pdf = test::ReadFile(out.path);
            EXPECT_EQ(pdf.find("/DCTDecode"), std::string::npos);
            // The case is told apart by " 6 " in its name, so renaming it changes what is
            // expected. Six colours fit an indexed table of 256 entries, 1365 do not and must be
            // written as RGB.
            EXPECT_EQ(pdf.find("/Indexed") != std::string::npos, std::string(c.name).find(" 6 ") != std::string::npos);
            // libtiff's RGBA reader takes no 16-bit palettes: the colour map applied here.
            expected = {35, 39, {}};
            // A row is 35 x 2 = 70 bytes without padding, so walking the data two bytes at a time
            // visits the pixels in order.
            for (std::size_t i = 0; i < page.data.size(); i += 2) {
                std::uint16_t index = 0;
                std::memcpy(&index, &page.data[i], 2);
                for (const auto* map : {&page.red, &page.green, &page.blue}) {
                    expected.pixels.push_back(static_cast<std::uint8_t>((*map)[index] >> 8));
                }
            }
        }
        ASSERT_EQ(expected.width, 35);
        if (c.bilevel) expected = DarkIsBlack(expected);
        const test::RgbImage rendered = test::RenderPagePixels(out.path);
        if (c.jpeg) {
            EXPECT_LT(test::MeanDifference(rendered, expected), 2.0);
            EXPECT_LT(test::MaxDifference(rendered, expected), 40);
        } else {
            // Lossless routes have no tolerance: one pixel that is off by one fails.
            EXPECT_EQ(test::MaxDifference(rendered, expected), 0);
        }
    }
}

TEST(TiffPage, MultiPageFilesKeepTheirOrderAndAFailedPageCostsOnlyItself) {
    test::TempDir dir;
    std::vector<TiffSpec> pages(3);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Widths of 20, 21 and 22 let the page boxes show which page is which.
        pages[i].width = static_cast<std::uint32_t>(20 + i);
        test::FillPattern(pages[i], static_cast<unsigned>(i));
    }
    test::WriteTiff(dir.File("three.tif"), pages);
    test::WriteTiff(dir.File("broken.tif"), pages);
    // The index counts from 0. The offset points far beyond the end of the file while the page
    // directory stays in place, so the third page can still be reached.
    test::PatchTag(dir.File("broken.tif"), 1, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00);  // page 2's data is gone
    TiffSpec single;
    test::FillPattern(single);
    test::WriteTiff(dir.File("single.tif"), {single});

    RecordingReporter reporter;
    const Converted whole = Convert(dir, {dir.File("three.tif")}, reporter, "whole.pdf");
    ASSERT_EQ(whole.pages, 3u);
    ASSERT_EQ(whole.bookmarks.size(), 3u);
    // Each page has its own bookmark, and all three carry the path of the file they came from.
    for (const BookmarkEntry& b : whole.bookmarks) EXPECT_EQ(b.path, dir.File("three.tif"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MediaBox(whole.pdf, i), "0.0000 0.0000  " + std::to_string(20 + i) + ".0000   4.0000");
    }
    // Has to be checked here, since the same reporter also collects the next conversion's
    // messages.
    EXPECT_TRUE(reporter.skipped.empty());

    const Converted partial = Convert(dir, {dir.File("broken.tif"), dir.File("single.tif")}, reporter, "partial.pdf");
    // Two pages survive from the broken file and one comes from the single file. The widths 20, 22
    // and 8 show that width 21 is the missing one and that the order holds.
    ASSERT_EQ(partial.pages, 3u);
    EXPECT_EQ(MediaBox(partial.pdf, 0), "0.0000 0.0000  20.0000   4.0000");
    EXPECT_EQ(MediaBox(partial.pdf, 1), "0.0000 0.0000  22.0000   4.0000");
    EXPECT_EQ(MediaBox(partial.pdf, 2), "0.0000 0.0000   8.0000   4.0000");
    // The failed page uses up no image number: the two good pages take 0 and 1, and the next file
    // goes on with 2.
    EXPECT_EQ(partial.pdf.ObjectsContaining("/Im2 Do").size(), 1u);  // the next file's page
    ASSERT_EQ(reporter.skipped.size(), 1u);
    EXPECT_NE(reporter.skipped[0].find("broken.tif #1: "), std::string::npos) << reporter.skipped[0];
    // A file that still gives some page is not reported as one without pages.
    EXPECT_TRUE(reporter.noPage.empty());
}

// Which leading pages libtiff itself can decode (RGBA reader, or every strip or tile).
std::size_t ReadablePages(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    std::size_t pages = 0;
    do {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
        // This also fails for sound pages whose format the RGBA reader does not take, such as
        // 16-bit palettes. A failure is therefore not final, and the raw data is tried next.
        bool ok = TIFFReadRGBAImage(tif, width, height, words.data(), 1) != 0;
        if (!ok) {
            const bool tiled = TIFFIsTiled(tif);
            // Sized for one full tile or strip and reused for each of them. The size of -1 in the
            // reads asks for the whole piece, and a negative result means an error.
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
            const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            ok = true;
            for (std::uint32_t i = 0; i < count && ok; ++i) {
                ok = (tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), -1) : TIFFReadEncodedStrip(tif, i, buffer.data(), -1)) >= 0;
            }
        }
        // Counting ends at the first unreadable page, while the converter skips such a page and
        // carries on. A corpus file with a good page behind a bad one would make the two counts
        // differ.
        if (!ok) break;
        ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

TEST(TiffPage, CorpusConvertsAndEveryReadablePageIsThere) {
    std::string listing;
    // The folder is read at run time, so a file added to it is tested without a change here.
    ASSERT_EQ(test::RunCommand("ls " + test::ShellQuote(test::TestData("corpus/tiff")), &listing), 0);
    std::istringstream names(listing);
    std::string name;
    int files = 0;
    // These two variables hold the handlers that were installed before, not silent ones. They are
    // global to the process and have to go back after the loop, or later tests would run without
    // libtiff's messages.
    TIFFErrorHandler quietErrors = TIFFSetErrorHandler(nullptr);  // the reference reads may complain
    TIFFErrorHandler quietWarnings = TIFFSetWarningHandler(nullptr);
    while (std::getline(names, name)) {
        SCOPED_TRACE(name);
        ++files;
        const std::string path = test::TestData("corpus/tiff/" + name);
        test::TempDir dir;
        RecordingReporter reporter;
        const Converted out = Convert(dir, {path}, reporter);
        EXPECT_EQ(out.pages, ReadablePages(path));
        // A file without readable pages is allowed here. Convert has still checked that its PDF
        // passes qpdf.
        if (out.pages > 0) {
            EXPECT_EQ(test::PdfPageCount(out.path), static_cast<int>(out.pages));
        }
    }
    TIFFSetErrorHandler(quietErrors);
    TIFFSetWarningHandler(quietWarnings);
    // Guards against a missing or emptied corpus, with which the loop would pass without testing
    // much.
    EXPECT_GE(files, 20);
}

TEST(TiffPage, HostileCorpusFilesGiveNoPage) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"libtiff-test_ifd_loop_subifd.tif", "libtiff-test_ifd_loop_to_first.tif",
                             "libtiff-test_ifd_loop_to_self.tif"}) {
        inputs.push_back(test::TestData(std::string("corpus/bad/") + name));
    }
    RecordingReporter reporter;
    // The three files go into one document, which must still finish as a valid PDF with no pages
    // at all, and each file must be reported by itself.
    const Converted out = Convert(dir, inputs, reporter);
    EXPECT_EQ(out.pages, 0u);
    EXPECT_EQ(reporter.noPage.size(), 3u);
}

TEST(TiffPage, TwoDocumentsAtOnceWriteTheSameCode) {
    test::TempDir dir;
    std::vector<TiffSpec> pages(4);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // 1700 pixels take 213 bytes a row, the number the fill loop uses to turn a byte index
        // into column and row. Change the width and 213 has to change with it. The photometric
        // alternates so that both bilevel polarities run in parallel.
        pages[i].width = 1700, pages[i].height = 300, pages[i].bits = 1, pages[i].photometric = static_cast<std::uint16_t>(i % 2);
        pages[i].data.resize(pages[i].RowBytes() * pages[i].height);
        for (std::size_t b = 0; b < pages[i].data.size(); ++b) {
            // Adding the page number shifts the text pattern, so that the four pages differ and a
            // mix-up between them would show.
            pages[i].data[b] = test::TextLikeByte(static_cast<std::uint32_t>(b % 213 + i), static_cast<std::uint32_t>(b / 213));
        }
    }
    test::WriteTiff(dir.File("in.tif"), pages);
    // Each run has its own reporter and document. What the threads share is the input file and
    // whatever state the libraries keep for the process.
    auto run = [&](const std::string& name) {
        NullReporter reporter;
        PdfDocument document(dir.File(name), true, reporter, SilentTrace());
        document.AddImageFile(dir.File("in.tif"));
        document.Finish();
    };
    // The run without a second thread is the reference for the two parallel ones.
    run("serial.pdf");
    std::thread a(run, "a.pdf"), b(run, "b.pdf");
    // The lambda refers to the local directory, so both threads must end before the files are read
    // and before the directory goes out of scope.
    a.join();
    b.join();
    const PdfFile serial = PdfFile::Load(dir.File("serial.pdf"));
    for (const char* name : {"a.pdf", "b.pdf"}) {
        const PdfFile other = PdfFile::Load(dir.File(name));
        const std::vector<int> images = serial.ObjectsContaining("/CCITTFaxDecode");
        ASSERT_EQ(images.size(), 4u);
        // The same object numbers are looked up in both files, so this also requires the objects
        // to come in the same order.
        for (int n : images) EXPECT_EQ(other.Stream(n), serial.Stream(n)) << name << " object " << n;
    }
}

TEST(TiffCommandLine, LibraryMessagesStayOffTheTerminal) {
    test::TempDir dir;
    std::string inputs = " " + test::ShellQuote(test::TestData("corpus/tiff"));
    for (const char* name : {"libtiff-test_ifd_loop_subifd.tif", "libtiff-test_ifd_loop_to_first.tif",
                             "libtiff-test_ifd_loop_to_self.tif"}) {
        inputs += " " + test::ShellQuote(test::TestData(std::string("corpus/bad/") + name));
    }
    std::string quiet, verbose;
    const std::string cli = test::ShellQuote(QUORVEL_CLI_PATH);
    // The exit status is left unchecked, because the inputs include files that give no page. The
    // test is about the printed lines.
    test::RunCommand(cli + " -q -f -o " + test::ShellQuote(dir.File("q.pdf")) + inputs, &quiet);
    test::RunCommand(cli + " -q -f --verbose -o " + test::ShellQuote(dir.File("v.pdf")) + inputs, &verbose);
    std::istringstream lines(quiet);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Searching backwards from position 0 can match at the start alone, so this demands the
        // program's own prefix on each line. A message printed by libtiff itself would not have
        // it.
        EXPECT_EQ(line.rfind("quorvel-cli: ", 0), 0u) << line;
    }
    EXPECT_GT(count, 0);  // the files that give no page are named
    EXPECT_EQ(quiet.find("libtiff error"), std::string::npos);
    EXPECT_EQ(quiet.find("libtiff warning"), std::string::npos);
    // Shows that these inputs do make libtiff complain. Without this, the quiet run could pass
    // just because there was nothing to hide.
    EXPECT_NE(verbose.find("libtiff warning: "), std::string::npos);
    EXPECT_TRUE(test::QpdfCheck(dir.File("q.pdf")));
}

}  // namespace
}  // namespace quorvel
