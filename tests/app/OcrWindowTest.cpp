// The window's text recognition box: the choice reaches the run (the PDF gets its words, the
// status line says when a page is being read) and is kept between starts; a language that is not
// installed is said before anything is asked or written.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <algorithm>
#include <QSettings>

#include "DialogFixture.h"
#include "app/OcrBox.h"
#include "ocr/OcrEngine.h"
#include "app/RunPanel.h"
#include "app/controls/CCheckCombo.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"

namespace quorvel::test {
namespace {

// Drives the window from the ticked recognition box to the finished PDF: a generated page image is
// listed, built and read back as words, and the settings are read once the window has closed. The
// page lives in the fixture's directory, so one test can open the window several times on the same
// input. Two tests without the fixture check the language names and the status line's page count
// directly.
class OcrWindowTest : public DialogTest {
protected:
    QString Path(const char* name) const { return QString::fromStdString(temp.File(name)); }
    // Reads through a new QSettings object, so the value comes from the store and not from a
    // widget. Scope and names must match the window's, or value() returns an invalid QVariant.
    static QVariant Stored(const char* name) {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").value(name);
    }
    TempDir temp;
};

// Both kinds of run read the text and say so on the status line; several languages can be ticked.
TEST_F(OcrWindowTest, SearchablePdfFromTheWindowAndTheChoiceIsKept) {
    TextPageSpec spec;
    spec.lines = {"Reading words in the window"};
    spec.heightPoints = 60;
    RenderTextPage(spec, temp.File("page.png"));
    const struct {
        bool perImage;
        // One PDF for the whole list takes its name from the save prompt; one PDF per image takes
        // it from the image, so page.png becomes page.pdf.
        const char* pdf;
    } cases[] = {{false, "out.pdf"}, {true, "page.pdf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf);
        TempDir out;
        Open();
        auto* languages = Find<app::CCheckCombo>("ocrLanguageCombo");
        ASSERT_NE(languages->FindValue("eng"), -1);
        EXPECT_EQ(languages->itemText(languages->FindValue("eng")), "English (eng)");
        EXPECT_EQ(languages->FindValue("osd"), -1);  // orientation data are not a language
        // The defaults can be seen in the first pass alone. The second starts from the choice the
        // first one stored, and toggling "deu" again would clear it.
        if (!c.perImage) {
            EXPECT_FALSE(Find<QCheckBox>("ocrCheck")->isChecked());
            EXPECT_FALSE(languages->isEnabled());
            Find<QCheckBox>("ocrCheck")->setChecked(true);
            Find<QCheckBox>("ocrRotateCheck")->setChecked(true);
            if (languages->FindValue("deu") >= 0) languages->Toggle(languages->FindValue("deu"));
        }
        EXPECT_TRUE(languages->isEnabled());
        List().AddFile(Path("page.png"));
        if (c.perImage) {
            Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
            Edit("outputFolderEdit")->setText(QString::fromStdString(out.Path()));
        } else {
            // Queued before the click, because the build asks for its target at once. The
            // per-image run gets a folder instead and needs no answer.
            prompts.saveAnswers.push_back(QString::fromStdString(out.File(c.pdf)));
        }
        Button("buildButton")->click();
        bool sawReading = false;
        ASSERT_TRUE(WaitUntil([&] {
            // The text stands there only while the page is read, so each poll looks for it and the
            // flag keeps a sighting after the line has moved on.
            sawReading = sawReading || dialog->Run()->StatusText() == "Reading text: page 1 of 1";
            return !dialog->IsRunning();
        }));
        EXPECT_TRUE(sawReading);
        std::string check;
        ASSERT_TRUE(QpdfCheck(out.File(c.pdf), &check)) << check;
        std::vector<std::string> words;
        for (const std::string& word : ExtractedWords(out.File(c.pdf))) words.push_back(Normalised(word));
        EXPECT_EQ(words, (std::vector<std::string>{"reading", "words", "in", "the", "window"}));
        ASSERT_TRUE(CloseWindow());
    }
    const std::vector<std::string> installed = OcrEngine::InstalledLanguages();
    // Follows the same condition as the Toggle above, so the test holds with or without German
    // data: "eng+deu" or "eng".
    const QString expected = std::count(installed.begin(), installed.end(), "deu") ? "eng+deu" : "eng";
    EXPECT_EQ(Stored("Ocr").toInt(), 1);
    EXPECT_EQ(Stored("OcrLanguages").toString(), expected);
    EXPECT_EQ(Stored("OcrRotatePages").toInt(), 1);
    Open();
    EXPECT_TRUE(Find<QCheckBox>("ocrCheck")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("ocrRotateCheck")->isChecked());
    EXPECT_EQ(Find<app::CCheckCombo>("ocrLanguageCombo")->Checked().join('+'), expected);
}

// A code without a name of its own comes back unchanged, as "zzz" and "equ" do.
TEST(OcrBoxTest, LanguagesAreNamedAsTheirSpeakersNameThem) {
    const struct {
        const char* code;
        const char* name;
    } cases[] = {{"eng", "English"}, {"deu", "Deutsch"}, {"fra", "Français"}, {"nld", "Nederlands"}, {"zzz", "zzz"},
                 {"equ", "equ"}};
    for (const auto& c : cases) EXPECT_EQ(app::OcrBox::LanguageName(c.code), QString::fromUtf8(c.name)) << c.code;
}

TEST_F(OcrWindowTest, ALanguageThatIsNotInstalledIsSaidAndNothingRuns) {
    {
        // The inner scope destroys this object before Open(), which writes the values out for the
        // window to find.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
        store.setValue("Ocr", 1);
        store.setValue("OcrLanguages", "zzz");
    }
    Open();
    auto* languages = Find<app::CCheckCombo>("ocrLanguageCombo");
    EXPECT_EQ(languages->Summary(), "zzz");  // shown as stored, and marked in the list
    EXPECT_EQ(languages->itemText(languages->FindValue("zzz")), "zzz (not installed)");
    TextPageSpec spec;
    RenderTextPage(spec, temp.File("page.png"));
    List().AddFile(Path("page.png"));
    Button("buildButton")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.indexOf("'zzz' is not installed (Debian package tesseract-ocr-zzz)"), -1)
        << prompts.messages[0].text.toStdString();
    // No save offer means the language was checked before a target was asked for.
    EXPECT_TRUE(prompts.saveOffers.empty());
    EXPECT_FALSE(dialog->IsRunning());
}

TEST(RunPanelReadingText, TheStatusLineCountsPagesOverTheRun) {
    app::RunPanel panel;
    panel.Start({3, 0, 1});
    // Entry 1, page index 0, now known to have 8 pages. The 3 pages of entry 0 come first, so this
    // is page 3 + 0 + 1 = 4, and the total becomes 3 + 8 + 1 = 12.
    panel.ShowReadingText(1, 0, 8);
    EXPECT_EQ(panel.StatusText(), "Reading text: page 4 of 12");
}

}  // namespace
}  // namespace quorvel::test
