// The window's page layout: a size, fit and margin chosen in the window reach the PDF and are
// kept between starts; a layout that cannot make a page is said before anything is asked.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QDoubleSpinBox>
#include <QSettings>

#include "DialogFixture.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

// Sets layout controls in the real window, builds from small JPEG files and looks for the result
// in the bytes of the PDF, then in the stored settings and in a window opened anew. Closing comes
// before reading the store, since the choice is expected there after the window has gone. The
// refusal test stops at the message, and the margin test works on the spin box alone with real key
// presses, which need an active window.
class PageLayoutWindowTest : public DialogTest {
protected:
    QString Path(const char* name) const { return QString::fromStdString(temp.File(name)); }
    void ListWideJpeg() {
        // Twice as wide as high, so a picture stretched over an upright page is easily told from
        // one that kept its shape.
        WriteJpeg(Path("wide.jpg"), 80, 40);
        List().AddFile(Path("wide.jpg"));
    }
    static QVariant Stored(const char* name) {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").value(name);
    }
    TempDir temp;
};

TEST_F(PageLayoutWindowTest, TheChosenLayoutReachesThePdfAndIsKept) {
    Open();
    EXPECT_EQ(Find<QComboBox>("pageSizeCombo")->currentText(), "Image size");
    ListWideJpeg();
    Find<QComboBox>("pageSizeCombo")->setCurrentText("A4");
    Find<QComboBox>("pageFitCombo")->setCurrentIndex(2);  // stretched
    Find<QDoubleSpinBox>("pageMarginSpin")->setValue(10);
    const QString target = Path("out.pdf");
    prompts.saveAnswers.push_back(target);
    Button("buildButton")->click();
    ASSERT_TRUE(WaitUntil([this] { return !dialog->IsRunning(); }));
    std::string check;
    ASSERT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
    const std::string pdf = ReadFile(target.toStdString());
    // A4 in points: 210 mm * 72 / 25.4 = 595.2756 and 297 mm gives 841.8898.
    EXPECT_NE(pdf.find("/MediaBox[0.0000 0.0000 595.2756 841.8898]"), std::string::npos);
    // The matrix scales the unit square an image is drawn in, then moves it. The 10 mm margin is
    // 28.3465 points, so the width is 595.2756 - 2 * 28.3465 = 538.5827 and the height 785.1969;
    // the 2:1 shape is given up.
    EXPECT_NE(pdf.find("538.5827 0.0000 0.0000 785.1969 28.3465 28.3465 cm"), std::string::npos);

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(Stored("PageSize").toString(), "A4");
    EXPECT_EQ(Stored("PageFit").toString(), "exact");
    EXPECT_EQ(Stored("PageMargin").toString(), "10mm");
    Open();
    EXPECT_EQ(Find<QComboBox>("pageSizeCombo")->currentText(), "A4");
    EXPECT_EQ(Find<QComboBox>("pageFitCombo")->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("pageMarginSpin")->value(), 10);
}

TEST_F(PageLayoutWindowTest, ALayoutThatLeavesNoRoomIsSaidAndNothingRuns) {
    Open();
    ListWideJpeg();
    Find<QComboBox>("pageSizeCombo")->setCurrentText("A5");
    // Two margins of 80 mm take 160 mm of a page 148 mm wide. The limit in the message is half the
    // shorter side, 74 mm.
    Find<QDoubleSpinBox>("pageMarginSpin")->setValue(80);
    Button("buildButton")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "The page layout cannot be used: a margin of 80.0 mm leaves no room on the page "
                                        "(A5, 148.0 × 210.0 mm): it must be less than 74.0 mm.");
    EXPECT_TRUE(prompts.saveOffers.empty());
    EXPECT_FALSE(dialog->IsRunning());
}

// A margin above the box's limit typed in full is not cut to its first digits: it becomes the
// limit, and the box says so.
TEST_F(PageLayoutWindowTest, AMarginAboveTheLimitBecomesTheLimitAndTheBoxSaysIt) {
    Open();
    // Key presses and focus changes reach the spin box reliably only in an active window.
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* margin = Find<QDoubleSpinBox>("pageMarginSpin");
    auto* limit = Find<QLabel>("marginLimitLabel");
    const struct {
        const char* typed;
        double value;
        bool said;
    } cases[] = {{"150", 100, true}, {"15", 15, false}, {"100", 100, false}, {"2500", 100, true}};
    for (const auto& c : cases) {
        margin->setFocus();
        // Typing replaces the selection; without it the digits would join those of the case
        // before.
        margin->selectAll();
        QTest::keyClicks(margin, c.typed);
        // Tab moves the focus on and so ends the edit; value and notice are checked after that.
        QTest::keyClick(margin, Qt::Key_Tab);
        EXPECT_DOUBLE_EQ(margin->value(), c.value) << c.typed;
        EXPECT_EQ(limit->isVisible(), c.said) << c.typed;
        if (c.said) {
            // The number is written in the spin box's locale, so 2500 may carry a group separator.
            EXPECT_EQ(limit->text(),
                      QString("At most 100 mm (%1 was typed).").arg(margin->locale().toString(QString(c.typed).toDouble())));
        }
    }
}

TEST_F(PageLayoutWindowTest, PhotosStandUprightUnlessTheBoxIsClearedAndTheChoiceIsKept) {
    // A 40 x 20 photo the camera held turned a quarter (EXIF orientation 6): upright by default,
    // as stored with the box cleared; the JPEG data are copied either way.
    const std::string stored = WriteTestJpeg(temp.File("plain.jpg"), {40, 20});
    const std::string photo = WithExifSegment(stored, ExifBlock(6));
    WriteFile(temp.File("photo.jpg"), photo);
    struct Case {
        bool upright;
        const char* pdf;
        bool rotated;
    } cases[] = {{true, "upright.pdf", true}, {false, "stored.pdf", false}};
    // The upright case has to come first: it checks the default, which a stored choice would hide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        Open();
        if (c.upright) {
            EXPECT_TRUE(Find<QCheckBox>("uprightCheck")->isChecked()) << "on at the first start";
        }
        Find<QCheckBox>("uprightCheck")->setChecked(c.upright);
        List().AddFile(Path("photo.jpg"));
        prompts.saveAnswers.push_back(Path(c.pdf));
        Button("buildButton")->click();
        ASSERT_TRUE(WaitUntil([this] { return !dialog->IsRunning(); }));
        std::string check;
        ASSERT_TRUE(QpdfCheck(temp.File(c.pdf), &check)) << check;
        const std::string pdf = ReadFile(temp.File(c.pdf));
        // The turn is made by the page's /Rotate entry, which must be missing when the box is
        // cleared.
        EXPECT_EQ(pdf.find("/Rotate 90") != std::string::npos, c.rotated);
        // The whole file, EXIF segment included, must be found byte for byte, which rules out a
        // picture that was turned and compressed again.
        EXPECT_NE(pdf.find(photo), std::string::npos);
        ASSERT_TRUE(CloseWindow());
        // The stored value is the opposite of the box: ticked gives 0, cleared gives 1.
        EXPECT_EQ(Stored("IgnoreOrientation").toInt(), c.upright ? 0 : 1);
    }
    Open();
    EXPECT_FALSE(Find<QCheckBox>("uprightCheck")->isChecked());  // the last choice came back
}

}  // namespace
}  // namespace quorvel::test
