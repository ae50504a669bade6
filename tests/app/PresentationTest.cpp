// The window's presentation helpers, each on its own: sizes as people read them, the file
// manager's name order, the Add Files filter against the converter's extensions, the run
// panel's page-counting bar, and the off-thread look into image files.
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileSizeText.h"
#include "app/ImageFileFilter.h"
#include "app/ImageProbe.h"
#include "app/NaturalOrder.h"
#include "app/PreviewPane.h"
#include "app/RunReport.h"
#include "app/RunReportDlg.h"
#include "app/RunPanel.h"
#include "raster/TiffFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

TEST(FileSizeTextTest, ShortTextAndExactBytes) {
    const app::FileSizeText english{QLocale(QLocale::English, QLocale::UnitedStates)};
    const struct {
        qint64 bytes;
        const char* text;
        const char* exact;
    } cases[] = {
        // Decimal multiples, as their names say.
        {860386208, "860.4 MB", "860,386,208 bytes"},
        {0, "0 bytes", "0 bytes"},
        {1, "1 bytes", "1 byte"},
        {1536, "1.5 kB", "1,536 bytes"},
        {1000000, "1.0 MB", "1,000,000 bytes"},
        {5368709120LL, "5.4 GB", "5,368,709,120 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(english.Short(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(english.Exact(c.bytes), c.exact) << c.bytes;
    }
    // The locale's own separators.
    const app::FileSizeText german{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(german.Short(860386208), "860,4 MB");
    EXPECT_EQ(german.Exact(860386208), "860.386.208 bytes");
}

TEST(NaturalOrderTest, SortsAsAFileManagerDoes) {
    QStringList names = {"page10.tif", "Holiday.jpg", "page2.tif", "gray.png", "Page1.tif", "page1.tif", "a.jpg"};
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale::c()}) {
        std::stable_sort(names.begin(), names.end(), app::NaturalOrder(locale));
        EXPECT_EQ(names, QStringList({"a.jpg", "gray.png", "Holiday.jpg", "Page1.tif", "page1.tif", "page2.tif",
                                      "page10.tif"}))
            << locale.name().toStdString();
    }
    const app::NaturalOrder order;
    EXPECT_LT(order.Compare("scan 9 b", "scan 10 a"), 0);
    EXPECT_LT(order.Compare("x7", "x007"), 0);  // equal values: the shorter spelling first
    EXPECT_LT(order.Compare("page", "page1"), 0);
    EXPECT_GT(order.Compare("p99999999999999999999", "p10"), 0);  // longer than any integer type
}

TEST(ImageFileFilterTest, AddFilesShowsEveryConvertedNameInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"x.TIFF", true}, {"x.tiff", true}, {"scan.Tif", true}, {"photo.JPEG", true}, {"photo.jpg", true},
        {"p.PnG", true},  {"old.BMP", true}, {"notes.txt", false}, {"x.tif.gz", false}, {"tiff", false},
        {"IMG_1.MPO", true}, {"a.Jfif", true}, {"a.jpe", true}, {"old.DIB", true}, {"cs.J2C", true}, {"x.jpf", true},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(app::ImageFileFilter::Shows(name), shown) << name;
        // The chooser and the folder scan agree with the converter's own test.
        EXPECT_EQ(app::ImageFileFilter::IsImageFile(name), shown) << name;
    }
    EXPECT_TRUE(app::ImageFileFilter::NameFilters().startsWith("All image files ("));
    EXPECT_TRUE(app::ImageFileFilter::NameFilters().contains(";;TIFF files ("));
    // Files without an extension can be chosen: their content decides.
    EXPECT_TRUE(app::ImageFileFilter::NameFilters().endsWith(";;All files (*)"));
}

TEST(RunPanelTest, TheBarCountsPagesAndTheStatusLineNamesThePage) {
    app::RunPanel panel;
    QSignalSpy moves(&panel, &app::RunPanel::barMoved);
    // A single image, a 3-page TIFF whose count is not known yet, and one more single image.
    panel.Start({1, 0, 1});
    panel.ShowPage(0, "a.jpg", 0, 1);
    EXPECT_EQ(panel.StatusText(), "Converting 1 of 3: a.jpg");
    panel.ShowEntriesDone(1);
    std::vector<std::pair<int, int>> bar;
    for (int page = 0; page < 3; ++page) {
        panel.ShowPage(1, "three.tif", page, 3);
        bar.emplace_back(panel.BarValue(), panel.BarMaximum());
    }
    EXPECT_EQ(panel.StatusText(), "Converting 2 of 3: three.tif (page 3 of 3)");
    EXPECT_EQ(bar, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
    panel.ShowEntriesDone(2);
    EXPECT_EQ(panel.BarValue(), 4);
    EXPECT_TRUE(panel.CancelButton()->isEnabled());
    panel.ShowStopping();
    EXPECT_EQ(panel.StatusText(), "Stopping…");
    EXPECT_FALSE(panel.CancelButton()->isEnabled());
    EXPECT_EQ(panel.CancelButton()->text(), "Stopping…");
    panel.Finish();
    EXPECT_EQ(panel.BarValue(), 0);
    EXPECT_TRUE(panel.StatusText().isEmpty());
    EXPECT_GE(moves.count(), 6);
}

TEST(ImageProbeTest, CountsPagesAndDrawsTheFirstPageOffTheUserInterfaceThread) {
    TempDir temp;
    TiffSpec black;
    black.width = 64;
    black.height = 48;
    black.bits = 8;
    black.data.assign(64 * 48, 0);
    TiffSpec white = black;
    white.data.assign(64 * 48, 255);
    const QString tiff = QString::fromStdString(temp.File("pages.TIFF"));
    WriteTiff(tiff.toStdString(), {black, white, white});
    const QString jpeg = QString::fromStdString(temp.File("photo.jpg"));
    WriteJpeg(jpeg, 400, 300);
    const QString broken = QString::fromStdString(temp.File("broken.tif"));
    WriteFile(broken.toStdString(), "not a TIFF");

    app::ImageProbe probe;
    QSignalSpy counts(&probe, &app::ImageProbe::pageCountFound);
    QSignalSpy pictures(&probe, &app::ImageProbe::pictureReady);
    for (const QString& path : {tiff, jpeg, broken}) probe.RequestPageCount(path);
    probe.RequestPicture(jpeg, QSize(32, 32));
    probe.RequestPicture(tiff, QSize(32, 32));  // the newer request wins
    ASSERT_TRUE(WaitUntil([&] { return counts.count() == 3 && pictures.count() >= 1; }));
    std::map<QString, int> found;
    for (const QList<QVariant>& call : counts) found[call[0].toString()] = call[1].toInt();
    EXPECT_EQ(found[tiff], 3);
    EXPECT_EQ(found[jpeg], 1);
    EXPECT_EQ(found[broken], 0);

    ASSERT_EQ(pictures.count(), 1);
    EXPECT_EQ(pictures[0][0].toString(), tiff);
    const QImage picture = pictures[0][1].value<QImage>();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(32, 24));  // the page's shape, within the size asked
    EXPECT_LT(qGray(picture.pixel(16, 12)), 40);  // the first page, black; not the white ones

    const QImage photo = app::ImageProbe::Picture(jpeg, QSize(100, 100));
    EXPECT_EQ(photo.size(), QSize(100, 75));
    // A picture smaller than the room is not blown up.
    EXPECT_EQ(app::ImageProbe::Picture(tiff, QSize(100, 100)).size(), QSize(64, 48));
    EXPECT_TRUE(app::ImageProbe::Picture(broken, QSize(100, 100)).isNull());
}

// HEIF and JPEG 2000 files, which Qt cannot read, are counted and shown by the converter's readers.
TEST(ImageProbeTest, HeifAndJpeg2000FilesAreCountedAndHeifShown) {
    TempDir dir;
    const std::string samples = TestData("samples/");
    const std::string heic = dir.File("two.heic"), jp2 = dir.File("one.jp2");
    std::string log;
    ASSERT_EQ(RunCommand("heif-enc -q 80 -o " + ShellQuote(heic) + " " + ShellQuote(samples + "png-rgb.png") + " " +
                             ShellQuote(samples + "png-rgba.png"),
                         &log),
              0)
        << log;
    ASSERT_EQ(RunCommand("opj_compress -i " + ShellQuote(samples + "png-rgb.png") + " -o " + ShellQuote(jp2), &log), 0)
        << log;
    WriteFile(dir.File("broken.avif"), "not an image");
    EXPECT_EQ(app::ImageProbe::PageCount(QString::fromStdString(heic)), 2);
    EXPECT_EQ(app::ImageProbe::PageCount(QString::fromStdString(jp2)), 1);
    EXPECT_EQ(app::ImageProbe::PageCount(QString::fromStdString(dir.File("broken.avif"))), 0);
    const QImage picture = app::ImageProbe::Picture(QString::fromStdString(heic), QSize(40, 40));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.width() == 40 || picture.height() == 40) << picture.width() << " x " << picture.height();
}

// A reason's plain sentence and the library's words in its last parenthesis.
TEST(RunReportTest, ReasonsSplitIntoThePlainSentenceAndTheLibrarysWords) {
    const struct {
        const char* reason;
        const char* plain;
        const char* library;
    } cases[] = {
        {"not a readable PNG file (libpng: R[00]y[00]: invalid chunk type)", "not a readable PNG file",
         "libpng: R[00]y[00]: invalid chunk type"},
        {"not a TIFF file (libtiff: Not a TIFF or MDI file, bad magic number 0 (0x0))", "not a TIFF file",
         "libtiff: Not a TIFF or MDI file, bad magic number 0 (0x0)"},
        // Our own words in parentheses stay in the sentence.
        {"a strip cannot be decoded (the file ends inside the image data: 30 of 32 bytes are there)",
         "a strip cannot be decoded (the file ends inside the image data: 30 of 32 bytes are there)", ""},
        {"the image is too large (40000 x 40000)", "the image is too large (40000 x 40000)", ""},
        {"no image data", "no image data", ""},
        {"unbalanced)", "unbalanced)", ""},
    };
    for (const auto& c : cases) {
        const auto [plain, library] = app::RunReport::SplitReason(c.reason);
        EXPECT_EQ(plain, c.plain) << c.reason;
        EXPECT_EQ(library, c.library) << c.reason;
    }
}

// The summary's lines about the kind of PDF and about PDFs that could not be written.
TEST(RunReportTest, KindAndErrorLines) {
    const struct {
        bool archival, searchable, written;
        QStringList errors;
        const char* kind;
        const char* error;
    } cases[] = {
        {false, false, true, {}, "", ""},
        {true, false, true, {}, "Archival (PDF/A-2).", ""},
        {false, true, true, {}, "Searchable (text read in eng+deu).", ""},
        {true, true, true, {}, "Archival (PDF/A-2), searchable (text read in eng+deu).", ""},
        {true, true, false, {"Cannot create file /ro/a.pdf: Read-only file system"}, "",
         "Cannot create file /ro/a.pdf: Read-only file system."},
        {false, false, true, {"Cannot create file /ro/a.pdf: Read-only file system", "Cannot create file /ro/b.pdf: x"},
         "", "2 PDF files could not be written; the first: Cannot create file /ro/a.pdf: Read-only file system."},
    };
    for (const auto& c : cases) {
        app::RunReport report;
        report.archival = c.archival;
        report.searchable = c.searchable;
        report.ocrLanguages = "eng+deu";
        if (c.written) report.outputsWritten << "/out/a.pdf";
        report.outputErrors = c.errors;
        EXPECT_EQ(report.KindLine(), c.kind) << c.kind;
        EXPECT_EQ(report.ErrorLine(), c.error) << c.error;
    }
}

// The summary shows the plain reasons; Details adds the library's words. When no application
// opens the PDF or its folder, the summary says so with the path to copy and stays open.
TEST(RunReportTest, TheSummaryShowsPlainReasonsAndSaysWhenNothingOpenedThePdf) {
    app::RunReport report;
    report.outputsWritten = {"/data/out/scans.pdf"};
    report.pagesWritten = 3;
    report.filesWithoutPage = 1;
    report.problems.append({"/data/in/bad.png", -1, "not a readable PNG file (libpng: IHDR: CRC error)"});
    FakePrompts prompts;
    prompts.openSucceeds = false;
    app::RunReportDlg box(report, prompts);
    box.show();
    EXPECT_TRUE(box.Details()->isVisible());
    EXPECT_EQ(box.Details()->toPlainText(), "/data/in/bad.png: not a readable PNG file");
    auto* toggle = box.findChild<QToolButton*>("reportDetailsToggle");
    ASSERT_NE(toggle, nullptr);
    toggle->setChecked(true);
    EXPECT_EQ(box.Details()->toPlainText(), "/data/in/bad.png: not a readable PNG file\n    libpng: IHDR: CRC error");

    box.findChild<QPushButton*>("openPdfButton")->click();
    box.findChild<QPushButton*>("openFolderButton")->click();
    ASSERT_EQ(prompts.pathsShown.size(), 2u);
    EXPECT_EQ(prompts.pathsShown[0].path, "/data/out/scans.pdf");
    EXPECT_EQ(prompts.pathsShown[0].text, "No application opened the PDF. It is here:");
    EXPECT_EQ(prompts.pathsShown[1].path, "/data/out");
    EXPECT_TRUE(box.isVisible());

    prompts.openSucceeds = true;
    box.findChild<QPushButton*>("openPdfButton")->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(prompts.pathsShown.size(), 2u);
}

// The caption stays on its lines at any scale: a long name goes on two lines, shortened in the
// middle only when they cannot hold it, the whole name in the tooltip. A JPEG 2000 file, which the pane does not draw,
// gets the reason.
TEST(PreviewPaneTest, TheCaptionFitsThePaneAndNoPreviewSaysWhy) {
    TempDir temp;
    app::ImageProbe probe;
    app::PreviewPane pane(probe);
    pane.show();
    const QString name = "invoice 2026-03-14 scanned at the front desk of the northern office, copy 2.jpg";
    const QString path = QString::fromStdString(temp.File(name.toStdString()));
    WriteJpeg(path, 40, 30);
    pane.ShowFile(path, 12);
    const QStringList lines = pane.CaptionText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The name's start as it is on the first line, its end (the extension) on the second.
    EXPECT_TRUE(name.startsWith(lines[0]) && !lines[0].contains("…")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(".jpg")) << lines[1].toStdString();
    auto* caption = pane.findChild<QLabel*>("previewCaption");
    ASSERT_NE(caption, nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_LE(caption->fontMetrics().horizontalAdvance(lines[i]), caption->width());
    EXPECT_EQ(caption->toolTip(), name);
    EXPECT_EQ(lines[2], "page 1 of 12");
    EXPECT_GE(caption->height(), 3 * caption->fontMetrics().height());
    // A name that fits is shown whole, on one line.
    pane.ShowFile(QString::fromStdString(temp.File("a.jpg")), 1);
    EXPECT_EQ(pane.CaptionText(), "a.jpg");

    const QString jp2 = QString::fromStdString(temp.File("photo.jp2"));
    WriteFile(jp2.toStdString(), "any bytes: the pane does not draw JPEG 2000");
    pane.ShowFile(jp2, 1);
    ASSERT_TRUE(WaitUntil([&] { return pane.PictureText().startsWith("No preview"); }));
    EXPECT_EQ(pane.PictureText(), "No preview: JPEG 2000 pictures are not drawn here. The file is converted all the same.");
}

// The probe takes a file for what the converter takes it for: its content, else its name.
TEST(ImageProbeTest, MisnamedFilesAreCountedAndShownAsTheirContentIs) {
    TempDir dir;
    TiffSpec page;
    page.width = 40;
    page.height = 30;
    page.bits = 8;
    page.data.assign(40 * 30, 0);
    WriteTiff(dir.File("scan"), {page, page});
    const std::string samples = TestData("samples/");
    WriteFile(dir.File("photo.png"), ReadFile(samples + "01-photo.jpg"));
    WriteFile(dir.File("drawing.pbm"), ReadFile(samples + "png-rgb.png"));
    WriteFile(dir.File("notes.jpg"), "hello, not a picture");
    const std::pair<const char*, int> cases[] = {{"scan", 2}, {"photo.png", 1}, {"drawing.pbm", 1}, {"notes.jpg", 0}};
    for (const auto& [name, pages] : cases) {
        const QString path = QString::fromStdString(dir.File(name));
        EXPECT_EQ(app::ImageProbe::PageCount(path), pages) << name;
        EXPECT_EQ(app::ImageProbe::Picture(path, QSize(50, 50)).isNull(), pages == 0) << name;
    }
}

}  // namespace
}  // namespace quorvel::test
