// Build PDF: what starts a run and what does not, a real run on the worker thread with its
// progress and greyed commands, the run's error box, and closing the window during a run.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>

#include "DialogFixture.h"
#include "app/RunPanel.h"
#include "app/RunReportDlg.h"
#include "raster/TiffFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

class BuildTest : public DialogTest {
protected:
    QString Path(const char* name) const { return QString::fromStdString(temp.File(name)); }
    // `count` small JPEGs of different sizes, listed.
    void ListJpegs(int count) {
        for (int i = 0; i < count; ++i) {
            const QString path = Path(("image" + std::to_string(i) + ".jpg").c_str());
            WriteJpeg(path, 40 + 8 * i, 30 + 4 * i);
            List().AddFile(path);
        }
    }
    bool RunCommandsEnabled() const {
        for (const char* name : {"addFilesButton", "clearButton", "removeButton", "buildButton", "addFolderButton"}) {
            if (!Button(name)->isEnabled()) return false;
        }
        return true;
    }
    bool RunCommandsDisabled() const {
        for (const char* name : {"addFilesButton", "clearButton", "removeButton", "buildButton", "addFolderButton"}) {
            if (Button(name)->isEnabled()) return false;
        }
        return true;
    }
    bool WaitForIdle() { return WaitUntil([this] { return !dialog->IsRunning(); }); }
    // A TIFF of `pages` small pages, listed.
    QString ListTiff(const char* name, int pages) {
        TiffSpec page;
        page.width = 64;
        page.height = 48;
        FillPattern(page);
        WriteTiff(temp.File(name), std::vector<TiffSpec>(pages, page));
        List().AddFile(Path(name));
        return Path(name);
    }

    TempDir temp;
};

TEST_F(BuildTest, AnEmptyListStartsNothing) {
    Open();
    Button("buildButton")->click();
    EXPECT_EQ(prompts.PromptCount(), 0);
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_TRUE(RunCommandsEnabled());
}

TEST_F(BuildTest, CancelInTheWarningBoxKeepsTheExistingFile) {
    Open();
    ListJpegs(1);
    const QString target = Path("existing.pdf");
    WriteFile(target.toStdString(), "keep me");
    prompts.saveAnswers.push_back(target);
    prompts.messageAnswers.push_back(QMessageBox::Cancel);
    Button("buildButton")->click();

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Warning");
    EXPECT_EQ(prompts.messages[0].text, target + " already exists. Do you want to replace it?");
    EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_EQ(ReadFile(target.toStdString()), "keep me");

    // The next save dialog offers the file chosen last.
    Button("buildButton")->click();
    ASSERT_EQ(prompts.saveOffers.size(), 2u);
    EXPECT_EQ(prompts.saveOffers[1], target);
}

// The save chooser starts in the "Save PDF to" folder; a name typed without an extension gets
// ".pdf"; a name with one keeps it.
TEST_F(BuildTest, TheSaveChooserStartsInTheFolderAndAddsPdfToABareName) {
    Open();
    ListJpegs(1);
    Edit("outputFolderEdit")->setText(QString::fromStdString(temp.Path()));
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"report", "report.pdf"}, {"scans.2026.PDF", "scans.2026.PDF"}};
    for (const auto& c : cases) {
        prompts.saveAnswers.push_back(Path(c.typed));
        Button("buildButton")->click();
        ASSERT_TRUE(WaitForIdle());
        std::string check;
        EXPECT_TRUE(QpdfCheck(temp.File(c.written), &check)) << c.written << check;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("report")));
    ASSERT_EQ(prompts.saveOffers.size(), 2u);
    EXPECT_EQ(prompts.saveOffers[0], QString::fromStdString(temp.Path()));  // the first time: the folder
    EXPECT_EQ(prompts.saveOffers[1], Path("report.pdf"));                  // then the file chosen last
}

// The real chooser is set up to add ".pdf" and not to ask about replacing: the window asks once.
TEST_F(BuildTest, TheRealSaveChooserAsksNothingOfItsOwn) {
    const auto chooser = app::QtPrompts::MakeSaveDialog(nullptr, QString::fromStdString(temp.Path()), "PDF files (*.pdf)");
    EXPECT_TRUE(chooser->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(chooser->defaultSuffix(), "pdf");
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(QString::fromStdString(temp.Path())).canonicalPath());
}

TEST_F(BuildTest, ARunWritesOnePdfWithProgressAndGreyedCommands) {
    Open();
    ListJpegs(3);
    Edit("titleEdit")->setText("Three pictures");
    const QString target = Path("out.pdf");
    prompts.saveAnswers.push_back(target);

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<bool> greyed;
    std::vector<bool> orderButtonsEnabled;
    QObject::connect(dialog.get(), &app::CQuorvelDlg::progressRangeSet, [&](int low, int high) {
        ranges.emplace_back(low, high);
        // A second Build PDF while the run goes on starts nothing.
        dialog->OnBuildPdf();
    });
    QObject::connect(dialog.get(), &app::CQuorvelDlg::progressPositionSet, [&](int position) {
        positions.push_back(position);
        greyed.push_back(RunCommandsDisabled());
        orderButtonsEnabled.push_back(Button("sortAscendingButton")->isEnabled() &&
                                      Button("moveLastButton")->isEnabled());
    });

    Button("buildButton")->click();
    EXPECT_TRUE(RunCommandsDisabled());  // greyed before the worker does anything
    ASSERT_TRUE(WaitForIdle());

    EXPECT_TRUE(prompts.messages.empty());  // a new file: no Warning box
    EXPECT_EQ(prompts.saveOffers.size(), 1u);
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(greyed, std::vector<bool>(4, true));
    EXPECT_EQ(orderButtonsEnabled, std::vector<bool>(4, true));
    EXPECT_TRUE(RunCommandsEnabled());
    EXPECT_EQ(Find<QProgressBar>("progressBar")->value(), 0);

    std::string check;
    EXPECT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
    EXPECT_EQ(PdfPageCount(target.toStdString()), 3);
    EXPECT_NE(ReadFile(target.toStdString()).find("Three pictures"), std::string::npos);
}

TEST_F(BuildTest, OnePdfPerImageWritesIntoTheChosenFolder) {
    Open();
    ListJpegs(2);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Edit("outputFolderEdit")->setText(QString::fromStdString(temp.Path()));
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(prompts.PromptCount(), 0);
    for (const char* name : {"image0.pdf", "image1.pdf"}) {
        std::string check;
        EXPECT_TRUE(QpdfCheck(temp.File(name), &check)) << name << check;
    }
}

// An empty or missing folder is reported once, before anything runs.
TEST_F(BuildTest, OnePdfPerImageRefusesAnEmptyOrMissingFolder) {
    Open();
    ListJpegs(3);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    for (const QString& folder : {QString(""), QString("   "), Path("no-such-folder")}) {
        prompts.messages.clear();
        Edit("outputFolderEdit")->setText(folder);
        Button("buildButton")->click();
        EXPECT_FALSE(dialog->IsRunning()) << folder.toStdString();
        ASSERT_EQ(prompts.messages.size(), 1u) << folder.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains("\"Save PDF to\"")) << prompts.messages[0].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("no-such-folder")));
}

TEST_F(BuildTest, AFileThatCannotBeCreatedIsReportedWhileTheWorkerWaits) {
    Open();
    ListJpegs(2);
    const QString target = Path("missing-folder/out.pdf");
    prompts.saveAnswers.push_back(target);
    bool greyedDuringBox = false;
    prompts.onMessage = [&] { greyedDuringBox = RunCommandsDisabled() && dialog->IsRunning(); };
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Error");
    EXPECT_EQ(prompts.messages[0].text, "Cannot create file " + target);
    EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(greyedDuringBox);
    EXPECT_TRUE(RunCommandsEnabled());
}

TEST_F(BuildTest, ClosingDuringARunAsksThenStopsWithAValidPdfAndSavesTheSettings) {
    Open();
    ListJpegs(5);
    Edit("titleEdit")->setText("Stopped early");
    const QString target = Path("partial.pdf");
    prompts.saveAnswers.push_back(target);
    bool closeRefused = false;
    QObject::connect(dialog.get(), &app::CQuorvelDlg::progressPositionSet, [&](int position) {
        if (position != 1) return;
        // "No" keeps the window and the run; "Yes" stops after the current file.
        prompts.messageAnswers = {QMessageBox::No, QMessageBox::Yes};
        closeRefused = !dialog->close();
        dialog->close();
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitUntil([this] { return !dialog->isVisible(); }));

    EXPECT_TRUE(closeRefused);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(dialog->IsRunning());
    std::string check;
    EXPECT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
    EXPECT_EQ(PdfPageCount(target.toStdString()), 1);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
    EXPECT_EQ(store.value("Title").toString(), "Stopped early");
}

TEST_F(BuildTest, TheSummaryListsAFileThatGaveNoPageWithItsReason) {
    Open();
    ListJpegs(1);
    const QString broken = Path("broken.jpg");
    WriteFile(broken.toStdString(), "not a JPEG at all");
    List().AddFile(broken);
    const QString target = Path("out.pdf");
    prompts.saveAnswers.push_back(target);
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());

    ASSERT_EQ(prompts.reports.size(), 1u);
    const app::RunReport& report = prompts.reports[0];
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_EQ(report.outputsWritten, QStringList{target});
    EXPECT_FALSE(report.stopped);
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_EQ(report.problems[0].path, broken);
    EXPECT_EQ(report.problems[0].pageIndex, -1);
    EXPECT_FALSE(report.problems[0].reason.isEmpty());
    EXPECT_EQ(report.Headline(), "1 page written to out.pdf.");
    EXPECT_EQ(report.ProblemLine(), "1 file gave no page.");

    // The summary box lists it in its details and hands the PDF to the desktop.
    app::RunReportDlg box(report, prompts, dialog.get());
    EXPECT_TRUE(box.Details()->toPlainText().contains(broken + ": " + report.problems[0].reason));
    auto* open = box.findChild<QPushButton*>("openPdfButton");
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_EQ(prompts.openedUrls.size(), 1u);
    EXPECT_EQ(prompts.openedUrls[0], QUrl::fromLocalFile(target));
    std::string check;
    EXPECT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
}

TEST_F(BuildTest, ProgressCountsThePagesOfAMultiPageTiffAndMarksItsRow) {
    Open();
    ListTiff("three.tif", 3);
    prompts.saveAnswers.push_back(Path("out.pdf"));
    std::vector<std::pair<int, int>> bar;
    QStringList statuses;
    std::vector<int> marked;
    QObject::connect(dialog->Run(), &app::RunPanel::barMoved, [&](int value, int maximum) {
        bar.emplace_back(value, maximum);
        statuses << dialog->Run()->StatusText();
        marked.push_back(List().MarkedRow());
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    const std::vector<std::pair<int, int>> pages = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_TRUE(std::search(bar.begin(), bar.end(), pages.begin(), pages.end()) != bar.end()) << bar.size();
    EXPECT_TRUE(statuses.contains("Converting 1 of 1: three.tif (page 2 of 3)")) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(std::count(marked.begin(), marked.end(), 0) >= 3);
    EXPECT_EQ(List().MarkedRow(), -1);  // nothing is marked once the run is over
    ASSERT_EQ(prompts.reports.size(), 1u);
    EXPECT_EQ(prompts.reports[0].pagesWritten, 3);
    EXPECT_EQ(PdfPageCount(Path("out.pdf").toStdString()), 3);
}

TEST_F(BuildTest, CancelStopsAfterTheCurrentPageAndKeepsAValidPdf) {
    Open();
    ListTiff("five.tif", 5);
    ListJpegs(1);
    const QString target = Path("partial.pdf");
    prompts.saveAnswers.push_back(target);
    QStringList afterCancel;
    QObject::connect(dialog->Run(), &app::RunPanel::barMoved, [&](int, int) {
        if (!afterCancel.isEmpty() || !dialog->Run()->StatusText().contains("page 2 of 5")) return;
        dialog->Run()->CancelButton()->click();
        afterCancel << dialog->Run()->StatusText() << dialog->Run()->CancelButton()->text();
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(afterCancel, QStringList({"Stopping…", "Stopping…"}));
    EXPECT_TRUE(dialog->isVisible());  // Cancel stops the run, not the window
    ASSERT_EQ(prompts.reports.size(), 1u);
    const app::RunReport& report = prompts.reports[0];
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.Headline().startsWith("Stopped. "));
    std::string check;
    ASSERT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
    const int written = PdfPageCount(target.toStdString());
    EXPECT_EQ(written, report.pagesWritten);
    EXPECT_GE(written, 1);
    EXPECT_LE(written, 2);  // the page being converted is finished; no later page, no later file
    EXPECT_TRUE(RunCommandsEnabled());
}

// One PDF per image: closing after the first file keeps its PDF and starts no other file.
TEST_F(BuildTest, ClosingInOnePdfPerImageModeStopsAfterTheCurrentFile) {
    Open();
    ListJpegs(3);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Edit("outputFolderEdit")->setText(QString::fromStdString(temp.Path()));
    QObject::connect(dialog.get(), &app::CQuorvelDlg::progressPositionSet, [&](int position) {
        if (position != 1) return;
        prompts.messageAnswers = {QMessageBox::Yes};
        dialog->close();
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitUntil([this] { return !dialog->isVisible(); }));
    ASSERT_EQ(prompts.messages.size(), 1u);
    std::string check;
    EXPECT_TRUE(QpdfCheck(temp.File("image0.pdf"), &check)) << check;
    EXPECT_FALSE(QFileInfo::exists(Path("image1.pdf")));
    EXPECT_FALSE(QFileInfo::exists(Path("image2.pdf")));
}

}  // namespace
}  // namespace quorvel::test
