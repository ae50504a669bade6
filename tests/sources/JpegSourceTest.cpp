// JPEG pass-through: colour spaces by component count, page size from the JFIF density, the file
// copied unchanged, and files that give no page.
#include <gtest/gtest.h>

#include <regex>

#include <jpeglib.h>

#include "job/ConversionJob.h"
#include "pdf/PdfDocument.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/ConvertSupport.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;

using test::Convert;
using test::RecordingReporter;

// The first box found in a page object, exactly as written between its brackets, spaces included;
// empty when no page has one, which then matches no expected value.
std::string MediaBox(const PdfFile& pdf) {
    // The newline keeps the page tree's /Type/Pages node out of the search.
    for (int n : pdf.ObjectsContaining("/Type/Page\n")) {
        std::smatch match;
        // A named string, because the match holds iterators into it; the return copies the text
        // out while it still lives.
        const std::string object = pdf.Object(n);
        if (std::regex_search(object, match, std::regex("/MediaBox\\[([^\\]]*)\\]"))) return match[1];
    }
    return "";
}

TEST(JpegSource, ColourSpaceFollowsTheComponentCount) {
    struct Case {
        const char* kind;
        // The exact bytes of the dictionary, line ends included. Three components give DeviceRGB
        // whether coded as YCbCr or as RGB. Four give DeviceCMYK with each range reversed: a
        // sample of 255 is read as 0, no ink, and a sample of 0 as full ink.
        const char* colourSpace;
    } cases[] = {
        {"gray", "/ColorSpace /DeviceGray\r/Filter/DCTDecode\r"},
        {"ycbcr", "/ColorSpace /DeviceRGB\r/Filter/DCTDecode\r"},
        {"rgb", "/ColorSpace /DeviceRGB\r/Filter/DCTDecode\r"},
        {"cmyk", "/ColorSpace /DeviceCMYK\r/Decode [1 0 1 0 1 0 1 0]\n/Filter/DCTDecode\r"},
        {"ycck", "/ColorSpace /DeviceCMYK\r/Decode [1 0 1 0 1 0 1 0]\n/Filter/DCTDecode\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::TempDir dir;
        test::JpegSpec spec;
        spec.kind = c.kind;
        const std::string jpeg = test::WriteTestJpeg(dir.File("in.jpg"), spec);
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {dir.File("in.jpg")}, reporter);
        EXPECT_TRUE(reporter.skipped.empty());
        // Image object 1: the dictionary exactly, then the file itself as the stream.
        const std::string expected = std::string("1 0 obj\n<</Subtype /Image /Type /XObject\n/Width 16\n/Height 8\n") +
                                     "/BitsPerComponent 8\n" + c.colourSpace + "/Length 2 0 R\n>>\nstream\n";
        // Width 16 and height 8 are the defaults of JpegSpec, since just the kind is set here.
        // Cutting the object to the expected length leaves the binary stream out of the
        // comparison.
        EXPECT_EQ(pdf.Object(1).substr(0, expected.size()), expected);
        EXPECT_EQ(pdf.Stream(1), jpeg);
        EXPECT_EQ(pdf.Object(2), "2 0 obj " + std::to_string(jpeg.size()) + " endobj");
    }
}

TEST(JpegSource, PageSizeFollowsTheDensityAboveTen) {
    struct Case {
        // Densities above 10 give 72 / density points for a pixel, with each axis scaled by its
        // own: 400 x 300 at 200 by 100 gives 400 * 72 / 200 = 144 and 300 * 72 / 100 = 216. At 10
        // a pixel is still one point, so 100 x 150 stays as it is, while 110 pixels at 11 become
        // 720 points. The unit does not enter into it.
        int width, height, unit, xDensity, yDensity;
        bool jfif;
        // The numbers of the upper corner are padded to eight characters, which is why 12.2034 and
        // 60.0000 have a second space before them.
        const char* mediaBox;
    } cases[] = {
        {100, 150, 1, 72, 72, true, "0.0000 0.0000 100.0000 150.0000"},
        {100, 150, 0, 1, 1, false, "0.0000 0.0000 100.0000 150.0000"},  // no JFIF marker
        {100, 150, 1, 10, 10, true, "0.0000 0.0000 100.0000 150.0000"},
        {110, 220, 1, 11, 11, true, "0.0000 0.0000 720.0000 1440.0000"},
        {1180, 20, 2, 118, 118, true, "0.0000 0.0000 720.0000  12.2034"},  // per cm read as per inch
        {400, 300, 1, 200, 100, true, "0.0000 0.0000 144.0000 216.0000"},
        {60, 30, 1, 72, 72, true, "0.0000 0.0000  60.0000  30.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaBox);
        test::TempDir dir;
        test::JpegSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.densityUnit = c.unit;
        spec.xDensity = c.xDensity;
        spec.yDensity = c.yDensity;
        spec.jfif = c.jfif;
        test::WriteTestJpeg(dir.File("in.jpg"), spec);
        RecordingReporter reporter;
        EXPECT_EQ(MediaBox(Convert(dir, {dir.File("in.jpg")}, reporter)), c.mediaBox);
    }
}

TEST(JpegSource, BytesAfterTheEndOfImageAreCopiedToo) {
    test::TempDir dir;
    std::string jpeg = test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    jpeg += "trailing garbage after EOI";
    test::WriteFile(dir.File("in.jpg"), jpeg);
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("in.jpg")}, reporter);
    EXPECT_EQ(pdf.Stream(1), jpeg);
    EXPECT_EQ(pdf.Object(2), "2 0 obj " + std::to_string(jpeg.size()) + " endobj");
}

// A good JPEG's bytes damaged in ways its header does not show.
struct DamagedJpegs {
    std::string truncated, badScanId, segmentPastEnd;
    DamagedJpegs() {
        test::TempDir dir;
        test::JpegSpec spec;
        spec.width = 120;
        spec.height = 90;
        const std::string good = test::WriteTestJpeg(dir.File("good.jpg"), spec);
        const std::string body = good.substr(0, good.size() - 2);  // without its EOI
        // Cuts off the end-of-image marker and the 38 bytes before it.
        truncated = good.substr(0, good.size() - 40);
        // A second scan naming a component the frame does not have.
        const std::size_t sos = good.find("\xFF\xDA");
        // A segment's length is two bytes, high one first, and counts itself but not the marker,
        // hence the 2 + below. The casts are needed because a plain char may be signed, and a byte
        // of 0x80 or more would then spoil the sum.
        const std::size_t sosLength = (static_cast<unsigned char>(good[sos + 2]) << 8) | static_cast<unsigned char>(good[sos + 3]);
        std::string scan = good.substr(sos, 2 + sosLength);
        // Bytes 0 to 3 are the marker and the length, byte 4 is the component count and byte 5 the
        // first component's id.
        scan[5] = 9;
        badScanId = body + scan + std::string("\x12\x34", 2) + "\xFF\xD9";
        // A comment segment that claims 0x1000, or 4096, bytes and has nine after its length. The
        // explicit size of 4 is needed because the literal ends in a zero byte, where a plain C
        // string would stop.
        segmentPastEnd = body + std::string("\xFF\xFE\x10\x00", 4) + "a comment";
    }
};

// Image data cut short with the markers intact: the walk cannot see it, the decode check can.
TEST(JpegSource, TheFullDecodeCheckRefusesGarbledImageDataThatTheWalkLetsThrough) {
    test::TempDir dir;
    test::JpegSpec spec;
    spec.width = 160;
    spec.height = 120;
    std::string bytes = test::WriteTestJpeg(dir.File("good.jpg"), spec);
    const std::size_t sos = bytes.find("\xFF\xDA");
    // The coded samples begin here, after the scan header. With data at 600 and a file of 5602
    // bytes, 5000 bytes lie between here and the end marker, and the cut below keeps the first
    // 2500.
    const std::size_t data = sos + 2 + ((static_cast<unsigned char>(bytes[sos + 2]) << 8) | static_cast<unsigned char>(bytes[sos + 3]));
    // Half the image data dropped, the end-of-image marker kept.
    bytes = bytes.substr(0, data + (bytes.size() - 2 - data) / 2) + "\xFF\xD9";
    test::WriteFile(dir.File("garbled.jpg"), bytes);
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with the decode check" : "without it");
        RecordingReporter reporter;
        {
            PdfDocument document(dir.File("out.pdf"), true, reporter, SilentTrace());
            document.verifyJpeg = verify;
            document.AddImageFile(dir.File("garbled.jpg"));
            document.AddImageFile(dir.File("good.jpg"));
            ASSERT_TRUE(document.Finish());
        }
        EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
        // Without the check the garbled file still gets its page; with it, good.jpg alone does,
        // which shows that the refusal does not stop the run.
        EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), verify ? 1 : 2);
        if (verify) {
            ASSERT_EQ(reporter.skipped.size(), 1u);
            EXPECT_NE(reporter.skipped[0].find("garbled.jpg: damaged JPEG: the full decode check failed (Corrupt JPEG data"),
                      std::string::npos) << reporter.skipped[0];
        } else {
            EXPECT_TRUE(reporter.skipped.empty());
        }
    }
}

TEST(JpegSource, FilesThatAreNotUsableJpegsGiveNoPageAndLeaveNoBytes) {
    const DamagedJpegs damaged;
    struct Case {
        const char* name;
        std::string content;  // empty: a two-component JPEG is written instead
        const char* reason;
    } cases[] = {
        {"two.jpg", "", "unsupported JPEG colour space (2 components)"},
        {"text.jpg", "this is not a JPEG file at all", "not a JPEG file"},
        {"empty.jpg", std::string(), "not a JPEG file"},
        {"missing.jpg", "-", "cannot be read"},
        {"truncated.jpg", damaged.truncated,
         "damaged JPEG: the JPEG data are truncated (the image data stop before the end-of-image marker)"},
        {"scan.jpg", damaged.badScanId, "damaged JPEG: invalid component id 9 in a JPEG scan header"},
        {"segment.jpg", damaged.segmentPastEnd,
         "damaged JPEG: the JPEG data are truncated (a segment runs past the end of the file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File(c.name);
        // This case is told by its name, since empty content also stands for the zero-byte
        // empty.jpg. A content of "-" leaves the file unwritten, so that opening it fails.
        if (std::string(c.name) == "two.jpg") {
            test::JpegSpec spec;
            spec.kind = "two";
            test::WriteTestJpeg(path, spec);
        } else if (c.content != "-") {
            test::WriteFile(path, c.content);
        }
        // A good page after the bad file: it must be object 1, as if the bad file never was.
        test::WriteTestJpeg(dir.File("good.jpg"), test::JpegSpec{});
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {path, dir.File("good.jpg")}, reporter);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(path + ": " + c.reason), std::string::npos) << reporter.skipped[0];
        EXPECT_EQ(pdf.Stream(1), test::ReadFile(dir.File("good.jpg")));
        EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), 1);
    }
}

TEST(JpegSource, ExtensionsInAnyCaseAndTheLongFormAreAccepted) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.jpg", "b.JPG", "c.Jpg", "d.jpeg", "e.JPEG"}) {
        test::WriteTestJpeg(dir.File(name), test::JpegSpec{});
        inputs.push_back(dir.File(name));
    }
    // A JPEG of another name is read as a JPEG too (its content decides); a text is refused by name.
    test::WriteFile(dir.File("f.jpq"), "hello, not a picture");
    inputs.push_back(dir.File("f.jpq"));
    RecordingReporter reporter;
    Convert(dir, inputs, reporter);
    // Five pages from six inputs: the last is the text, and its extension appears in the reason.
    EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), 5);
    ASSERT_EQ(reporter.skipped.size(), 1u);
    EXPECT_NE(reporter.skipped[0].find("unsupported file type \".jpq\""), std::string::npos);
}

TEST(JpegSource, PageLooksLikeTheJpeg) {
    test::TempDir dir;
    test::JpegSpec spec;
    spec.width = 64;
    spec.height = 48;
    test::WriteTestJpeg(dir.File("in.jpg"), spec);
    RecordingReporter reporter;
    Convert(dir, {dir.File("in.jpg")}, reporter);
    const test::RgbImage page = test::RenderPage(dir.File("out.pdf"));
    test::RgbImage expected{64, 48, test::TestGradient(64, 48)};
    ASSERT_EQ(page.width, 64);
    ASSERT_EQ(page.height, 48);
    // The mean would show a shift of the whole picture, the maximum a fault confined to a few
    // pixels that the mean would average away.
    EXPECT_LT(test::MeanDifference(page, expected), 4.0);
    EXPECT_LT(test::MaxDifference(page, expected), 40);
}

}  // namespace
}  // namespace quorvel
