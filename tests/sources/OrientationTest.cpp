// Pictures shown upright by the orientation their file gives, the data left as they are: JPEGs
// with EXIF orientations 1 to 8 rendered by poppler and MuPDF, PNGs with eXIf laid out on pages
// like the same picture stored upright, orientations that are not usable and the option that
// ignores them giving the page as stored.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/PngFixtures.h"
#include "support/ConvertSupport.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;
using test::RgbImage;

// Converts one file into dir/name (which must pass qpdf) with the layout and option given.
PdfFile ConvertOne(const test::TempDir& dir, const std::string& input, const std::string& name,
                   const PageLayout& layout = PageLayout{}, bool ignoreOrientation = false) {
    const std::string pdf = dir.File(name);
    test::RecordingReporter reporter;
    PdfDocument document(pdf, true, reporter, SilentTrace());
    document.pageLayout = layout;
    document.ignoreOrientation = ignoreOrientation;
    EXPECT_TRUE(document.AddImageFile(input)) << (reporter.skipped.empty() ? "" : reporter.skipped[0]);
    EXPECT_TRUE(document.Finish());
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    return PdfFile::Load(pdf);
}

// The page object and the content stream's data: what places the image.
std::string PageText(const PdfFile& pdf) {
    const std::vector<int> pages = pdf.ObjectsContaining("/Type/Page\n");
    const std::vector<int> contents = pdf.ObjectsContaining(" q\nq\n");
    if (pages.empty() || contents.empty()) return "";
    const std::string page = pdf.Object(pages[0]);
    return page.substr(page.find("/MediaBox")) + pdf.Stream(contents[0]);
}

// A 16 x 8 gradient JPEG (red grows to the right, green downwards) with the EXIF block given.
struct OrientedJpeg {
    std::string plain;  // without EXIF
    std::string bytes;
};
OrientedJpeg MakeJpeg(const test::TempDir& dir, const std::string& block) {
    OrientedJpeg jpeg;
    jpeg.plain = test::WriteTestJpeg(dir.File("plain.jpg"), test::JpegSpec{});
    jpeg.bytes = test::WithExifSegment(jpeg.plain, block);
    return jpeg;
}

const char* const kStoredPage = "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Contents[";
const char* const kStoredMatrix = "16.0000 0.0000 0.0000 8.0000 0.0000 0.0000 cm\n";

TEST(Orientation, JpegPagesShowEveryOrientationUprightWithTheFileUnchanged) {
    struct Case {
        int orientation;
        const char* pageLines;  // MediaBox (the page before turning) and /Rotate
        const char* matrix;
    } cases[] = {
        {1, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Contents[", kStoredMatrix},
        {2, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Contents[", "-16.0000 0.0000 0.0000 8.0000 16.0000 0.0000 cm\n"},
        {3, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Rotate 180\n", kStoredMatrix},
        {4, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Contents[", "16.0000 0.0000 0.0000 -8.0000 0.0000 8.0000 cm\n"},
        {5, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Rotate 90\n", "16.0000 0.0000 0.0000 -8.0000 0.0000 8.0000 cm\n"},
        {6, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Rotate 90\n", kStoredMatrix},
        {7, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Rotate 90\n", "-16.0000 0.0000 0.0000 8.0000 16.0000 0.0000 cm\n"},
        {8, "/MediaBox[0.0000 0.0000  16.0000   8.0000]\n/Rotate 270\n", kStoredMatrix},
    };
    for (const Case& c : cases) {
        for (bool little : {false, true}) {
            SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (little ? ", II" : ", MM"));
            test::TempDir dir;
            const OrientedJpeg jpeg = MakeJpeg(dir, test::ExifBlock(c.orientation, little));
            test::WriteFile(dir.File("in.jpg"), jpeg.bytes);
            const PdfFile pdf = ConvertOne(dir, dir.File("in.jpg"), "out.pdf");
            EXPECT_EQ(pdf.Stream(1), jpeg.bytes);
            const std::string text = PageText(pdf);
            EXPECT_NE(text.find(c.pageLines), std::string::npos) << text;
            EXPECT_NE(text.find(c.matrix), std::string::npos) << text;
            if (little) continue;  // the pixels once per orientation
            const RgbImage expected = test::Oriented(test::DecodeJpeg(jpeg.plain), c.orientation);
            for (const RgbImage& shown : {test::RenderPagePixels(dir.File("out.pdf")),
                                          test::RenderPagePixelsWithMupdf(dir.File("out.pdf"))}) {
                ASSERT_EQ(shown.width, expected.width);
                ASSERT_EQ(shown.height, expected.height);
                EXPECT_LE(test::MaxDifference(shown, expected), 3);
            }
        }
    }
}

TEST(Orientation, UnusableOrientationsAndTheOptionGiveThePageAsStored) {
    std::string damagedDirectory = test::ExifBlock(6);
    damagedDirectory[7] = 0x7F;  // the first directory far past the block's end
    struct Case {
        const char* name;
        std::string block;
        bool ignore;
    } cases[] = {
        {"orientation 0", test::ExifBlock(0), false},
        {"orientation 9", test::ExifBlock(9, true), false},
        {"a damaged directory", damagedDirectory, false},
        {"a block cut short", test::ExifBlock(6).substr(0, 15), false},
        {"orientation 6, ignored", test::ExifBlock(6), true},
        {"orientation 7, ignored", test::ExifBlock(7, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const OrientedJpeg jpeg = MakeJpeg(dir, c.block);
        test::WriteFile(dir.File("in.jpg"), jpeg.bytes);
        const PdfFile pdf = ConvertOne(dir, dir.File("in.jpg"), "out.pdf", PageLayout{}, c.ignore);
        EXPECT_EQ(pdf.Stream(1), jpeg.bytes);
        // As the file without EXIF gives it: same page object and content stream.
        const PdfFile plain = ConvertOne(dir, dir.File("plain.jpg"), "plain.pdf");
        EXPECT_EQ(PageText(pdf), PageText(plain));
        EXPECT_NE(PageText(pdf).find(std::string(kStoredPage)), std::string::npos);
        EXPECT_NE(PageText(pdf).find(kStoredMatrix), std::string::npos);
    }
}

// A PNG with noise in every pixel, 12 x 5, stored as `stored` shows it.
test::PngSpec NoisePng(bool interlaced) {
    test::PngSpec spec;
    spec.width = 12;
    spec.height = 5;
    spec.interlaced = interlaced;
    return spec;
}

TEST(Orientation, PngPagesAreLaidOutAsThePictureStoredUpright) {
    PageLayout landscape;  // the image four points per pixel inside 10 pt margins, page turned with it
    landscape.pageWidth = 68;
    landscape.pageHeight = 40;
    landscape.orientation = PageOrientation::Auto;
    landscape.margins = {10, 10, 10, 10};
    PageLayout fill;  // covering a 60 x 30 area, cut at the margins
    fill.pageWidth = 80;
    fill.pageHeight = 50;
    fill.fit = PageFit::Fill;
    fill.margins = {10, 10, 10, 10};
    struct Case {
        const char* name;
        PageLayout layout;
        bool interlaced;
        std::vector<int> orientations;
    } cases[] = {
        {"own size", PageLayout{}, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"own size, decoded route", PageLayout{}, true, {3, 5, 6}},
        {"page turned with the picture", landscape, false, {2, 5, 6, 8}},
        {"filled and cut at the margins", fill, false, {3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        const std::string stored = test::EncodePng(NoisePng(c.interlaced));
        const RgbImage pixels = test::DecodePngOnWhite(stored);
        for (int orientation : c.orientations) {
            SCOPED_TRACE(testing::Message() << c.name << ", orientation " << orientation);
            test::TempDir dir;
            test::WriteFile(dir.File("oriented.png"), test::WithExifChunk(stored, test::ExifBlock(orientation)));
            test::WriteFile(dir.File("upright.png"), test::EncodeRgbPng(test::Oriented(pixels, orientation)));
            const PdfFile oriented = ConvertOne(dir, dir.File("oriented.png"), "oriented.pdf", c.layout);
            ConvertOne(dir, dir.File("upright.png"), "upright.pdf", c.layout);
            if (!c.interlaced) {
                EXPECT_EQ(oriented.Stream(1), test::IdatData(stored));
            }
            // One sample per point, inside each pixel's block: poppler's edges of a mirrored image
            // may fall one device pixel apart from those of the same image drawn unmirrored.
            EXPECT_EQ(test::MaxDifference(test::RenderPagePixels(dir.File("oriented.pdf")),
                                          test::RenderPagePixels(dir.File("upright.pdf"))),
                      0);
            EXPECT_EQ(test::MaxDifference(test::RenderPagePixelsWithMupdf(dir.File("oriented.pdf")),
                                          test::RenderPagePixelsWithMupdf(dir.File("upright.pdf"))),
                      0);
        }
    }
}

}  // namespace
}  // namespace quorvel
