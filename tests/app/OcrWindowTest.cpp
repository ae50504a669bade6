// The window's text recognition box: the choice reaches the run (the PDF gets its words, the
// status line says when a page is being read) and is kept between starts; a language that is not
// installed is said before anything is asked or written.
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

#include "DialogFixture.h"
#include "app/RunPanel.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"

namespace quorvel::test {
namespace {

class OcrWindowTest : public DialogTest {
protected:
    QString Path(const char* name) const { return QString::fromStdString(temp.File(name)); }
    static QVariant Stored(const char* name) {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").value(name);
    }
    TempDir temp;
};

TEST_F(OcrWindowTest, SearchablePdfFromTheWindowAndTheChoiceIsKept) {
    TextPageSpec spec;
    spec.lines = {"Reading words in the window"};
    spec.heightPoints = 60;
    RenderTextPage(spec, temp.File("page.png"));
    Open();
    auto* languages = Find<QComboBox>("ocrLanguageCombo");
    EXPECT_NE(languages->findText("eng"), -1);
    EXPECT_EQ(languages->findText("osd"), -1);  // orientation data are not a language
    EXPECT_FALSE(Find<QCheckBox>("ocrCheck")->isChecked());
    EXPECT_FALSE(languages->isEnabled());
    Find<QCheckBox>("ocrCheck")->setChecked(true);
    EXPECT_TRUE(languages->isEnabled());
    Find<QCheckBox>("ocrRotateCheck")->setChecked(true);
    List().AddFile(Path("page.png"));
    prompts.saveAnswers.push_back(Path("out.pdf"));
    Button("buildButton")->click();
    bool sawReading = false;
    ASSERT_TRUE(WaitUntil([&] {
        sawReading = sawReading || dialog->Run()->StatusText() == "Reading text: page 1 of 1";
        return !dialog->IsRunning();
    }));
    EXPECT_TRUE(sawReading);
    std::string check;
    ASSERT_TRUE(QpdfCheck(temp.File("out.pdf"), &check)) << check;
    std::vector<std::string> words;
    for (const std::string& word : ExtractedWords(temp.File("out.pdf"))) words.push_back(Normalised(word));
    EXPECT_EQ(words, (std::vector<std::string>{"reading", "words", "in", "the", "window"}));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(Stored("Ocr").toInt(), 1);
    EXPECT_EQ(Stored("OcrLanguages").toString(), "eng");
    EXPECT_EQ(Stored("OcrRotatePages").toInt(), 1);
    Open();
    EXPECT_TRUE(Find<QCheckBox>("ocrCheck")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("ocrRotateCheck")->isChecked());
    EXPECT_EQ(Find<QComboBox>("ocrLanguageCombo")->currentText(), "eng");
}

TEST_F(OcrWindowTest, ALanguageThatIsNotInstalledIsSaidAndNothingRuns) {
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
        store.setValue("Ocr", 1);
        store.setValue("OcrLanguages", "zzz");
    }
    Open();
    EXPECT_EQ(Find<QComboBox>("ocrLanguageCombo")->currentText(), "zzz");  // shown as stored
    TextPageSpec spec;
    RenderTextPage(spec, temp.File("page.png"));
    List().AddFile(Path("page.png"));
    Button("buildButton")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.indexOf("'zzz' is not installed (Debian package tesseract-ocr-zzz)"), -1)
        << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(prompts.saveOffers.empty());
    EXPECT_FALSE(dialog->IsRunning());
}

TEST(RunPanelReadingText, TheStatusLineCountsPagesOverTheRun) {
    app::RunPanel panel;
    panel.Start({3, 0, 1});
    panel.ShowReadingText(1, 0, 8);
    EXPECT_EQ(panel.StatusText(), "Reading text: page 4 of 12");
}

}  // namespace
}  // namespace quorvel::test
