// The one decision of a file's format (by its first bytes, by its extension where they say
// nothing) and the escaping of file bytes that reach a message.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/ImageFileTypes.h"
#include "platform/PrintableText.h"
#include "raster/TiffFixtures.h"
#include "sources/PngFixtures.h"
#include "support/ConvertSupport.h"
#include "support/Jpeg2000Fixtures.h"
#include "support/JpegFixtures.h"
#include "support/PnmFixtures.h"

namespace quorvel::test {
namespace {

struct RecordingTrace : Trace {
    void Write(std::string_view text) override { lines.append(text); }
    std::string lines;
};

bool HasRawControlOrHighByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte >= 0x80;
    });
}

std::string Big32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(PrintableTextTest, EscapesControlsAndBrokenUtf8AndKeepsPrintableText) {
    const std::pair<std::string, std::string> cases[] = {
        {"IDAT", "IDAT"},
        {std::string("R\0y\0", 4), "R\\x00y\\x00"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},                    // ESC and BEL
        {"a\tb\nc\x7f", "a\\x09b\\x0ac\\x7f"},
        {"\x95", "\\x95"},                                   // a lone continuation byte
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},  // é € 📷
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                 // CSI as a UTF-8 encoded C1 control
        {"\xc0\xaf", "\\xc0\\xaf"},                          // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                 // a surrogate
        {"\xe2\x82", "\\xe2\\x82"},                          // cut short
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(PrintableText(bytes), shown) << shown;
}

// Crafted files whose bytes (or name) hold ESC and other control bytes that would reach the reason.
TEST(PrintableTextTest, ReasonsNeverCarryAFilesControlBytes) {
    TempDir dir;
    // A good PNG up to its image data (libpng reads that far itself, and escapes chunk names in its
    // own way), then a chunk that the walk through the rest of the file meets.
    std::vector<PngChunkData> chunks = SplitPngChunks(EncodePng(PngSpec{}));
    chunks.pop_back();  // IEND
    const std::string head = JoinPngChunks(chunks);
    struct Case {
        std::string name, bytes, shown;
    };
    const Case cases[] = {
        // A chunk whose length no PNG can have, and one that runs past the end of the file.
        {"long.png", head + Big32(0xFFFFFFF0u) + "\x1b[2J", "\\x1b[2J"},
        {"cut.png", head + Big32(4000) + "\x07\x95q\x1b" + "data", "\\x07\\x95q\\x1b"},
        {"nul.png", head + Big32(4000) + std::string("R\0y\0", 4) + "data", "chunk \"R\\x00y\\x00\""},
        {"x.\x1b]0;t\x07", "not an image", "\\x1b]0;t\\x07"},
    };
    std::vector<std::string> inputs;
    for (const Case& c : cases) {
        inputs.push_back(dir.File(c.name));
        WriteFile(inputs.back(), c.bytes);
    }
    RecordingReporter reporter;
    RecordingTrace trace;
    Convert(dir, inputs, reporter, trace);
    ASSERT_EQ(reporter.skipped.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string reason = reporter.skipped[i].substr(inputs[i].size());
        EXPECT_FALSE(HasRawControlOrHighByte(reason)) << PrintableText(reason);
        EXPECT_NE(reason.find(cases[i].shown), std::string::npos) << PrintableText(reason);
    }
    std::string traced = trace.lines;
    std::erase(traced, '\n');  // each trace ends its line
    EXPECT_FALSE(HasRawControlOrHighByte(traced)) << PrintableText(traced);
}

TEST(ImageFormatTest, TheFirstBytesNameTheFormat) {
    using F = ImageFileFormat;
    const std::pair<std::string, F> cases[] = {
        {"\xFF\xD8\xFF\xE0", F::Jpeg},
        {"\x89PNG\r\n\x1A\n", F::Png},
        {std::string("II*\0", 4), F::Tiff},
        {std::string("MM\0*", 4), F::Tiff},
        {std::string("II+\0", 4), F::Tiff},  // BigTIFF
        {std::string("MM\0+", 4), F::Tiff},
        {std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0", 18), F::Bmp},
        {"BMW cars are not bitmaps", F::Unknown},
        {"GIF87a", F::Gif},
        {"GIF89a", F::Gif},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), F::Webp},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), F::Unknown},
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), F::Heif},
        {std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28), F::Heif},
        {std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42mif1", 24), F::Heif},  // a still image among the brands
        {std::string("\0\0\0\x18" "ftypisom\0\0\0\0isomiso2", 24), F::Unknown},  // a video
        {std::string("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14" "ftypjp2 ", 20), F::Jpeg2000},
        {std::string("\xFF\x4F\xFF\x51\0\x2F", 6), F::Jpeg2000},
        {"P6\n# made by hand\n35 39\n255\n", F::Pnm},
        {"P4 8 8\n", F::Pnm},
        {"P5 is a parking level", F::Unknown},
        {"P7\nWIDTH 4\n", F::Unknown},
        {"hello", F::Unknown},
        {"", F::Unknown},
    };
    for (const auto& [bytes, format] : cases) {
        EXPECT_EQ(ImageFormatOfContent(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), format)
            << PrintableText(bytes);
    }
}

// Files whose content and name disagree are read as their content is; where the content says
// nothing, the name decides and its decoder says what is wrong.
TEST(ImageFormatTest, ContentDecidesAndTheNameOnlyWhereTheContentIsSilent) {
    TempDir fixtures;
    const std::string jpeg = WriteTestJpeg(fixtures.File("photo.jpg"), JpegSpec{});
    TiffSpec tiffPage;
    FillPattern(tiffPage);
    WriteTiff(fixtures.File("scan.tif"), {tiffPage});
    WriteTestPnm(fixtures.File("ramp.ppm"), 24, 16, true);
    const std::string j2k = ReadFile(CompressJpeg2000(fixtures.File("ramp.ppm"), fixtures.File("ramp.j2k"), "-n 2"));
    const std::string jp2 = ReadFile(CompressJpeg2000(fixtures.File("ramp.ppm"), fixtures.File("ramp.jp2"), "-n 2"));
    struct Case {
        const char* name;
        std::string bytes;
        int pages;
        const char* inPdf;    // a key an image object must hold
        const char* note;     // in the trace (empty: no note)
        const char* reason;   // why no page
    };
    const Case cases[] = {
        {"picture.pbm", EncodePng(PngSpec{}), 1, "/FlateDecode", "read as PNG, which its content is, not PNM", ""},
        {"photo.png", jpeg, 1, "/DCTDecode", "read as JPEG, which its content is, not PNG", ""},
        {"scan", ReadFile(fixtures.File("scan.tif")), 1, "/Width",
         "read as TIFF, which its content is (its name does not say)", ""},
        {"clip.txt", jpeg, 1, "/DCTDecode", "read as JPEG, which its content is (its name does not say)", ""},
        {"stream.j2c", j2k, 1, "/JPXDecode", "", ""},
        {"image.jpf", jp2, 1, "/JPXDecode", "", ""},
        {"photo.jfif", jpeg, 1, "/DCTDecode", "", ""},
        {"notes.jpg", "hello, this is text", 0, "", "", "not a JPEG file (it starts with 0x68 0x65)"},
        {"README", "hello, this is text", 0, "", "", "the file name has no extension, and its content is not an image"},
        {"notes.txt", "hello, this is text", 0, "", "", "unsupported file type \".txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.File(c.name);
        WriteFile(input, c.bytes);
        RecordingReporter reporter;
        RecordingTrace trace;
        const PdfFile pdf = Convert(dir, {input}, reporter, trace);
        if (c.pages > 0) {  // (pdfinfo fails on a document of no page)
            EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), c.pages);
            EXPECT_FALSE(pdf.ObjectsContaining(c.inPdf).empty());
        }
        if (*c.note) {
            EXPECT_NE(trace.lines.find(c.note), std::string::npos) << trace.lines;
        } else {
            EXPECT_EQ(trace.lines.find("read as "), std::string::npos) << trace.lines;
        }
        if (*c.reason) {
            ASSERT_EQ(reporter.skipped.size(), 1u);
            EXPECT_NE(reporter.skipped[0].find(c.reason), std::string::npos) << reporter.skipped[0];
        } else {
            EXPECT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        }
    }
}

// A phone's multi-picture file: a JPEG with an MPF segment, then the further pictures after its
// end-of-image marker. Like every JPEG it is copied whole; viewers draw the first picture.
TEST(ImageFormatTest, AnMpoFileGivesThePageOfItsFirstPicture) {
    TempDir dir;
    JpegSpec first;
    first.width = 48;
    first.height = 32;
    JpegSpec second;
    second.width = 20;
    second.height = 60;
    second.kind = "gray";
    std::string jpeg = WriteTestJpeg(dir.File("first.jpg"), first);
    const std::string mpf = std::string("MPF\0MM\0*\0\0\0\x08\0\0\0\0", 16);
    jpeg.insert(2, "\xFF\xE2" + std::string{'\0', static_cast<char>(mpf.size() + 2)} + mpf);
    const std::string mpo = jpeg + WriteTestJpeg(dir.File("second.jpg"), second);
    WriteFile(dir.File("IMG_0001.MPO"), mpo);
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("IMG_0001.MPO")}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 1);
    EXPECT_EQ(pdf.Stream(1), mpo);
    const RgbImage expected = DecodeJpeg(jpeg);
    const std::string out = dir.File("out.pdf");
    for (const RgbImage& shown : {RenderPagePixels(out), RenderPagePixelsWithMupdf(out)}) {
        ASSERT_EQ(shown.width, first.width);
        ASSERT_EQ(shown.height, first.height);
        EXPECT_LE(MaxDifference(shown, expected), 3);
    }
}

}  // namespace
}  // namespace quorvel::test
