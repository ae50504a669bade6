// The window's page layout: a size, fit and margin chosen in the window reach the PDF and are
// kept between starts; a layout that cannot make a page is said before anything is asked.
#include <QDoubleSpinBox>
#include <QSettings>

#include "DialogFixture.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

class PageLayoutWindowTest : public DialogTest {
protected:
    QString Path(const char* name) const { return QString::fromStdString(temp.File(name)); }
    void ListWideJpeg() {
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
    EXPECT_NE(pdf.find("/MediaBox[0.0000 0.0000 595.2756 841.8898]"), std::string::npos);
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
    Find<QDoubleSpinBox>("pageMarginSpin")->setValue(80);
    Button("buildButton")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.indexOf("leave no room"), -1) << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(prompts.saveOffers.empty());
    EXPECT_FALSE(dialog->IsRunning());
}

}  // namespace
}  // namespace quorvel::test
