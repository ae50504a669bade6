// The window's page layout choices: what the controls show and give back, and the layout the
// stored texts make (or the sentence the user sees when they cannot make a page).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>

#include "app/PageLayoutBox.h"

namespace quorvel::app {
namespace {

TEST(PageLayoutBox, ShowsAndGivesBackTheStoredTexts) {
    PageLayoutBox box;
    EXPECT_EQ(box.PageSizeCombo()->currentText(), "Image size");
    EXPECT_FALSE(box.FitCombo()->isEnabled());  // nothing to fit into without a page size
    EXPECT_FALSE(box.AutoOrientCheck()->isEnabled());

    box.SetValues({"letter", "FILL", "12.5mm", 1});
    EXPECT_EQ(box.PageSizeCombo()->currentText(), "Letter");
    EXPECT_TRUE(box.FitCombo()->isEnabled());
    EXPECT_TRUE(box.AutoOrientCheck()->isEnabled());
    EXPECT_DOUBLE_EQ(box.MarginSpin()->value(), 12.5);
    const PageLayoutValues back = box.Values();
    EXPECT_EQ(back.pageSize, "Letter");
    EXPECT_EQ(back.fit, "fill");
    EXPECT_EQ(back.margin, "12.5mm");
    EXPECT_EQ(back.autoOrient, 1);

    // A size of the user's own stays offered; an unknown fit or margin falls back to the default.
    box.SetValues({"210x148mm", "sideways", "wide", 0});
    EXPECT_EQ(box.PageSizeCombo()->currentText(), "210x148mm");
    EXPECT_EQ(box.Values().pageSize, "210x148mm");
    EXPECT_EQ(box.Values().fit, "into");
    EXPECT_EQ(box.Values().margin, "0mm");
    box.PageSizeCombo()->setCurrentIndex(0);
    EXPECT_EQ(box.Values().pageSize, "");
    EXPECT_FALSE(box.FitCombo()->isEnabled());
}

TEST(PageLayoutBox, StoredTextsMakeTheLayoutOrSayWhyNot) {
    struct Case {
        PageLayoutValues values;
        bool ok;
        double pageWidth;
        PageFit fit;
        PageOrientation orientation;
        const char* says;
    } cases[] = {
        {{"", "into", "0mm", 0}, true, 0, PageFit::Into, PageOrientation::AsGiven, ""},
        {{"", "fill", "5mm", 1}, true, 0, PageFit::Into, PageOrientation::AsGiven, ""},  // fit needs a page
        {{"A4", "exact", "10mm", 1}, true, 210 * 72 / 25.4, PageFit::Exact, PageOrientation::Auto, ""},
        {{"Legal", "shrink", "0mm", 0}, true, 612, PageFit::Shrink, PageOrientation::AsGiven, ""},
        // In millimetres, as typed, with the largest margin that would do.
        {{"A5", "into", "100mm", 0}, false, 0, PageFit::Into, PageOrientation::AsGiven,
         "a margin of 100.0 mm leaves no room on the page (A5, 148.0 × 210.0 mm): it must be less than 74.0 mm"},
        {{"A7", "into", "0mm", 0}, false, 0, PageFit::Into, PageOrientation::AsGiven, "is not a page size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.pageSize.toStdString() + " " + c.values.fit.toStdString() + " " +
                     c.values.margin.toStdString());
        PageLayout layout;
        std::string error;
        ASSERT_EQ(PageLayoutBox::MakeLayout(c.values, layout, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        EXPECT_NEAR(layout.pageWidth, c.pageWidth, 1e-9);
        EXPECT_EQ(layout.fit, c.fit);
        EXPECT_EQ(layout.orientation, c.orientation);
    }
}

}  // namespace
}  // namespace quorvel::app
