// HEIC and AVIF pages: what they show against libheif's own decode (colour re-coded as JPEG,
// alpha as a soft mask over white), the file's rotation and mirroring applied, every top-level
// image of a file a page with the primary one first and thumbnails left out, and files that give
// no page, with a reason and nothing left in the PDF.
#include <gtest/gtest.h>

#include "pdf/PdfDocument.h"
#include "sources/HeifFixtures.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::Convert;
using test::HeifImageSpec;
using test::RecordingReporter;
using test::RgbImage;

// The rendered colour at (x, y) is within `tolerance` of (r, g, b) on every channel.
::testing::AssertionResult ColourNear(const RgbImage& image, int x, int y, const std::uint8_t* rgb, int tolerance = 24) {
    // The worst channel decides. Against white, a pixel of (250, 240, 225) is off by 5, 15 and 30,
    // so it fails at the default tolerance of 24 although two of its channels are near.
    const int d = std::max({std::abs(image.R(x, y) - rgb[0]), std::abs(image.G(x, y) - rgb[1]),
                            std::abs(image.B(x, y) - rgb[2])});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(image.R(x, y)) << ","
                                         << int(image.G(x, y)) << "," << int(image.B(x, y)) << ", expected "
                                         << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
}

TEST(HeifSource, PagesShowWhatLibheifDecodesWithAlphaOverWhite) {
    struct Case {
        const char* name;
        bool avif;
        bool alpha;
    } cases[] = {{"photo.heic", false, false}, {"logo.HEIC", false, true}, {"photo.avif", true, false},
                 {"logo.avif", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const test::RgbaPicture picture = test::Quadrants(64, 48, c.alpha);
        const std::string file = test::WriteHeif(dir.File(c.name), {{picture, c.alpha}}, 0, c.avif);
        RecordingReporter reporter;
        const test::PdfFile pdf = Convert(dir, {file}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
        EXPECT_EQ(pdf.Bytes().compare(0, 9, "%PDF-1.4\n"), 0);
        // One JPEG with or without opacity: a mask coded as JPEG too would make this two. /SMask
        // is counted where it is referred to, in the dictionary of the colour image.
        ASSERT_EQ(pdf.ObjectsContaining("/DCTDecode").size(), 1u);
        EXPECT_EQ(pdf.ObjectsContaining("/SMask").size(), c.alpha ? 1u : 0u);

        const RgbImage page = test::RenderPagePixels(dir.File("out.pdf"));
        const RgbImage reference = test::DecodeHeifOnWhite(file);
        ASSERT_EQ(page.width, 64);
        ASSERT_EQ(page.height, 48);
        EXPECT_LT(test::MeanDifference(page, reference), 3.0);
        // Quadrant middles: the colours as drawn, and white where the picture is transparent.
        static const std::uint8_t white[3] = {255, 255, 255};
        // A quadrant is 32 by 24, so its middle lies at least 12 pixels from an edge, away from
        // the blending that lossy coding causes at a colour border.
        EXPECT_TRUE(ColourNear(page, 16, 12, picture.At(16, 12)));
        EXPECT_TRUE(ColourNear(page, 16, 36, picture.At(16, 36)));
        // The transparent part is the right half, so both quadrants at x = 48 turn white there and
        // keep their own colours in the opaque pictures.
        EXPECT_TRUE(ColourNear(page, 48, 12, c.alpha ? white : picture.At(48, 12)));
        EXPECT_TRUE(ColourNear(page, 48, 36, c.alpha ? white : picture.At(48, 36)));
    }
}

TEST(HeifSource, TheFilesRotationAndMirroringAreApplied) {
    const test::RgbaPicture picture = test::Quadrants(64, 32);
    struct Case {
        heif_orientation orientation;
        // Page size once the file's orientation is applied. A quarter turn makes 64 x 32 into 32 x
        // 64 with quadrants of 16 x 32; the stored top left then lands at the top right, whose
        // middle is (24, 16), and the stored bottom left at the top left, (8, 16).
        int width, height;
        // Where the stored picture's top left, top right and bottom left quadrants show.
        int topLeft[2], topRight[2], bottomLeft[2];
    } cases[] = {
        {heif_orientation_rotate_90_cw, 32, 64, {24, 16}, {24, 48}, {8, 16}},
        {heif_orientation_flip_horizontally, 64, 32, {48, 8}, {16, 8}, {48, 24}},
        {heif_orientation_rotate_180, 64, 32, {48, 24}, {16, 24}, {48, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        test::TempDir dir;
        HeifImageSpec spec{picture};
        spec.orientation = c.orientation;
        const std::string file = test::WriteHeif(dir.File("turned.heic"), {spec});
        RecordingReporter reporter;
        Convert(dir, {file}, reporter);
        const RgbImage page = test::RenderPagePixels(dir.File("out.pdf"));
        // A page left unturned must stop here: the point (24, 48) of the first row lies outside a
        // page 32 pixels high.
        ASSERT_EQ(page.width, c.width);
        ASSERT_EQ(page.height, c.height);
        EXPECT_TRUE(ColourNear(page, c.topLeft[0], c.topLeft[1], picture.At(0, 0)));
        EXPECT_TRUE(ColourNear(page, c.topRight[0], c.topRight[1], picture.At(63, 0)));
        EXPECT_TRUE(ColourNear(page, c.bottomLeft[0], c.bottomLeft[1], picture.At(0, 31)));
        EXPECT_LT(test::MeanDifference(page, test::DecodeHeifOnWhite(file)), 3.0);
    }
}

TEST(HeifSource, IgnoringOrientationShowsTheImageAsCoded) {
    test::TempDir dir;
    const test::RgbaPicture picture = test::Quadrants(64, 32);
    HeifImageSpec spec{picture};
    spec.orientation = heif_orientation_rotate_90_cw;
    const std::string file = test::WriteHeif(dir.File("turned.heic"), {spec});
    const std::string pdf = dir.File("stored.pdf");
    RecordingReporter reporter;
    {
        // The document is built by hand, not through Convert, because the option is a member of it
        // and has to be set before the file is added. The inner block ends its life before other
        // programs read the PDF.
        PdfDocument document(pdf, true, reporter, SilentTrace());
        document.ignoreOrientation = true;
        document.AddImageFile(file);
        ASSERT_TRUE(document.Finish());
    }
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
    const RgbImage page = test::RenderPagePixels(pdf);
    ASSERT_EQ(page.width, 64);
    ASSERT_EQ(page.height, 32);
    // (16, 8) is the middle of the top left quadrant of 32 x 16; with the turn applied this colour
    // would be at (24, 16) instead.
    EXPECT_TRUE(ColourNear(page, 16, 8, picture.At(0, 0)));
    EXPECT_TRUE(ColourNear(page, 48, 8, picture.At(63, 0)));
    EXPECT_TRUE(ColourNear(page, 16, 24, picture.At(0, 31)));
}

TEST(HeifSource, EveryTopLevelImageIsAPagePrimaryFirstThumbnailsLeftOut) {
    test::TempDir dir;
    std::vector<HeifImageSpec> images = {{test::Solid(40, 24, 220, 30, 30)},
                                         {test::Solid(24, 40, 30, 200, 40)},
                                         {test::Solid(32, 32, 30, 40, 210)}};
    // Two of the three images carry a thumbnail: taken for pages, they would make the count below
    // 5 and not 3.
    images[0].thumbnail = 16;
    images[1].thumbnail = 16;
    const std::string file = test::WriteHeif(dir.File("burst.heif"), images, 1);
    RecordingReporter reporter;
    Convert(dir, {file}, reporter);
    ASSERT_EQ(test::PdfPageCount(dir.File("out.pdf")), 3);
    // Pairs of page number, from 1, and index into images, from 0. The primary image 1 moves to
    // the front, and 0 and 2 follow in their file order.
    const std::pair<int, int> pageImage[] = {{1, 1}, {2, 0}, {3, 2}};
    for (const auto& [page, image] : pageImage) {
        SCOPED_TRACE(page);
        const RgbImage rendered = test::RenderPagePixels(dir.File("out.pdf"), page);
        const test::RgbaPicture& picture = images[static_cast<std::size_t>(image)].picture;
        ASSERT_EQ(rendered.width, picture.width);
        ASSERT_EQ(rendered.height, picture.height);
        EXPECT_TRUE(ColourNear(rendered, picture.width / 2, picture.height / 2, picture.At(0, 0)));
    }
}

TEST(HeifSource, DamagedFilesGiveAReasonAndNoPage) {
    test::TempDir dir;
    const std::string good = test::WriteHeif(dir.File("good.heic"), {{test::Quadrants(32, 32)}});
    const std::string bytes = test::ReadFile(good);
    // The coded picture's data (at the end of the file, in the mdat box) cut off, or its first
    // unit claiming more bytes than there are.
    std::string overlong = bytes;
    const std::size_t mdat = bytes.rfind("mdat");
    // Without this check npos + 4 would wrap round to 3 and the replacement would hit the start of
    // the file.
    ASSERT_NE(mdat, std::string::npos);
    // The four bytes after the box type are the length of the first coded unit, and become
    // 0x7fffffff, about 2 GB. The file keeps its size, so offsets stored elsewhere in it still
    // point to the right place.
    overlong.replace(mdat + 4, 4, "\x7f\xff\xff\xff");
    const std::pair<std::string, std::string> cases[] = {
        {"empty.heic", ""},
        {"text.avif", "this is not an image file at all"},
        {"header-only.heic", bytes.substr(0, 40)},
        {"truncated.heic", bytes.substr(0, bytes.size() * 2 / 3)},
        {"overlong.heic", overlong},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        test::TempDir run;
        test::WriteFile(run.File(name), content);
        RecordingReporter reporter;
        const test::PdfFile pdf = Convert(run, {run.File(name), good}, reporter);
        // The good file still gives its page after the bad one, and only it.
        EXPECT_EQ(test::PdfPageCount(run.File("out.pdf")), 1);
        EXPECT_EQ(pdf.ObjectsContaining("/DCTDecode").size(), 1u);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        // rfind with position 0 can match only at the start, so this asks for the message to begin
        // with the path and a colon.
        EXPECT_EQ(reporter.skipped[0].rfind(run.File(name) + ": ", 0), 0u) << reporter.skipped[0];
        // The path is followed by two characters, a colon and a space, so more than 10 extra means
        // a reason of at least nine characters.
        EXPECT_GT(reporter.skipped[0].size(), run.File(name).size() + 10) << reporter.skipped[0];
    }
}

}  // namespace
}  // namespace quorvel
