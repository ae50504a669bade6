// Build PDF: what starts a run and what does not, a real run on the worker thread with its
// progress and greyed commands, the run's error box, and closing the window during a run.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "app/FileListCommands.h"

#include "DialogFixture.h"
#include "app/RunPanel.h"
#include "app/RunReportDlg.h"
#include "app/TargetFolder.h"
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
    EXPECT_EQ(prompts.messages[0].caption, "Quorvel");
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
    } cases[] = {{"report", "report.pdf"}, {"scans.2026.PDF", "scans.2026.PDF"}, {"report.v2", "report.v2.pdf"}};
    for (const auto& c : cases) {
        prompts.saveAnswers.push_back(Path(c.typed));
        Button("buildButton")->click();
        ASSERT_TRUE(WaitForIdle());
        std::string check;
        EXPECT_TRUE(QpdfCheck(temp.File(c.written), &check)) << c.written << check;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("report")));
    EXPECT_FALSE(QFileInfo::exists(Path("report.v2")));
    ASSERT_EQ(prompts.saveOffers.size(), 3u);
    EXPECT_EQ(prompts.saveOffers[0], Path("image0.pdf"));  // the first time: the first file's name in the folder
    EXPECT_EQ(prompts.saveOffers[1], Path("report.pdf"));  // then the file chosen last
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
    EXPECT_EQ(orderButtonsEnabled, std::vector<bool>(4, false));  // the list keeps its order during a run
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

// An empty folder, or a file where the folder should be, is reported once, before anything runs.
TEST_F(BuildTest, OnePdfPerImageRefusesAnEmptyFolderOrAFile) {
    Open();
    ListJpegs(3);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    WriteFile(temp.File("a-file"), "x");
    for (const QString& folder : {QString(""), QString("   "), Path("a-file")}) {
        prompts.messages.clear();
        Edit("outputFolderEdit")->setText(folder);
        Button("buildButton")->click();
        EXPECT_FALSE(dialog->IsRunning()) << folder.toStdString();
        ASSERT_EQ(prompts.messages.size(), 1u) << folder.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains("\"Save PDF to\"")) << prompts.messages[0].text.toStdString();
    }
    EXPECT_EQ(ReadFile(temp.File("a-file")), "x");
}

// A folder that does not exist is made, with the folders above it, as the command line's -d
// does; one that cannot be made is said and nothing runs.
TEST_F(BuildTest, OnePdfPerImageCreatesAMissingFolder) {
    Open();
    ListJpegs(2);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Edit("outputFolderEdit")->setText(Path("new/deeper"));
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(prompts.messages.size(), 0u);
    for (const char* name : {"new/deeper/image0.pdf", "new/deeper/image1.pdf"}) {
        std::string check;
        EXPECT_TRUE(QpdfCheck(temp.File(name), &check)) << name << check;
    }

    WriteFile(temp.File("plain-file"), "x");
    Edit("outputFolderEdit")->setText(Path("plain-file/sub"));
    Button("buildButton")->click();
    EXPECT_FALSE(dialog->IsRunning());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("The folder " + Path("plain-file/sub") +
                                                    " in \"Save PDF to\" cannot be created: "))
        << prompts.messages[0].text.toStdString();
}

// A folder that cannot take the PDF is said before the run, with the system's reason; a PDF
// that cannot be put in place during the run is said while the worker waits.
TEST_F(BuildTest, AFolderThatCannotBeWrittenIsSaidBeforeTheRunAndAFailureDuringIt) {
    Open();
    ListJpegs(2);
    prompts.saveAnswers.push_back(Path("missing-folder/out.pdf"));
    Button("buildButton")->click();
    EXPECT_FALSE(dialog->IsRunning());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Quorvel");
    EXPECT_EQ(prompts.messages[0].text, "The PDF cannot be written to the folder " + Path("missing-folder") +
                                            ": No such file or directory.");
    EXPECT_FALSE(QFileInfo::exists(Path("missing-folder")));

    // A folder where the PDF should go: the file cannot replace it.
    QDir(QString::fromStdString(temp.Path())).mkdir("taken.pdf");
    prompts.messages.clear();
    prompts.saveAnswers.push_back(Path("taken.pdf"));
    prompts.messageAnswers = {QMessageBox::Ok};  // replace it
    bool greyedDuringBox = false;
    prompts.onMessage = [&] { greyedDuringBox = RunCommandsDisabled() && dialog->IsRunning(); };
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].caption, "Quorvel");
    EXPECT_TRUE(prompts.messages[1].text.startsWith("Cannot ") && prompts.messages[1].text.contains(Path("taken.pdf")))
        << prompts.messages[1].text.toStdString();
    EXPECT_EQ(prompts.messages[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(greyedDuringBox);
    EXPECT_TRUE(RunCommandsEnabled());
    EXPECT_TRUE(QFileInfo(Path("taken.pdf")).isDir());
}

// One PDF per image into a folder the system refuses: said once, with its reason, and nothing
// runs (root may write nearly everywhere, but not into /sys).
TEST_F(BuildTest, OnePdfPerImageIntoAFolderThatCannotBeWrittenSaysWhyOnce) {
    const QString folder = "/sys";
    if (app::TargetFolder::WriteProblem(folder).isEmpty()) GTEST_SKIP() << "/sys can be written here";
    Open();
    ListJpegs(3);
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Edit("outputFolderEdit")->setText(folder);
    Button("buildButton")->click();
    EXPECT_FALSE(dialog->IsRunning());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Quorvel");
    EXPECT_EQ(prompts.messages[0].text,
              "No PDF can be written to the folder /sys in \"Save PDF to\": " + app::TargetFolder::WriteProblem(folder) + ".");
    EXPECT_TRUE(prompts.reports.empty());
}

// PDFs that cannot be written during a run of one PDF per image: the first asks whether the other
// images go on (once), and the summary lists every failure with the system's reason.
TEST_F(BuildTest, APdfThatCannotBeWrittenAsksOnceWhetherTheOthersGoOn) {
    const struct {
        QMessageBox::StandardButton answer;
        std::vector<const char*> written;
        bool stopped;
        int errors;
    } cases[] = {{QMessageBox::Yes, {"image0.pdf", "image3.pdf"}, false, 2}, {QMessageBox::No, {"image0.pdf"}, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "go on" : "stop");
        TempDir out;
        Open();
        ListJpegs(4);
        for (const char* taken : {"image1.pdf", "image2.pdf"}) QDir(QString::fromStdString(out.Path())).mkdir(taken);
        Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
        Edit("outputFolderEdit")->setText(QString::fromStdString(out.Path()));
        prompts.replaceAnswers = {app::ReplaceAnswer::Replace};
        prompts.messageAnswers = {c.answer};
        prompts.messages.clear();
        prompts.reports.clear();
        Button("buildButton")->click();
        ASSERT_TRUE(WaitForIdle());
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, "Quorvel");
        EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(prompts.messages[0].text.startsWith("Cannot ") &&
                    prompts.messages[0].text.contains(QString::fromStdString(out.File("image1.pdf"))))
            << prompts.messages[0].text.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.endsWith("Go on with the other images?"));
        for (const char* name : {"image0.pdf", "image3.pdf"}) {
            const bool expected = std::find_if(c.written.begin(), c.written.end(),
                                               [&](const char* w) { return std::string(w) == name; }) != c.written.end();
            EXPECT_EQ(QFileInfo(QString::fromStdString(out.File(name))).isFile(), expected) << name;
            std::string check;
            if (expected) {
                EXPECT_TRUE(QpdfCheck(out.File(name), &check)) << name << check;
            }
        }
        ASSERT_EQ(prompts.reports.size(), 1u);
        const app::RunReport& report = prompts.reports[0];
        EXPECT_EQ(report.stopped, c.stopped);
        ASSERT_EQ(report.outputErrors.size(), c.errors);
        EXPECT_TRUE(report.ErrorLine().contains(QString::fromStdString(out.File("image1.pdf"))));
        EXPECT_TRUE(report.ProblemLines().first().startsWith("Cannot "));
        EXPECT_EQ(static_cast<std::size_t>(report.outputsWritten.size()), c.written.size());
        dialog.reset();
    }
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

// A file the quick look took for an image but the run could not convert is marked in the list
// after the run, with the converter's reason; the summary says what kind of PDF was written.
TEST_F(BuildTest, AfterARunTheFilesThatGaveNoPageAreMarkedWithTheRunsReason) {
    Open();
    ListJpegs(1);
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(Path("cut.png")));
    const std::string whole = ReadFile(temp.File("cut.png"));
    WriteFile(temp.File("cut.png"), whole.substr(0, whole.size() / 2));
    List().AddFile(Path("cut.png"));
    ASSERT_TRUE(WaitUntil([&] { return !List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn).isEmpty(); }));
    const QString before = List().NoPageReason(1);
    Find<QCheckBox>("pdfaCheck")->setChecked(true);
    prompts.saveAnswers.push_back(Path("out.pdf"));
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(prompts.reports.size(), 1u);
    const app::RunReport& report = prompts.reports[0];
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_EQ(report.KindLine(), "Archival (PDF/A-2).");
    const QString reason = "No page: " + app::RunReport::SplitReason(report.problems[0].reason).first + ".";
    EXPECT_EQ(List().NoPageReason(1), reason) << "before the run: " << before.toStdString();
    EXPECT_EQ(List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn), "?");
    EXPECT_TRUE(List().NoPageReason(0).isEmpty());
    std::string check;
    EXPECT_TRUE(QpdfCheck(temp.File("out.pdf"), &check)) << check;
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
    int barAtCancel = -1;
    std::vector<int> barAfterCancel;
    QObject::connect(dialog->Run(), &app::RunPanel::barMoved, [&](int value, int) {
        if (barAtCancel >= 0) barAfterCancel.push_back(value);
        if (!afterCancel.isEmpty() || !dialog->Run()->StatusText().contains("page 2 of 5")) return;
        dialog->Run()->CancelButton()->click();
        barAtCancel = value;
        afterCancel << dialog->Run()->StatusText() << dialog->Run()->CancelButton()->text();
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(afterCancel, QStringList({"Stopping…", "Stopping…"}));
    // The bar does not jump over the pages that were never made; it empties at the end.
    ASSERT_FALSE(barAfterCancel.empty());
    for (std::size_t i = 0; i + 1 < barAfterCancel.size(); ++i) EXPECT_LE(barAfterCancel[i], barAtCancel + 1) << i;
    EXPECT_EQ(barAfterCancel.back(), 0);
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

// The width in points of each page of `pdf`, as pdfinfo reads them.
std::vector<int> PageWidths(const std::string& pdf) {
    std::string text;
    if (RunCommand("pdfinfo -f 1 -l 1000 " + ShellQuote(pdf), &text) != 0) return {};
    std::vector<int> widths;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        double width = 0, height = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &width, &height) == 3) {
            widths.push_back(static_cast<int>(width + 0.5));
        }
    }
    return widths;
}

// A run converts the list and the options as they were when Build PDF was pressed. Between its
// files (the worker waits while the progress is shown) everything that could change the list is
// tried, and then the list is changed behind the window's back: the PDF, the status line and the
// summary still follow the list of the start.
TEST_F(BuildTest, ARunConvertsTheListAsItWasWhenBuildWasPressed) {
    Open();
    ListJpegs(4);  // widths 40, 48, 56, 64 points
    const QStringList atStart = List().Paths();
    Edit("titleEdit")->setText("As pressed");
    const QString target = Path("snapshot.pdf");
    prompts.saveAnswers.push_back(target);
    WriteJpeg(Path("late.jpg"), 100, 100);

    QStringList afterTries;
    bool controlsGreyed = false;
    QStringList statuses;
    QObject::connect(dialog->Run(), &app::RunPanel::barMoved, [&](int, int) { statuses << dialog->Run()->StatusText(); });
    QObject::connect(dialog.get(), &app::CQuorvelDlg::progressPositionSet, [&](int position) {
        if (position != 1) return;
        controlsGreyed = !Button("sortDescendingButton")->isEnabled() && !Button("moveFirstButton")->isEnabled() &&
                         !Find<QWidget>("optionsGroup")->isEnabled() && !Find<QWidget>("pageGroup")->isEnabled() &&
                         !Edit("titleEdit")->isEnabled();
        // Every way the user has to change the list.
        List().setFocus();
        List().SelectRow(3, true);
        Button("sortDescendingButton")->click();
        dialog->ListCommands()->SortDescending();
        dialog->OnColumnClick(app::CListCtrlEx::NameColumn);
        dialog->ListCommands()->MoveFirst();
        QTest::keyClick(&List(), Qt::Key_Home, Qt::AltModifier);
        QTest::keyClick(&List(), Qt::Key_Delete);
        dialog->ListCommands()->Remove();
        prompts.messageAnswers = {QMessageBox::Yes};
        dialog->ListCommands()->Clear();
        dialog->AddPaths({Path("late.jpg")});
        List().MoveRowsTo({3}, 0);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Path("late.jpg"))});
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(List().viewport(), &drop);
        afterTries = List().Paths();
        // And the rows changed without the window's commands: the run does not read them.
        delete List().takeTopLevelItem(0);
        List().insertTopLevelItem(0, List().takeTopLevelItem(2));
        Edit("titleEdit")->setText("Changed meanwhile");
    });
    Button("buildButton")->click();
    ASSERT_TRUE(WaitForIdle());

    EXPECT_TRUE(controlsGreyed);
    EXPECT_EQ(afterTries, atStart);
    EXPECT_EQ(prompts.messages.size(), 0u);  // Clear asked nothing during the run
    std::string check;
    ASSERT_TRUE(QpdfCheck(target.toStdString(), &check)) << check;
    // The pages in the order of the start: as wide as 40, 48, 56 and 64 pixels are.
    const std::vector<int> widths = PageWidths(target.toStdString());
    ASSERT_EQ(widths.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(widths[i] * 40, widths[0] * (40 + 8 * i)) << i;
    EXPECT_NE(ReadFile(target.toStdString()).find("As pressed"), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        const QString status = QString("Converting %1 of 4: image%2.jpg").arg(i + 1).arg(i);
        EXPECT_TRUE(statuses.contains(status)) << status.toStdString() << " in " << statuses.join(" | ").toStdString();
    }
    ASSERT_EQ(prompts.reports.size(), 1u);
    EXPECT_EQ(prompts.reports[0].pagesWritten, 4);
    EXPECT_EQ(prompts.reports[0].inputsVisited, 4);
    // Once the run is over the list can be changed again.
    EXPECT_FALSE(List().IsLocked());
    EXPECT_TRUE(Find<QWidget>("optionsGroup")->isEnabled());
    dialog->AddPaths({Path("late.jpg")});
    EXPECT_EQ(List().RowCount(), 4);
}

// One PDF per image: PDFs that exist are listed and asked about once, before anything is written;
// the answer decides for all of them.
TEST_F(BuildTest, OnePdfPerImageAsksOnceAboutExistingPdfs) {
    const struct {
        app::ReplaceAnswer answer;
        bool runs;
        bool replaced;
    } cases[] = {
        {app::ReplaceAnswer::Replace, true, true},
        {app::ReplaceAnswer::SkipExisting, true, false},
        {app::ReplaceAnswer::Cancel, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        TempDir out;
        const QString folder = QString::fromStdString(out.Path());
        WriteFile(out.File("image0.pdf"), "unrelated 0");
        WriteFile(out.File("image2.pdf"), "unrelated 2");
        prompts = FakePrompts();
        Open();
        ListJpegs(3);
        Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
        Edit("outputFolderEdit")->setText(folder);
        prompts.replaceAnswers.push_back(c.answer);
        Button("buildButton")->click();
        ASSERT_TRUE(WaitForIdle());

        ASSERT_EQ(prompts.replaceQuestions.size(), 1u);
        EXPECT_EQ(prompts.replaceQuestions[0].existing,
                  QStringList({folder + "/image0.pdf", folder + "/image2.pdf"}));
        EXPECT_EQ(prompts.replaceQuestions[0].total, 3);
        EXPECT_EQ(prompts.reports.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(QFileInfo::exists(folder + "/image1.pdf"), c.runs);
        if (c.runs) {
            std::string check;
            EXPECT_TRUE(QpdfCheck(out.File("image1.pdf"), &check)) << check;
        }
        for (const char* name : {"image0.pdf", "image2.pdf"}) {
            const std::string path = out.File(name);
            if (c.replaced) {
                std::string check;
                EXPECT_TRUE(QpdfCheck(path, &check)) << name << check;
            } else {
                EXPECT_EQ(ReadFile(path).substr(0, 9), "unrelated") << name;
            }
        }
        if (c.answer == app::ReplaceAnswer::SkipExisting) {
            const app::RunReport& report = prompts.reports[0];
            EXPECT_EQ(report.outputsWritten, QStringList{folder + "/image1.pdf"});
            EXPECT_EQ(report.outputsKept, QStringList({folder + "/image0.pdf", folder + "/image2.pdf"}));
            EXPECT_EQ(report.KeptLine(), "2 existing PDF files were kept.");
        }
        dialog.reset();
    }
}

// The real question: three answers, Enter keeps the files, Escape starts nothing, and the text
// says how many exist, where, and their names.
TEST_F(BuildTest, TheReplaceQuestionOffersReplaceSkipAndCancel) {
    QStringList existing;
    for (int i = 0; i < 10; ++i) existing << QString("/data/out/scan%1.pdf").arg(i);
    const auto box = app::QtPrompts::MakeReplaceBox(nullptr, existing, 12);
    auto* replace = box->findChild<QPushButton*>("replaceButton");
    auto* skip = box->findChild<QPushButton*>("skipExistingButton");
    auto* cancel = box->findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(replace && skip && cancel);
    EXPECT_EQ(replace->text(), "&Replace");
    EXPECT_EQ(skip->text(), "&Skip Existing");
    EXPECT_EQ(box->defaultButton(), skip);
    EXPECT_EQ(box->escapeButton(), cancel);
    const QString text = box->text();
    EXPECT_TRUE(text.startsWith("10 of the 12 PDF files this run writes exist already in the folder\n/data/out\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("scan0.pdf") && text.contains("scan7.pdf") && text.contains("and 2 more"));
    EXPECT_FALSE(text.contains("scan8.pdf"));
    EXPECT_TRUE(box->detailedText().contains("/data/out/scan9.pdf"));
}

}  // namespace
}  // namespace quorvel::test
