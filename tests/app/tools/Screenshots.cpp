// Takes the screenshots of the window that scripts/screenshots.sh collects: the empty window,
// a list with long paths, a large file and files that cannot give a page (marked), the list's
// context menu, the margin's limit, a run over a multi-page TIFF (list and options greyed), the
// end-of-run summary with a file that gave no page (details open), the question about existing
// PDFs of one-PDF-per-image mode, and the Help page. Each is the window as Qt draws it
// (popups painted over it where they open), saved as PNG in the folder given.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "AppTestSupport.h"
#include "app/CQuorvelDlg.h"
#include "app/FileListCommands.h"
#include "app/HelpDlg.h"
#include "app/Prompts.h"
#include "app/PreviewPane.h"
#include "app/RunPanel.h"
#include "app/RunReportDlg.h"
#include "app/controls/CIconButton.h"
#include "app/controls/CListCtrlEx.h"
#include "raster/TiffFixtures.h"

using namespace quorvel;

namespace {

QString outputFolder;

void Save(const QPixmap& picture, const QString& name) {
    const QString path = outputFolder + "/" + name + ".png";
    if (!picture.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// `popup` painted over the window's picture where it stands on the screen.
QPixmap WithPopup(QWidget& window, QWidget& popup) {
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.drawPixmap(popup.pos() - window.mapToGlobal(QPoint(0, 0)), popup.grab());
    return picture;
}

void MakeFiles(const QString& root, QStringList& listed, QString& tiff) {
    const QString deep = root + "/Customers/2026/Quarterly reports and scanned invoices/Northern region";
    const QString other = root + "/Customers/2026/Quarterly reports and scanned invoices/Southern region";
    QDir().mkpath(deep);
    QDir().mkpath(other);
    for (const QString& folder : {deep, other}) {
        const QString path = folder + "/invoice 2026-03-14 scanned at the front desk.jpg";
        test::WriteJpeg(path, 640, 900);
        listed << path;
    }
    for (const char* name : {"page2.jpg", "page10.jpg", "Holiday.jpg", "gray.jpg"}) {
        test::WriteJpeg(root + "/" + name, 300 + 40 * static_cast<int>(listed.size()), 400);
        listed << root + "/" + name;
    }
    // A large file: only its size matters for the list.
    QFile large(root + "/archive of all scans 2025.tif");
    large.open(QIODevice::WriteOnly);
    large.resize(860386208);
    large.close();
    listed << large.fileName();
    // A file that is no image at all.
    QFile notes(root + "/notes for the scans.txt");
    notes.open(QIODevice::WriteOnly);
    notes.write("not an image");
    notes.close();
    listed << notes.fileName();
    // A file the converter cannot read gives no page.
    QFile broken(deep + "/camera raw, 12 bit.jpg");
    broken.open(QIODevice::WriteOnly);
    broken.write("\xff\xd8\xff\xc3 not a baseline JPEG");
    broken.close();
    listed << broken.fileName();
    // A multi-page TIFF of text-like pages.
    test::TiffSpec page;
    page.width = 2480;
    page.height = 3508;
    page.bits = 1;
    page.photometric = 0;
    page.data.resize(page.RowBytes() * page.height);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::size_t x = 0; x < page.RowBytes(); ++x) {
            const bool margin = y < 300 || y > page.height - 300 || x < 30 || x > page.RowBytes() - 30;
            page.data[y * page.RowBytes() + x] = margin ? 0 : test::TextLikeByte(static_cast<std::uint32_t>(x), y);
        }
    }
    tiff = root + "/contract signed, 40 pages.tif";
    test::WriteTiff(tiff.toStdString(), std::vector<test::TiffSpec>(40, page));
    listed << tiff;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputFolder);
    QDir work(QDir::tempPath() + "/quorvel-screenshots");
    work.removeRecursively();
    QDir().mkpath(work.path());
    QStringList files;
    QString tiff;
    MakeFiles(work.path(), files, tiff);

    test::FakePrompts prompts;
    app::CQuorvelDlg dialog(prompts);
    dialog.show();
    test::WaitUntil([&] { return dialog.isVisible(); }, 2000);
    QTest::qWait(200);
    Save(dialog.grab(), "empty");

    dialog.setMinimumSize(dialog.minimumSizeHint());
    const QSize normal = dialog.size();
    dialog.resize(dialog.minimumSize());
    QTest::qWait(100);
    Save(dialog.grab(), "minimum");
    std::printf("minimum size %dx%d, first size %dx%d (logical pixels)\n", dialog.minimumWidth(),
                dialog.minimumHeight(), normal.width(), normal.height());
    dialog.resize(normal);

    app::CListCtrlEx& list = *dialog.FileList();
    dialog.AddPaths(files);
    list.setCurrentItem(list.topLevelItem(list.RowCount() - 1));
    list.setFocus();
    test::WaitUntil([&] { return !dialog.Preview()->Picture().isNull(); }, 20000);
    QTest::qWait(300);
    Save(dialog.grab(), "list");

    // A file that cannot give a page, selected: its mark, and the preview's reason.
    list.setCurrentItem(list.topLevelItem(list.RowCount() - 2));
    test::WaitUntil([&] { return dialog.Preview()->PictureText().startsWith("No page"); }, 20000);
    QTest::qWait(200);
    Save(dialog.grab(), "list-no-page");

    // A margin above the limit, typed in full.
    auto* margin = dialog.findChild<QDoubleSpinBox*>("pageMarginSpin");
    dialog.findChild<QComboBox*>("pageSizeCombo")->setCurrentText("A4");
    margin->setFocus();
    margin->selectAll();
    QTest::keyClicks(margin, "150");
    QTest::keyClick(margin, Qt::Key_Tab);
    QTest::qWait(100);
    Save(dialog.grab(), "margin-limit");
    margin->setValue(0);
    dialog.findChild<QComboBox*>("pageSizeCombo")->setCurrentIndex(0);
    if (auto* limit = dialog.findChild<QLabel*>("marginLimitLabel")) limit->hide();

    list.clearSelection();
    list.SelectRow(2, true);
    list.setCurrentItem(list.topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
    std::unique_ptr<QMenu> menu(dialog.ListCommands()->CreateMenu(&dialog));
    const QRect row = list.visualItemRect(list.topLevelItem(2));
    menu->popup(list.viewport()->mapToGlobal(row.center()));
    QTest::qWait(300);
    Save(WithPopup(dialog, *menu), "menu");
    menu->close();

    prompts.saveAnswers.push_back(work.path() + "/out.pdf");
    bool ranShot = false;
    QObject::connect(dialog.Run(), &app::RunPanel::barMoved, [&](int, int) {
        if (ranShot || !dialog.Run()->StatusText().contains("page 7 of")) return;
        ranShot = true;
        QTest::qWait(50);
        Save(dialog.grab(), "run");
    });
    prompts.onReport = [&](const app::RunReport& report) {
        app::RunReportDlg summary(report, prompts, &dialog);
        summary.show();
        if (auto* toggle = summary.findChild<QToolButton*>("reportDetailsToggle")) toggle->setChecked(true);
        QTest::qWait(300);
        Save(summary.grab(), "summary");
    };
    list.setCurrentItem(nullptr);
    dialog.findChild<app::CIconButton*>("buildButton")->click();
    test::WaitUntil([&] { return !dialog.IsRunning(); }, 120000);
    QTest::qWait(200);
    if (!ranShot) std::fprintf(stderr, "no picture of the run was taken\n");
    if (prompts.reports.empty()) std::fprintf(stderr, "no summary was shown\n");

    // The question of one PDF per image when some PDFs exist.
    QStringList existing;
    for (const QString& file : files.mid(0, 11)) {
        existing << work.path() + "/" + QFileInfo(file).completeBaseName() + ".pdf";
    }
    const auto question = app::QtPrompts::MakeReplaceBox(&dialog, existing, static_cast<int>(files.size()));
    question->show();
    QTest::qWait(300);
    Save(question->grab(), "replace-question");
    question->close();

    app::HelpDlg help(&dialog);
    help.show();
    QTest::qWait(300);
    Save(help.grab(), "help");
    help.close();
    work.removeRecursively();
    return 0;
}
