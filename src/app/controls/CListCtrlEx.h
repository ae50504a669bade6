#pragma once
// The ordered list of input files: one row per entry with the file's name, the folder holding
// it, its size as people read it, its number of pages (filled in when known) and its
// modification time. The full path, as it was added, names the entry; it is each row's tooltip.
// Rows can be added, dropped in from a file manager, dragged to another place in the list,
// deleted (Delete key), sorted by a column, and moved one at a time with their selection
// travelling along. The same file may be listed any number of times, but not unawares: when files
// added together are listed already (by any spelling of their path), the question set with
// SetAddAgainQuestion decides whether they get a second row.
//
// Sorting: a click on a column sorts by it, descending on the first click and reversing on each
// further click on the same column; the header's indicator shows the direction. Names and
// folders sort as a file manager sorts them (letter case aside, numbers by value), sizes and
// page counts by value, dates by time. Equal rows keep their order. When the order changes by
// other means (a move, a drag, added rows, Clear) the indicator goes, since it would no longer
// be true.
//
// A locked list (while a run converts it) keeps its rows as they are: adding, removing, moving,
// sorting, dragging and dropping do nothing; selecting and scrolling still work.
#include <QFileIconProvider>
#include <QLocale>
#include <QTreeWidget>
#include <functional>
#include <vector>

namespace quorvel::app {

class CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, FolderColumn = 1, SizeColumn = 2, PagesColumn = 3, ModifiedColumn = 4 };
    static constexpr int kColumnCount = 5;
    // Item data: the full path (name column), bytes (size), pages, time (modified).
    static constexpr int ValueRole = Qt::UserRole;
    // True on the name column of the row being converted.
    static constexpr int MarkRole = Qt::UserRole + 1;
    // On the name column: why the file cannot give a page (empty when it can, or is not known).
    static constexpr int NoPageRole = Qt::UserRole + 2;

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Appends one row for `path` (need not exist: size and date are then left empty).
    void AddFile(const QString& path);
    // Appends a row for each of `paths`, in order; those listed already (or named twice in
    // `paths`) only when the add-again question says yes.
    void AddFiles(const QStringList& paths);
    // Asked with the paths of an AddFiles that are listed already; true adds them again.
    void SetAddAgainQuestion(std::function<bool(const QStringList& listed)> question) {
        addAgainQuestion_ = std::move(question);
    }
    // Those of `paths` that are listed already or repeat an earlier one of `paths`.
    QStringList ListedAlready(const QStringList& paths) const;
    // Looks at every listed file again: a row whose file was changed or deleted since shows its
    // new size and date (none when it is gone) and is announced again with fileAdded, so its
    // pages are counted anew.
    void RefreshFiles();

    void SetLocked(bool locked);
    bool IsLocked() const { return locked_; }

    int RowCount() const { return topLevelItemCount(); }
    QString PathAt(int row) const;
    QStringList Paths() const;
    bool IsRowSelected(int row) const;
    void SelectRow(int row, bool selected);
    int FirstSelectedRow() const;  // -1 when nothing is selected
    std::vector<int> SelectedRows() const;

    void DeleteSelectedRows();
    void DeleteAllRows();

    void SwapRows(int a, int b);
    void MoveRowUp(int row, int count);    // a negative count moves down
    void MoveRowDown(int row, int count);  // a negative count moves up
    void MoveRowToFirst(int row);
    void MoveRowToLast(int row);
    // Moves `rows` (any order) together so that they stand, in their order, before the row now
    // at `target` (RowCount() for the end). What a drag within the list does.
    void MoveRowsTo(std::vector<int> rows, int target);

    // The rows ordered by `column`; records the column and direction for the next header click.
    void SortRows(int column, bool descending);
    // A click on a column header: sorts and sets the header's indicator (nothing on an empty list).
    void ClickColumn(int column);
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }
    // Shows the indicator for a sort made by other means than a header click.
    void ShowSortIndicator(int column, bool descending);

    // Negative, zero or positive as row `a` comes before, with, or after row `b` in ascending
    // order of `column`.
    static int CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column);

    // The page count of every row listing `path`; 0 marks a file that cannot be read.
    void SetPageCount(const QString& path, int pages);
    // Marks the row being converted (-1: none). Every cell of a row that changes is redrawn.
    void MarkRow(int row);
    int MarkedRow() const;
    // The mark of a file that cannot give a page: a warning icon, and `reason` in every cell's
    // tooltip under the path (an empty reason takes the mark away).
    void SetNoPageReason(const QString& path, const QString& reason);
    QString NoPageReason(int row) const;

    // The date text of a row: the locale's short date and time.
    static QString DateText(const QDateTime& modified, const QLocale& locale = QLocale());

signals:
    void fileAdded(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The size, date, icon and tooltips of the row's file as it is now.
    void ShowFileState(QTreeWidgetItem& item);
    // One spelling for every path of the same file (its canonical path while it exists).
    static QString FileIdentity(const QString& path);
    void MoveRow(int from, int to);
    void ClearSortIndicator();
    int DropRow(const QPoint& position) const;
    void ShareWidth();

    int sortDescending_ = 0;
    int sortColumn_ = -1;
    int indicatorColumn_ = -1;
    Qt::SortOrder indicatorOrder_ = Qt::AscendingOrder;
    QFileIconProvider iconProvider_;
    bool locked_ = false;
    std::function<bool(const QStringList&)> addAgainQuestion_;
};

}  // namespace quorvel::app
