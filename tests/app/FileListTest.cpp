// The file list and its commands: what a row shows, adding by dialog, folder, drop and command
// line, removing, sorting by column and by the two buttons, the four moves, dragging rows, the
// context menu, page counts and the preview.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <set>

#include "DialogFixture.h"
#include "app/FileListCommands.h"
#include "app/FileSizeText.h"
#include "app/ImageFileFilter.h"
#include "app/PreviewPane.h"
#include "app/controls/FileListDelegate.h"
#include "raster/TiffFixtures.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

constexpr int kName = app::CListCtrlEx::NameColumn;
constexpr int kSize = app::CListCtrlEx::SizeColumn;
constexpr int kModified = app::CListCtrlEx::ModifiedColumn;

// Fixture for the tests below. Open() and List() come from DialogTest, and each test calls Open()
// before it touches the list, the buttons or the dialog. Files may be written before or after
// Open(), as long as they exist when they are listed.
class FileListTest : public DialogTest {
protected:
    // Only builds the path; nothing is created. A test can therefore name a file that was never
    // written, or one in a subfolder it has made first.
    QString File(const QString& name) const { return QString::fromStdString(temp.File(name.toStdString())); }
    // Files of these names, listed in this order.
    void ListFiles(const QStringList& names) {
        for (const QString& name : names) {
            // Writes a 10-byte file only where none exists, so a test that needs its own sizes or
            // dates writes its files first and this loop leaves them as they are.
            if (!QFileInfo::exists(File(name))) WriteSized(File(name), 10);
            List().AddFile(File(name));
        }
    }
    // Drops the folders so that expectations stay short. Two files of the same name in different
    // folders would look alike here; tests that care compare List().Paths() instead.
    QStringList Names() const {
        QStringList names;
        for (const QString& path : List().Paths()) names << QFileInfo(path).fileName();
        return names;
    }
    // Asks each row in turn, so the result is in ascending order whatever order the rows were
    // selected in, and can be compared directly with a literal vector.
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int row = 0; row < List().RowCount(); ++row) {
            if (List().IsRowSelected(row)) rows.push_back(row);
        }
        return rows;
    }
    void ClickHeader(int column) {
        QHeaderView* header = List().header();
        // The section's viewport position allows for horizontal scrolling. The middle of the
        // section is clicked because a press near its edge would start resizing the column instead
        // of sorting.
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        // A header view receives its mouse events through its viewport, so the click goes there
        // and not to the header itself.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // The test framework builds a new fixture object for each test, so files of one test do not
    // turn up in the folder of another.
    TempDir temp;
};

TEST_F(FileListTest, ARowShowsNameFolderReadableSizeAndLocalDateWithThePathAsTooltip) {
    Open();
    // The odd seconds matter: the short format leaves them out, so 9:26:53 has to show as 9:26.
    const QDateTime when(QDate(2009, 3, 14), QTime(9, 26, 53), Qt::LocalTime);
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkpath("a rather long folder name/and another one"));
    const QString path = File("a rather long folder name/and another one/scan.jpg");
    {
        // A large file without writing its bytes.
        QFile large(path);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // Growing the file comes before setting its time, because a change of size would renew the
        // modification time.
        ASSERT_TRUE(large.resize(860386208));
        large.close();
        // Opened again for appending because setFileTime needs an open file, and WriteOnly alone
        // would cut the file back to zero bytes.
        ASSERT_TRUE(large.open(QIODevice::Append));
        ASSERT_TRUE(large.setFileTime(when, QFileDevice::FileModificationTime));
    }
    List().AddFile(path);
    ASSERT_EQ(List().RowCount(), 1);
    const QTreeWidgetItem* row = List().topLevelItem(0);
    EXPECT_EQ(row->text(app::CListCtrlEx::NameColumn), "scan.jpg");
    EXPECT_EQ(row->text(app::CListCtrlEx::FolderColumn), QFileInfo(path).absolutePath());
    EXPECT_EQ(List().PathAt(0), path);
    const QLocale locale;
    // SI units with one decimal: 860386208 / 1000000 gives 860.4 MB in an English locale, where
    // units of 1048576 would give 820.5. The exact count is left to the tooltip.
    EXPECT_EQ(row->text(app::CListCtrlEx::SizeColumn), locale.formattedDataSize(860386208, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(row->toolTip(app::CListCtrlEx::SizeColumn), locale.toString(860386208) + " bytes");
    // The locale's short date and time.
    EXPECT_EQ(row->text(app::CListCtrlEx::ModifiedColumn), locale.toString(when, QLocale::ShortFormat));
    // The two fixed locales pin the text down to the letter. The check above follows whatever
    // locale the machine runs with and so cannot name a literal.
    EXPECT_EQ(app::CListCtrlEx::DateText(when, QLocale(QLocale::English, QLocale::UnitedStates)), "3/14/09 9:26 AM");
    EXPECT_EQ(app::CListCtrlEx::DateText(when, QLocale(QLocale::German, QLocale::Germany)), "14.03.09 09:26");
    // The size column is left out because its tooltip is the exact byte count, not the path.
    for (int column : {app::CListCtrlEx::NameColumn, app::CListCtrlEx::FolderColumn, app::CListCtrlEx::ModifiedColumn}) {
        EXPECT_EQ(row->toolTip(column), path) << column;
    }
    EXPECT_FALSE(row->icon(0).isNull());
}

// The folder column is drawn elided in the middle, so the name of the folder holding the file
// stays readable however deep it lies.
TEST_F(FileListTest, TheFolderIsElidedInTheMiddle) {
    Open();
    const QString deep = "start of a long path/" + QString(20, 'x') + "/" + QString(20, 'y') + "/the folder at the end";
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkpath(deep));
    List().AddFile(File(deep + "/a.jpg"));
    QStyleOptionViewItem option;
    const QModelIndex index = List().model()->index(0, app::CListCtrlEx::FolderColumn);
    // The cast gives null if another delegate serves this column, and the assertion then ends the
    // test before the pointer is used.
    auto* delegate = qobject_cast<app::FileListDelegate*>(List().itemDelegateForIndex(index));
    ASSERT_NE(delegate, nullptr);
    // The option the delegate draws with.
    delegate->initStyleOption(&option, index);
    EXPECT_EQ(option.textElideMode, Qt::ElideMiddle);
    const QModelIndex name = List().model()->index(0, app::CListCtrlEx::NameColumn);
    // The same option goes in again, still set to ElideMiddle by the folder cell. The delegate
    // must therefore set the mode for the other columns too, or a reused option would carry the
    // folder's mode into the name.
    delegate->initStyleOption(&option, name);
    EXPECT_EQ(option.textElideMode, Qt::ElideRight);
}

TEST_F(FileListTest, PageCountsOfMultiPageFilesAppearInTheirColumn) {
    Open();
    TiffSpec page;
    FillPattern(page);
    // The same page three times is enough, since only the number of pages is looked at.
    WriteTiff(temp.File("three.tif"), {page, page, page});
    WriteJpeg(File("photo.jpg"), 20, 20);
    List().AddFile(File("three.tif"));
    List().AddFile(File("photo.jpg"));
    // Counts are filled in some time after AddFile returns, and not necessarily in row order, so
    // both cells are awaited before either is compared.
    ASSERT_TRUE(WaitUntil([&] { return !List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn).isEmpty() &&
                                       !List().topLevelItem(0)->text(app::CListCtrlEx::PagesColumn).isEmpty(); }));
    EXPECT_EQ(List().topLevelItem(0)->text(app::CListCtrlEx::PagesColumn), "3");
    EXPECT_EQ(List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn), "1");
    // The preview of the selected file shows its first page.
    List().setCurrentItem(List().topLevelItem(0));
    // The picture arrives later than the change of the current row, hence the wait before asking
    // whose picture it is.
    ASSERT_TRUE(WaitUntil([&] { return !dialog->Preview()->Picture().isNull(); }));
    EXPECT_EQ(dialog->Preview()->ShownPath(), File("three.tif"));
}

// A file listed already is added again only when the user says so, whatever spelling of its path
// comes in and whichever command adds it.
TEST_F(FileListTest, AddFilesAsksWithTitleAndFilterAndAsksBeforeListingAFileTwice) {
    Open();
    WriteSized(File("a.jpg"), 10);
    WriteSized(File("b.jpg"), 10);
    // One answer of the chooser naming the same file twice: the first is new and is listed, the
    // second is already a duplicate. That gives one question, worded for a single file.
    prompts.openAnswers.push_back({File("a.jpg"), File("a.jpg")});
    Button("addFilesButton")->click();
    ASSERT_EQ(prompts.openTitles.size(), 1u);
    EXPECT_EQ(prompts.openTitles[0], "Select the files you want to convert to PDF");
    EXPECT_EQ(prompts.openFilters[0], app::ImageFileFilter::NameFilters());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Quorvel");
    EXPECT_EQ(prompts.messages[0].text, "a.jpg is in the list already. Add it again? Its pages would be converted twice.");
    EXPECT_EQ(List().Paths(), QStringList({File("a.jpg")}));  // no answer: not again

    // Another spelling of the same path, with a new file: only the new one without a yes.
    const QString dotted = QString::fromStdString(temp.Path()) + "/./a.jpg";
    // This brings the second question, about a.jpg in its other spelling. It gets no yes either,
    // so b.jpg alone is added.
    prompts.openAnswers.push_back({dotted, File("b.jpg")});
    Button("addFilesButton")->click();
    EXPECT_EQ(List().Paths(), QStringList({File("a.jpg"), File("b.jpg")}));
    // Yes lists them again, in order (a folder, too, asks).
    prompts.messageAnswers = {QMessageBox::Yes};
    dialog->AddPaths({QString::fromStdString(temp.Path())});
    // One question for the doubled choice, one for the dotted path and one for the folder, which
    // makes the last one index 2. It covers both files at once instead of asking for each.
    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(prompts.messages[2].text,
              "2 of the files are in the list already. Add them again? Their pages would be converted twice.");
    EXPECT_EQ(List().Paths(), QStringList({File("a.jpg"), File("b.jpg"), File("a.jpg"), File("b.jpg")}));

    // Cancelling the chooser adds nothing.
    Button("addFilesButton")->click();
    // No chooser answer is queued for the last click, which counts as cancelling; the four rows
    // from before remain.
    EXPECT_EQ(List().RowCount(), 4);
}

TEST_F(FileListTest, AddFolderTakesImageFilesOfAnyCaseAndKeepsTheirCase) {
    Open();
    // The contents are filler, not images: a folder's files are chosen by their extension, in
    // upper or lower case. Of the four files written here notes.txt is passed over, and so is
    // inner.jpg, because subfolders are not entered.
    WriteSized(File("Scan.JPG"), 10);
    WriteSized(File("notes.txt"), 10);
    WriteSized(File("b.TIFF"), 10);
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkdir("old"));
    WriteSized(File("old/inner.jpg"), 10);
    prompts.folderAnswers.push_back(QString::fromStdString(temp.Path()));
    Button("addFolderButton")->click();
    ASSERT_EQ(prompts.folderTitles.size(), 1u);
    EXPECT_EQ(prompts.folderTitles[0], "Select a Folder");
    EXPECT_EQ(prompts.folderStarts[0], "");
    const QStringList paths = List().Paths();
    // Ignoring case puts b before S. A comparison of character codes would turn them round, as
    // capital S is 83 and small b is 98.
    EXPECT_EQ(paths, QStringList({File("b.TIFF"), File("Scan.JPG")}));  // as a file manager orders them
    // On a file system that tells case apart, a path whose case had been changed would not be
    // found.
    for (const QString& path : paths) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(FileListTest, DroppedFilesAndFoldersAreAddedInOrder) {
    Open();
    WriteSized(File("notes.txt"), 42);
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkdir("folder"));
    // Both events below keep a pointer to this object, not a copy, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(File("notes.txt")), QUrl::fromLocalFile(File("folder"))});
    // As a file manager's drag arrives: entering the list, then the drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, where a scroll area gets its drag events. sendEvent returns after the
    // event has been handled, so its acceptance can be read at once.
    QCoreApplication::sendEvent(List().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(List().viewport(), &drop);
    // A drop on the list takes the items as they come: the text file gets a row, and the folder
    // gets one of its own instead of being replaced by its images as in AddPaths.
    EXPECT_EQ(List().Paths(), QStringList({File("notes.txt"), File("folder")}));
    EXPECT_EQ(List().topLevelItem(0)->toolTip(app::CListCtrlEx::SizeColumn), "42 bytes");
    EXPECT_FALSE(List().topLevelItem(1)->text(app::CListCtrlEx::ModifiedColumn).isEmpty());
}

TEST_F(FileListTest, SizeColumnSortsNumericallyFirstClickDescending) {
    Open();
    // The sizes are chosen so that text order and number order differ: sorted as text, the one
    // starting with 9 would come first when descending.
    WriteSized(File("ten-thousand.jpg"), 10000);
    WriteSized(File("nine-hundred.jpg"), 900);
    WriteSized(File("million.jpg"), 1000000);
    ListFiles({"ten-thousand.jpg", "nine-hundred.jpg", "million.jpg"});
    ClickHeader(kSize);
    EXPECT_EQ(Names(), QStringList({"million.jpg", "ten-thousand.jpg", "nine-hundred.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorSection(), kSize);
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A second click on the column that is sorted already turns the order round.
    ClickHeader(kSize);
    EXPECT_EQ(Names(), QStringList({"nine-hundred.jpg", "ten-thousand.jpg", "million.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(FileListTest, ModifiedColumnSortsNewestFirstThenOldestThenSizeLargestFirst) {
    Open();
    const QDate day(2020, 5, 1);
    // old.jpg and mid.jpg share the day and differ by an hour and a half, so the sort has to use
    // the time as well as the date. new.jpg is a year later.
    WriteSized(File("old.jpg"), 300, QDateTime(day, QTime(8, 0, 0)));
    WriteSized(File("new.jpg"), 100, QDateTime(day.addYears(1), QTime(8, 0, 0)));
    WriteSized(File("mid.jpg"), 200, QDateTime(day, QTime(9, 30, 0)));
    ListFiles({"mid.jpg", "old.jpg", "new.jpg"});
    ClickHeader(kModified);
    EXPECT_EQ(Names(), QStringList({"new.jpg", "mid.jpg", "old.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
    ClickHeader(kModified);
    EXPECT_EQ(Names(), QStringList({"old.jpg", "mid.jpg", "new.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Another column starts afresh with descending, although the last order was ascending.
    // Ascending sizes would have given new, mid, old.
    ClickHeader(kSize);
    EXPECT_EQ(Names(), QStringList({"old.jpg", "mid.jpg", "new.jpg"}));  // 300, 200, 100 bytes
    EXPECT_EQ(List().header()->sortIndicatorSection(), kSize);
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(FileListTest, HeaderClickOnAnEmptyListChangesNothing) {
    Open();
    ClickHeader(kName);
    // -1 stands for no sort column, in the list's own record as well as in the header's arrow.
    EXPECT_EQ(List().SortColumn(), -1);
    EXPECT_EQ(List().header()->sortIndicatorSection(), -1);
}

TEST_F(FileListTest, NamesSortAsAFileManagerSortsThem) {
    Open();
    // Covers three rules at once: digits compare as numbers, so page2 comes before page10; case
    // does not separate words, so Holiday falls between gray and page2; and where only case
    // differs, the capital comes first.
    ListFiles({"page10.jpg", "Holiday.jpg", "b.jpg", "page2.jpg", "A.jpg", "gray.jpg", "a.jpg"});
    List().SelectRow(2, true);  // b.jpg
    Button("sortAscendingButton")->click();
    EXPECT_EQ(Names(), QStringList({"A.jpg", "a.jpg", "b.jpg", "gray.jpg", "Holiday.jpg", "page2.jpg", "page10.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2}));  // the selection travels with its row
    EXPECT_EQ(List().header()->sortIndicatorSection(), kName);
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::AscendingOrder);
    Button("sortDescendingButton")->click();
    // The exact reverse of the ascending order, including the pair that differs only in case.
    EXPECT_EQ(Names(), QStringList({"page10.jpg", "page2.jpg", "Holiday.jpg", "gray.jpg", "b.jpg", "a.jpg", "A.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A click on "File Name" then reverses the button's order.
    ClickHeader(kName);
    EXPECT_EQ(Names(), QStringList({"A.jpg", "a.jpg", "b.jpg", "gray.jpg", "Holiday.jpg", "page2.jpg", "page10.jpg"}));
}

// The header's arrow says how the rows are ordered; once they are ordered otherwise it goes.
TEST_F(FileListTest, TheSortArrowGoesWhenTheOrderChangesOtherwise) {
    Open();
    // Each entry pairs a label for failure messages with a change of the rows that is not a sort.
    // The loop below runs each one on a newly filled list sorted by name.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"move button", [this] { List().SelectRow(1, true); Button("moveUpButton")->click(); }},
        {"drag", [this] { List().MoveRowsTo({0}, 3); }},
        {"added file", [this] { ListFiles({"z.jpg"}); }},
        {"Clear", [this] {
             prompts.messageAnswers = {QMessageBox::Yes};
             Button("clearButton")->click();
         }},
    };
    for (const auto& [what, change] : changes) {
        // Starts each case from the same three rows, whatever the previous change left behind.
        List().DeleteAllRows();
        ListFiles({"b.jpg", "c.jpg", "a.jpg"});
        // The first click sorts descending, so the changes start from c, b, a.
        ClickHeader(kName);
        ASSERT_EQ(List().header()->sortIndicatorSection(), kName) << what;
        change();
        EXPECT_EQ(List().header()->sortIndicatorSection(), -1) << what;
        // The next click sorts afresh: descending first.
        if (List().RowCount() > 0) {
            // Descending shows that the old sort was forgotten: had the list still counted as
            // sorted by name, this click would have reversed it to ascending. The Clear case is
            // skipped because a header click on an empty list does nothing.
            ClickHeader(kName);
            EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder) << what;
        }
        List().clearSelection();
    }
}

TEST_F(FileListTest, DraggedRowsMoveTogetherToTheDropPlace) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    List().SelectRow(1, true);
    List().SelectRow(3, true);
    // The target counts rows as they stand before the move. Taking out rows 1 and 3 leaves 0, 2,
    // 4, 5; both lay above the target, so the block goes in at 5 - 2 = 3. It keeps its inner order
    // and closes the gap that was between its rows.
    List().MoveRowsTo(List().SelectedRows(), 5);  // dropped above 5.jpg
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "4.jpg", "1.jpg", "3.jpg", "5.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({3, 4}));
    List().MoveRowsTo(List().SelectedRows(), 0);  // to the top
    EXPECT_EQ(Names(), QStringList({"1.jpg", "3.jpg", "0.jpg", "2.jpg", "4.jpg", "5.jpg"}));
    // The row count, one past the last row, is a valid target and means the end: 6 - 2 = 4 is
    // where the block starts.
    List().MoveRowsTo(List().SelectedRows(), List().RowCount());  // to the end
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "4.jpg", "5.jpg", "1.jpg", "3.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({4, 5}));
}

TEST_F(FileListTest, TheContextMenuOffersTheListCommands) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg"});
    List().SelectRow(1, true);
    // The menu is a child of the dialog and is also owned by the pointer. That is sound because
    // the pointer deletes it first, and a deleted child takes itself off its parent's list.
    std::unique_ptr<QMenu> menu(dialog->ListCommands()->CreateMenu(dialog.get()));
    QStringList texts;
    std::map<QString, QAction*> actions;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        texts << action->text();
        actions[action->text()] = action;
        // The middle one of three rows is selected, so it can move both ways and no command has a
        // reason to be disabled.
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_EQ(texts, QStringList({"&Open", "Show in &Folder", "Move to &Top", "Move &Up", "Move &Down",
                                  "Move to &Bottom", "&Remove"}));
    // The commands work on the selection at the time they are triggered, and the selection moves
    // with its row. After this step 1.jpg is in row 2, and it remains the file that is opened,
    // shown, moved to the top and finally removed.
    actions["Move &Down"]->trigger();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "1.jpg"}));
    actions["&Open"]->trigger();
    ASSERT_EQ(prompts.openedUrls.size(), 1u);
    EXPECT_EQ(prompts.openedUrls[0], QUrl::fromLocalFile(File("1.jpg")));
    actions["Show in &Folder"]->trigger();
    EXPECT_EQ(prompts.shownInFolder, std::vector<QString>{File("1.jpg")});
    actions["Move to &Top"]->trigger();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "0.jpg", "2.jpg"}));
    actions["&Remove"]->trigger();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg"}));

    // With the top row selected it cannot move up; with nothing selected only nothing is offered.
    List().SelectRow(0, true);
    // The menu is made again after each change of selection, so that the enabled states checked
    // are those for the rows selected now.
    menu.reset(dialog->ListCommands()->CreateMenu(dialog.get()));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Move to &Top" || action->text() == "Move &Up") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    List().clearSelection();
    menu.reset(dialog->ListCommands()->CreateMenu(dialog.get()));
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
}

TEST_F(FileListTest, FilesNamedOnTheCommandLineAreListedAndAFolderGivesItsImages) {
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkdir("scans"));
    // Written without regard to order and with mixed case, to show that the folder's files are
    // both filtered and sorted when they are added.
    for (const char* name : {"scans/page10.jpg", "scans/page2.TIF", "scans/readme.txt", "single.png"}) {
        WriteSized(File(name), 10);
    }
    Open();
    dialog->AddPaths({File("single.png"), File("scans")});
    // A path named directly keeps its place in front; the folder is replaced by its images in
    // number order, 2 before 10, without readme.txt.
    EXPECT_EQ(List().Paths(), QStringList({File("single.png"), File("scans/page2.TIF"), File("scans/page10.jpg")}));
}

TEST_F(FileListTest, MovesTakeTheFirstSelectedRowAndItsSelection) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    List().SelectRow(1, true);
    List().SelectRow(3, true);
    // Only the first selected row moves: 1.jpg changes places with 2.jpg and lands in row 2, while
    // 3.jpg stays selected in row 3.
    Button("moveDownButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "1.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2, 3}));
    Button("moveFirstButton")->click();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "0.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({0, 3}));
    // The dialog's focusWidget names the child that has the focus or would get it, so this holds
    // even if the window is not active. The focus must go back to the list after a click on a
    // button.
    EXPECT_EQ(dialog->focusWidget(), &List());

    // Up on the top row changes nothing; to last passes the other selected row, which shifts up.
    Button("moveUpButton")->click();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "0.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    // 1.jpg goes from row 0 to row 4 and the rows below it close up, which takes the selected
    // 3.jpg from row 3 to row 2.
    Button("moveLastButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "3.jpg", "4.jpg", "1.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2, 4}));
    // The first selected row is now 3.jpg in row 2, not the 1.jpg moved before: the choice goes by
    // position in the list, not by which row was moved last.
    Button("moveUpButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "3.jpg", "2.jpg", "4.jpg", "1.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({1, 4}));
}

TEST_F(FileListTest, MoveDownOnTheBottomRowChangesNothing) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg"});
    List().SelectRow(2, true);
    // Both downward moves are tried, since the bottom row is the limit for each of them.
    Button("moveDownButton")->click();
    Button("moveLastButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2}));
}

TEST_F(FileListTest, DeleteKeyRemovesExactlyTheSelectedRows) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg"});
    // SelectRow adds to the selection. The rows include gaps and the neighbours 6 and 7, because
    // each removal shifts the rows below it: after row 0 is gone, index 2 would mean 3.jpg.
    for (int row : {0, 2, 4, 6, 7}) List().SelectRow(row, true);
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList({"1.jpg", "3.jpg", "5.jpg", "8.jpg"}));

    // Remove does the same; with nothing selected it does nothing.
    List().SelectRow(1, true);
    // Row 1 is 3.jpg now. That nothing else goes with it shows that the deletion left no other row
    // selected.
    Button("removeButton")->click();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "5.jpg", "8.jpg"}));
    List().clearSelection();
    Button("removeButton")->click();
    EXPECT_EQ(List().RowCount(), 3);

    // After removing the top row a sort still orders the remaining rows by their own texts.
    List().SelectRow(0, true);
    Button("removeButton")->click();
    Button("sortDescendingButton")->click();
    EXPECT_EQ(Names(), QStringList({"8.jpg", "5.jpg"}));

    // Clear asks first: Cancel keeps the list, Yes empties it; an empty list asks nothing.
    prompts.messages.clear();
    prompts.messageAnswers = {QMessageBox::Cancel};
    Button("clearButton")->click();
    EXPECT_EQ(List().RowCount(), 2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Remove all 2 files from the list?\nThe files themselves stay where they are.");
    EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
    prompts.messageAnswers = {QMessageBox::Yes};
    Button("clearButton")->click();
    EXPECT_EQ(List().RowCount(), 0);
    Button("clearButton")->click();
    EXPECT_EQ(List().RowCount(), 0);
    // The Cancel and the Yes make two; the click on the empty list added no third.
    EXPECT_EQ(prompts.messages.size(), 2u);
}

// The row being converted is tinted and bold in every cell; each cell is told when the mark
// comes and goes, so none keeps it on screen after the run.
TEST_F(FileListTest, TheMarkOfTheRowBeingConvertedComesAndGoesInEveryCell) {
    Open();
    ListFiles({"a.jpg", "b.jpg", "c.jpg"});
    // A set, so a cell reported more than once still counts once, whether the model announces the
    // cells singly or as a block.
    std::set<std::pair<int, int>> told;
    QObject::connect(List().model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row) {
                             for (int column = from.column(); column <= to.column(); ++column) told.insert({row, column});
                         }
                     });
    auto* delegate = qobject_cast<app::FileListDelegate*>(List().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Asks the delegate for the option it would draw with. Each call starts from a new option, so
    // bold cannot be left over from another cell.
    auto bold = [&](int row, int column) {
        QStyleOptionViewItem option;
        delegate->initStyleOption(&option, List().model()->index(row, column));
        return option.font.bold();
    };
    // First row 1 is marked, then -1 takes the mark away. The second call names no row, yet row 1
    // has to be announced again, or its cells would keep the old look until something else
    // repaints them.
    for (int mark : {1, -1}) {
        told.clear();
        List().MarkRow(mark);
        for (int column = 0; column < app::CListCtrlEx::kColumnCount; ++column) {
            EXPECT_EQ(told.count({1, column}), 1u) << "mark " << mark << " column " << column;
            EXPECT_EQ(bold(1, column), mark == 1) << column;
            EXPECT_FALSE(bold(0, column));
        }
    }
}

// Files that cannot give a page are marked as soon as the quick look has read them: a warning
// icon instead of the file's, and the reason under the path in every cell's tooltip and in the
// preview.
TEST_F(FileListTest, FilesThatCannotGiveAPageAreMarkedWhenAdded) {
    Open();
    WriteJpeg(File("good.jpg"), 40, 30);
    WriteSized(File("notes.txt"), 10);
    WriteFile(temp.File("broken.png"), "not a PNG at all");
    WriteSized(File("empty.jpg"), 0);
    // A JPEG of 12-bit samples: its header is there, its pictures cannot be read.
    WriteFile(temp.File("twelve.jpg"), std::string("\xff\xd8\xff\xc1\x00\x0b\x0c\x00\x10\x00\x10\x01\x01\x11\x00"
                                                  "\xff\xd9", 17));
    // gone.jpg is never written. Files named directly get a row even when they cannot be
    // converted, so the row numbers match the indexes of the reasons below.
    dialog->AddPaths({File("good.jpg"), File("notes.txt"), File("broken.png"), File("empty.jpg"), File("gone.jpg"),
                      File("twelve.jpg")});
    // A file without a page gets a text in the pages column too, so a cell that is no longer empty
    // means its file has been looked at. The rows may finish in any order.
    ASSERT_TRUE(WaitUntil([&] {
        for (int row = 0; row < List().RowCount(); ++row) {
            if (List().topLevelItem(row)->text(app::CListCtrlEx::PagesColumn).isEmpty()) return false;
        }
        return true;
    }));
    // Indexed by row; the empty first entry means that good.jpg has nothing against it. The kind
    // of file named in a reason follows the extension: broken.png is called a PNG file although
    // its content is plain text.
    const QString reasons[] = {
        "",
        "No page: \".txt\" files are not images Quorvel converts.",
        "No page: the image in this file cannot be read (damaged, or a kind of PNG file Quorvel does not convert).",
        "No page: the file is empty.",
        "No page: the file does not exist.",
        "No page: the image in this file cannot be read (damaged, or a kind of JPG file Quorvel does not convert).",
    };
    // Icons have no comparison of their own, so they are drawn at 16 pixels and compared as
    // images. The good file in row 0 supplies the ordinary icon.
    const QImage fileIcon = List().topLevelItem(0)->icon(kName).pixmap(16).toImage();
    for (int row = 0; row < 6; ++row) {
        const QTreeWidgetItem* item = List().topLevelItem(row);
        EXPECT_EQ(List().NoPageReason(row), reasons[row]) << row;
        // The path alone for a good file; otherwise the path, a line break and the reason.
        const QString tip = reasons[row].isEmpty() ? List().PathAt(row) : List().PathAt(row) + '\n' + reasons[row];
        EXPECT_EQ(item->toolTip(kName), tip) << row;
        EXPECT_EQ(item->toolTip(app::CListCtrlEx::PagesColumn), tip) << row;
        if (row > 0) {
            EXPECT_NE(item->icon(kName).pixmap(16).toImage(), fileIcon) << row;
        }
    }
    // The preview says the same.
    List().setCurrentItem(List().topLevelItem(2));
    // The preview loads after the row becomes current, so its text is polled; on failure the
    // message gives what it showed instead.
    ASSERT_TRUE(WaitUntil([&] { return dialog->Preview()->PictureText() == reasons[2]; }))
        << dialog->Preview()->PictureText().toStdString();
}

// A file changed or deleted after it was listed shows it when the list looks again (after a run,
// or when the window is active again): no stale size, date or page count.
TEST_F(FileListTest, AFileDeletedOrChangedAfterItWasListedShowsItWhenLookedAtAgain) {
    Open();
    WriteJpeg(File("gone.jpg"), 40, 30);
    WriteJpeg(File("grown.jpg"), 40, 30);
    dialog->AddPaths({File("gone.jpg"), File("grown.jpg")});
    // The first look at grown.jpg must be finished before the file is replaced, so that the 3
    // awaited later can come only from the second look.
    ASSERT_TRUE(WaitUntil([&] { return List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn) == "1"; }));
    QFile::remove(File("gone.jpg"));
    const TiffSpec page = [] {
        TiffSpec spec;
        spec.width = 16;
        spec.height = 8;
        FillPattern(spec);
        return spec;
    }();
    QFile::remove(File("grown.jpg"));
    // Three pages can be counted here only if the file is read by its content, since the extension
    // says JPEG.
    WriteTiff(temp.File("grown.jpg"), std::vector<TiffSpec>(3, page));  // misnamed, now three pages
    // Starts the second look. Its results come later, which is why each row is awaited on its own
    // below.
    List().RefreshFiles();
    ASSERT_TRUE(WaitUntil([&] { return List().topLevelItem(1)->text(app::CListCtrlEx::PagesColumn) == "3"; }));
    ASSERT_TRUE(WaitUntil([&] { return !List().NoPageReason(0).isEmpty(); }));
    const QTreeWidgetItem* gone = List().topLevelItem(0);
    EXPECT_EQ(List().NoPageReason(0), "No page: the file does not exist.");
    // A missing file has no size or date to show, so those cells are emptied instead of keeping
    // the old values, and the page count turns into a question mark.
    EXPECT_EQ(gone->text(app::CListCtrlEx::SizeColumn), "");
    EXPECT_EQ(gone->text(app::CListCtrlEx::ModifiedColumn), "");
    EXPECT_EQ(gone->text(app::CListCtrlEx::PagesColumn), "?");
    // The expected text is taken from the file on disk, because the size of the written TIFF is
    // not fixed by this test.
    EXPECT_EQ(List().topLevelItem(1)->text(app::CListCtrlEx::SizeColumn),
              app::FileSizeText().Short(QFileInfo(File("grown.jpg")).size()));
}

}  // namespace
}  // namespace quorvel::test
