// The layout function from tables: an image's own size, the page asked for, the orientation, the
// fit and the margins give the page and the image's rectangle as the page writer prints them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "pdf/PageLayout.h"
#include "pdf/PageLayoutText.h"

namespace quorvel {
namespace {

// Millimetres to points: 210 mm is 595.2756 pt and 297 mm is 841.8898 pt. The constants keep full
// precision; the tables below hold the values rounded to four decimals.
constexpr double kA4Width = 210 * 72 / 25.4;
constexpr double kA4Height = 297 * 72 / 25.4;
constexpr double kTenMm = 10 * 72 / 25.4;

// The page is upright here, so AsGiven leaves it in portrait and only Landscape or Auto can turn
// it.
PageLayout A4(PageFit fit, PageOrientation orientation = PageOrientation::AsGiven, PageMargins margins = {}) {
    PageLayout layout;
    layout.pageWidth = kA4Width;
    layout.pageHeight = kA4Height;
    layout.fit = fit;
    layout.orientation = orientation;
    layout.margins = margins;
    return layout;
}

// The orientation stays at its default, which does not turn the page: a page given wider than high
// stays that way.
PageLayout Sized(double width, double height, PageFit fit, PageMargins margins = {}) {
    PageLayout layout;
    layout.pageWidth = width;
    layout.pageHeight = height;
    layout.fit = fit;
    layout.margins = margins;
    return layout;
}

// The page size is left unset, so the page grows out of the image: 100 x 50 with margins 5, 10,
// 15, 20 gives 20 + 100 + 10 = 130 across and 5 + 50 + 15 = 70 down.
PageLayout ImageSizeWithMargins(PageMargins margins) {
    PageLayout layout;
    layout.margins = margins;
    return layout;
}

// Into takes the smaller of the two scales and Fill the larger. For 400 x 300 on A4 these are
// 595.2756 / 400 = 1.488 and 841.8898 / 300 = 2.806. Into is thus 446.4567 high, with half of the
// remaining height, 197.7165, below it; Fill is 1122.5197 wide and starts at (595.2756 -
// 1122.5197) / 2 = -263.622. Shrink acts as Into but does not enlarge.
TEST(PageLayout, PlacesTheImageAsTheTableSays) {
    struct Case {
        const char* what;
        float width, height;  // the image's own size in points
        PageLayout layout;
        // Page width and height, then the image's x, y, width, height, as printed with "%.4f".
        double page[2];
        // The y value counts from the bottom edge of the page. Margins are listed top, right,
        // bottom, left, so {10, 20, 30, 40} on 200 x 100 puts the image at x 40, y 30 with 140 x
        // 60 left for it.
        double image[4];
    } cases[] = {
        {"no layout: the page is the image", 640, 480, PageLayout{}, {640, 480}, {0, 0, 640, 480}},
        {"a fractional own size is rounded as it was always printed", 240.24f, 0.03125f, PageLayout{},
         {240.24, 0.0312}, {0, 0, 240.24, 0.0312}},
        {"landscape image into portrait A4: bands above and below", 400, 300, A4(PageFit::Into),
         {595.2756, 841.8898}, {0, 197.7165, 595.2756, 446.4567}},
        {"fill covers the page, sides cut", 400, 300, A4(PageFit::Fill),
         {595.2756, 841.8898}, {-263.622, 0, 1122.5197, 841.8898}},
        {"exact stretches", 400, 300, A4(PageFit::Exact), {595.2756, 841.8898}, {0, 0, 595.2756, 841.8898}},
        {"shrink keeps a small image at its own size, centred", 400, 300, A4(PageFit::Shrink),
         {595.2756, 841.8898}, {97.6378, 270.9449, 400, 300}},
        {"shrink makes a large image smaller like into", 4000, 3000, A4(PageFit::Shrink),
         {595.2756, 841.8898}, {0, 197.7165, 595.2756, 446.4567}},
        {"auto-orient turns the page for a landscape image", 400, 300, A4(PageFit::Into, PageOrientation::Auto),
         {841.8898, 595.2756}, {24.0945, 0, 793.7008, 595.2756}},
        {"auto-orient keeps portrait for a portrait image", 300, 400, A4(PageFit::Into, PageOrientation::Auto),
         {595.2756, 841.8898}, {0, 24.0945, 595.2756, 793.7008}},
        {"landscape forced for a portrait image", 300, 400, A4(PageFit::Into, PageOrientation::Landscape),
         {841.8898, 595.2756}, {197.7165, 0, 446.4567, 595.2756}},
        {"portrait forced on a page given across", 400, 300,
         Sized(kA4Height, kA4Width, PageFit::Exact), {841.8898, 595.2756}, {0, 0, 841.8898, 595.2756}},
        {"portrait forced turns it upright", 400, 300,
         [] {
             // The same page given across as in the case before, but Portrait swaps its sides,
             // while AsGiven kept them.
             PageLayout l = Sized(kA4Height, kA4Width, PageFit::Exact);
             l.orientation = PageOrientation::Portrait;
             return l;
         }(),
         {595.2756, 841.8898}, {0, 0, 595.2756, 841.8898}},
        {"10 mm margins: centred in the area left", 400, 300,
         A4(PageFit::Into, PageOrientation::AsGiven, {kTenMm, kTenMm, kTenMm, kTenMm}),
         {595.2756, 841.8898}, {28.3465, 218.9764, 538.5827, 403.937}},
        {"four different margins with exact", 50, 50, Sized(200, 100, PageFit::Exact, {10, 20, 30, 40}),
         {200, 100}, {40, 30, 140, 60}},
        {"margins without a page size go around the image", 100, 50, ImageSizeWithMargins({5, 10, 15, 20}),
         {130, 70}, {20, 15, 100, 50}},
        {"fill with margins overflows the area", 100, 100, Sized(200, 100, PageFit::Fill, {10, 10, 10, 10}),
         {200, 100}, {10, -40, 180, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagePlacement p;
        std::string reason;
        ASSERT_TRUE(c.layout.Place(c.width, c.height, p, reason)) << reason;
        // Literals of four decimals can be compared this tightly because Place hands back values
        // already rounded as they will be printed.
        EXPECT_DOUBLE_EQ(p.pageWidth, c.page[0]);
        EXPECT_DOUBLE_EQ(p.pageHeight, c.page[1]);
        EXPECT_DOUBLE_EQ(p.imageX, c.image[0]);
        EXPECT_DOUBLE_EQ(p.imageY, c.image[1]);
        EXPECT_DOUBLE_EQ(p.imageWidth, c.image[2]);
        EXPECT_DOUBLE_EQ(p.imageHeight, c.image[3]);
    }
}

// The area inside the margins is 180 x 80, and the square image is scaled by 1.8 to 180 x 180. It
// would run into the top and bottom margins, so the clip rectangle is that area. Without margins
// the page edge itself does the cutting, and Into stays inside its area, so neither needs a clip.
TEST(PageLayout, FillIsCutAtTheMarginsOnlyWhenThereAreMargins) {
    PagePlacement p;
    std::string reason;
    ASSERT_TRUE(Sized(200, 100, PageFit::Fill, {10, 10, 10, 10}).Place(100, 100, p, reason)) << reason;
    EXPECT_TRUE(p.clip);
    EXPECT_DOUBLE_EQ(p.clipX, 10);
    EXPECT_DOUBLE_EQ(p.clipY, 10);
    EXPECT_DOUBLE_EQ(p.clipWidth, 180);
    EXPECT_DOUBLE_EQ(p.clipHeight, 80);
    // The placement is reused on purpose or not, but its clip is still true from the call above,
    // so this also needs Place to reset the flag.
    ASSERT_TRUE(Sized(200, 100, PageFit::Fill).Place(100, 100, p, reason)) << reason;
    EXPECT_FALSE(p.clip);
    ASSERT_TRUE(Sized(200, 100, PageFit::Into, {10, 10, 10, 10}).Place(100, 100, p, reason)) << reason;
    EXPECT_FALSE(p.clip);
}

TEST(PageLayout, RoundsAsPrintfPrints) {
    // Halves of the last printed digit go to even, as printf does; tiny values never print "-0".
    for (float value : {0.03125f, 0.09375f, 1.0f / 3, 595.2756f, 12345.678f}) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.4f", static_cast<double>(value));
        EXPECT_EQ(PageLayout::AsWritten(value), std::strtod(printed, nullptr)) << printed;
    }
    char printed[64];
    // Compared as text, since -0.0 == 0.0 holds for numbers and would hide a printed minus sign.
    std::snprintf(printed, sizeof printed, "%.4f", PageLayout::AsWritten(-0.00001));
    EXPECT_STREQ(printed, "0.0000");
}

// Place returns false and gives a reason for an unusable image size as well as for an unusable
// layout. The limits show in the cases: 1/65536 prints as 0.0000, and 14401 is one point past 200
// x 72 = 14400.
TEST(PageLayout, RefusesWhatCannotMakeAPage) {
    struct Case {
        const char* what;
        float width, height;
        PageLayout layout;
        const char* says;
    } cases[] = {
        {"a zero own size", 0, 10, PageLayout{}, "not usable"},
        {"a size that is not a number", std::numeric_limits<float>::quiet_NaN(), 10, PageLayout{}, "not usable"},
        {"an own size that prints as 0", 1.0f / 65536, 10, PageLayout{}, "not usable"},
        {"a page side of 0", 10, 10, Sized(0, 5 * 72 / 25.4, PageFit::Into), "each side must be between"},
        {"a page side past 200 in", 10, 10, Sized(14401, 100, PageFit::Into), "each side must be between"},
        {"margins wider than A4", 10, 10,
         A4(PageFit::Into, PageOrientation::AsGiven, {0, 200 * 72 / 25.4, 0, 200 * 72 / 25.4}), "leave no room"},
        {"margins that fit only across, with pages that turn", 10, 10,
         A4(PageFit::Into, PageOrientation::Auto, {0, 350, 0, 300}), "leave no room"},
        {"a negative margin", 10, 10, ImageSizeWithMargins({-1, 0, 0, 0}), "margins must be between"},
        {"a resolution below 1 dpi",
         10, 10,
         [] {
             // The resolution is checked even though Place gets the image size in points and has
             // no pixels to convert.
             PageLayout l;
             l.defaultDpi = 0.5;
             return l;
         }(),
         "resolution"},
        {"forcing no resolution", 10, 10,
         [] {
             // Forcing needs a value to force, and defaultDpi is not set here.
             PageLayout l;
             l.forceDpi = true;
             return l;
         }(),
         "forced resolution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagePlacement p;
        std::string reason;
        EXPECT_FALSE(c.layout.Place(c.width, c.height, p, reason));
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    }
    std::string reason;
    // Side margins of 350 + 300 = 650 pt fit across the 841.8898 of a landscape A4 but not the
    // 595.2756 of an upright one. Auto may use either, so it was refused above, while Landscape
    // passes. Check judges the layout alone, without an image.
    EXPECT_TRUE(A4(PageFit::Into, PageOrientation::Landscape, {0, 350, 0, 300}).Check(reason)) << reason;
}

// The size is pixels x 72 / dpi, worked out for each axis alone: 600 pixels at 200 dpi give 216
// pt, at 100 dpi 432 pt. A dpi of 0 means none is known; then defaultDpi is used, and if that is 0
// too, one pixel becomes one point.
TEST(PageLayout, TheFilesResolutionWinsUnlessForced) {
    struct Case {
        ImageExtent image;
        double defaultDpi;
        bool force;
        float width, height;
    } cases[] = {
        {{600, 300, 0, 0}, 0, false, 600, 300},         // none anywhere: one point per pixel
        {{600, 300, 300, 300}, 0, false, 144, 72},      // the file's
        {{600, 300, 0, 0}, 150, false, 288, 144},       // --dpi for a file with none
        {{600, 300, 300, 300}, 150, false, 144, 72},    // the file's still wins
        {{600, 300, 300, 300}, 150, true, 288, 144},    // unless forced
        {{600, 600, 200, 100}, 0, false, 216, 432},     // each axis its own
        {{600, 600, 200, 0}, 72, false, 216, 600},      // an axis without one takes --dpi
        {{1001, 7, 300, 300}, 0, false, static_cast<float>(1001 * 72 / 300.0), static_cast<float>(7 * 72 / 300.0)},
    };
    for (const Case& c : cases) {
        PageLayout layout;
        layout.defaultDpi = c.defaultDpi;
        layout.forceDpi = c.force;
        float width = 0, height = 0;
        layout.ImageSizeInPoints(c.image, width, height);
        // Exact equality is meant: the expected 1001 x 72 / 300 is computed in double and narrowed
        // to float once, so rounding at an earlier step could miss it by the last bit.
        EXPECT_EQ(width, c.width) << c.image.widthPixels << " px at " << c.image.xDpi << " dpi";
        EXPECT_EQ(height, c.height) << c.image.heightPixels << " px at " << c.image.yDpi << " dpi";
    }
}

// Names are read in any case. A unit after the second number also covers a first number without
// one, as in "210x297mm", but each may have its own: "1inx72pt" is 72 x 72. Without any unit the
// text is refused, not taken as points.
TEST(PageLayoutText, ReadsWhatPeopleType) {
    struct Case {
        const char* text;
        bool ok;
        double width, height;
    } sizes[] = {
        {"A4", true, kA4Width, kA4Height},
        {"letter", true, 612, 792},
        {"LEGAL", true, 612, 1008},
        {"A3", true, 297 * 72 / 25.4, 420 * 72 / 25.4},
        {"210x297mm", true, kA4Width, kA4Height},
        {"8.5x11in", true, 612, 792},
        {"595x842pt", true, 595, 842},
        {"21X29.7cm", true, kA4Width, kA4Height},
        {"1inx72pt", true, 72, 72},
        {"0x5mm", true, 0, 5 * 72 / 25.4},  // read; refused by Check
        {"210x297", false, 0, 0},
        {"210x297furlongs", false, 0, 0},
        {"x297mm", false, 0, 0},
        {"A6", false, 0, 0},
        {"8,5x11in", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.text);
        double width = -1, height = -1;
        std::string error;
        EXPECT_EQ(PageLayoutText::ReadPageSize(c.text, width, height, error), c.ok) << error;
        if (c.ok) {
            EXPECT_NEAR(width, c.width, 1e-9);
            EXPECT_NEAR(height, c.height, 1e-9);
        } else {
            EXPECT_NE(error.find("is not a page size"), std::string::npos) << error;
        }
    }

    // One length sets all four sides, and four lengths go top, right, bottom, left. A bare 0 needs
    // no unit, while a bare 10 is refused. Two or five lengths, or an empty one between commas,
    // are errors.
    PageMargins m;
    std::string error;
    ASSERT_TRUE(PageLayoutText::ReadMargins("10mm", m, error)) << error;
    EXPECT_NEAR(m.top, kTenMm, 1e-9);
    EXPECT_NEAR(m.left, kTenMm, 1e-9);
    ASSERT_TRUE(PageLayoutText::ReadMargins("1in,2pt,0,1cm", m, error)) << error;
    EXPECT_EQ(m.top, 72);
    EXPECT_EQ(m.right, 2);
    EXPECT_EQ(m.bottom, 0);
    EXPECT_NEAR(m.left, kTenMm, 1e-9);
    for (const char* bad : {"10", "10mm,5mm", "10mm,,5mm,5mm", "ten", "10mm,5mm,5mm,5mm,5mm"}) {
        EXPECT_FALSE(PageLayoutText::ReadMargins(bad, m, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace quorvel
