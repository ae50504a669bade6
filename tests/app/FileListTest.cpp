// The file list and its commands: adding by dialog, folder and drop, removing, sorting by column
// and by the two buttons, and the four moves.
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "DialogFixture.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

class FileListTest : public DialogTest {
protected:
    QString File(const QString& name) const { return QString::fromStdString(temp.File(name.toStdString())); }
    // Files of these names, listed in this order.
    void ListFiles(const QStringList& names) {
        for (const QString& name : names) {
            if (!QFileInfo::exists(File(name))) WriteSized(File(name), 10);
            List().AddFile(File(name));
        }
    }
    QStringList Names() const {
        QStringList names;
        for (const QString& path : List().Paths()) names << QFileInfo(path).fileName();
        return names;
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int row = 0; row < List().RowCount(); ++row) {
            if (List().IsRowSelected(row)) rows.push_back(row);
        }
        return rows;
    }
    void ClickHeader(int column) {
        QHeaderView* header = List().header();
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    TempDir temp;
};

TEST_F(FileListTest, ARowShowsPathSizeDigitsAndLocalDate) {
    Open();
    const QDateTime when(QDate(2009, 3, 14), QTime(9, 26, 53), Qt::LocalTime);
    WriteSized(File("scan.jpg"), 1234567, when);
    List().AddFile(File("scan.jpg"));
    ASSERT_EQ(List().RowCount(), 1);
    const QTreeWidgetItem* row = List().topLevelItem(0);
    EXPECT_EQ(row->text(0), File("scan.jpg"));
    EXPECT_EQ(row->text(1), "1234567");
    EXPECT_EQ(row->text(2), "2009-03-14:09:26:53");
    EXPECT_FALSE(row->icon(0).isNull());
}

TEST_F(FileListTest, AddFilesAsksWithTitleAndFilterAndAddsTheSameFileTwice) {
    Open();
    WriteSized(File("a.jpg"), 10);
    prompts.openAnswers.push_back({File("a.jpg"), File("a.jpg")});
    Button("addFilesButton")->click();
    ASSERT_EQ(prompts.openTitles.size(), 1u);
    EXPECT_EQ(prompts.openTitles[0], "Select the files you want to convert to PDF");
    EXPECT_TRUE(prompts.openFilters[0].startsWith("All image files (*.bmp *.jpg *.jpeg *.tif *.png)"));
    EXPECT_EQ(List().Paths(), QStringList({File("a.jpg"), File("a.jpg")}));

    // Cancelling adds nothing.
    Button("addFilesButton")->click();
    EXPECT_EQ(List().RowCount(), 2);
}

TEST_F(FileListTest, AddFolderTakesImageFilesOfAnyCaseAndKeepsTheirCase) {
    Open();
    WriteSized(File("Scan.JPG"), 10);
    WriteSized(File("notes.txt"), 10);
    WriteSized(File("b.TIFF"), 10);
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkdir("old"));
    WriteSized(File("old/inner.jpg"), 10);
    prompts.folderAnswers.push_back(QString::fromStdString(temp.Path()));
    Button("addFolderButton")->click();
    ASSERT_EQ(prompts.folderTitles.size(), 1u);
    EXPECT_EQ(prompts.folderTitles[0], "Select a Folder");
    QStringList paths = List().Paths();
    paths.sort();
    EXPECT_EQ(paths, QStringList({File("Scan.JPG"), File("b.TIFF")}));
    for (const QString& path : paths) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(FileListTest, DroppedFilesAndFoldersAreAddedInOrder) {
    Open();
    WriteSized(File("notes.txt"), 42);
    ASSERT_TRUE(QDir(QString::fromStdString(temp.Path())).mkdir("folder"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(File("notes.txt")), QUrl::fromLocalFile(File("folder"))});
    // As a file manager's drag arrives: entering the list, then the drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(List().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(List().viewport(), &drop);
    EXPECT_EQ(List().Paths(), QStringList({File("notes.txt"), File("folder")}));
    EXPECT_EQ(List().topLevelItem(0)->text(1), "42");
    EXPECT_FALSE(List().topLevelItem(1)->text(2).isEmpty());
}

TEST_F(FileListTest, SizeColumnSortsNumericallyFirstClickDescending) {
    Open();
    WriteSized(File("ten-thousand.jpg"), 10000);
    WriteSized(File("nine-hundred.jpg"), 900);
    WriteSized(File("million.jpg"), 1000000);
    ListFiles({"ten-thousand.jpg", "nine-hundred.jpg", "million.jpg"});
    ClickHeader(1);
    EXPECT_EQ(Names(), QStringList({"million.jpg", "ten-thousand.jpg", "nine-hundred.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorSection(), 1);
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
    ClickHeader(1);
    EXPECT_EQ(Names(), QStringList({"nine-hundred.jpg", "ten-thousand.jpg", "million.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(FileListTest, ModifiedColumnSortsNewestFirstThenOldestThenSizeLargestFirst) {
    Open();
    const QDate day(2020, 5, 1);
    WriteSized(File("old.jpg"), 300, QDateTime(day, QTime(8, 0, 0)));
    WriteSized(File("new.jpg"), 100, QDateTime(day.addYears(1), QTime(8, 0, 0)));
    WriteSized(File("mid.jpg"), 200, QDateTime(day, QTime(9, 30, 0)));
    ListFiles({"mid.jpg", "old.jpg", "new.jpg"});
    ClickHeader(2);
    EXPECT_EQ(Names(), QStringList({"new.jpg", "mid.jpg", "old.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
    ClickHeader(2);
    EXPECT_EQ(Names(), QStringList({"old.jpg", "mid.jpg", "new.jpg"}));
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeader(1);
    EXPECT_EQ(Names(), QStringList({"old.jpg", "mid.jpg", "new.jpg"}));  // 300, 200, 100 bytes
    EXPECT_EQ(List().header()->sortIndicatorSection(), 1);
    EXPECT_EQ(List().header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(FileListTest, HeaderClickOnAnEmptyListChangesNothing) {
    Open();
    ClickHeader(0);
    EXPECT_EQ(List().SortColumn(), -1);
    EXPECT_EQ(List().header()->sortIndicatorSection(), -1);
}

TEST_F(FileListTest, SortButtonsOrderByCharacterCode) {
    Open();
    ListFiles({"b.jpg", "A.jpg", "a.jpg"});
    List().SelectRow(0, true);  // b.jpg
    Button("sortAscendingButton")->click();
    EXPECT_EQ(Names(), QStringList({"A.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2}));  // the selection travels with its row
    Button("sortDescendingButton")->click();
    EXPECT_EQ(Names(), QStringList({"b.jpg", "a.jpg", "A.jpg"}));
    // The buttons leave the header alone; a click on "File Name" then reverses the button's order.
    EXPECT_EQ(List().header()->sortIndicatorSection(), -1);
    ClickHeader(0);
    EXPECT_EQ(Names(), QStringList({"A.jpg", "a.jpg", "b.jpg"}));
}

TEST_F(FileListTest, MovesTakeTheFirstSelectedRowAndItsSelection) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    List().SelectRow(1, true);
    List().SelectRow(3, true);
    Button("moveDownButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "1.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2, 3}));
    Button("moveFirstButton")->click();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "0.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({0, 3}));
    EXPECT_EQ(dialog->focusWidget(), &List());

    // Up on the top row changes nothing; to last passes the other selected row, which shifts up.
    Button("moveUpButton")->click();
    EXPECT_EQ(Names(), QStringList({"1.jpg", "0.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    Button("moveLastButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "2.jpg", "3.jpg", "4.jpg", "1.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2, 4}));
    Button("moveUpButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "3.jpg", "2.jpg", "4.jpg", "1.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({1, 4}));
}

TEST_F(FileListTest, MoveDownOnTheBottomRowChangesNothing) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg"});
    List().SelectRow(2, true);
    Button("moveDownButton")->click();
    Button("moveLastButton")->click();
    EXPECT_EQ(Names(), QStringList({"0.jpg", "1.jpg", "2.jpg"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>({2}));
}

TEST_F(FileListTest, DeleteKeyRemovesExactlyTheSelectedRows) {
    Open();
    ListFiles({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg"});
    for (int row : {0, 2, 4, 6, 7}) List().SelectRow(row, true);
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList({"1.jpg", "3.jpg", "5.jpg", "8.jpg"}));

    // Remove does the same; with nothing selected it does nothing.
    List().SelectRow(1, true);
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

    Button("clearButton")->click();
    EXPECT_EQ(List().RowCount(), 0);
    Button("clearButton")->click();
    EXPECT_EQ(List().RowCount(), 0);
}

}  // namespace
}  // namespace quorvel::test
