#pragma once
// The ordered list of input files: one row per entry with the path as it was added, its size in
// bytes and its modification time. Rows can be added, dropped in from a file manager, deleted
// (Delete key), sorted by a column, and moved one at a time with their selection travelling
// along. The same path may be listed any number of times.
//
// Sorting: a click on a column sorts by it, descending on the first click and reversing on each
// further click on the same column; the header's indicator shows the direction. File names
// compare by character code (upper case before lower case), sizes numerically, dates as their
// fixed-width text, which is chronological. Equal rows keep their order.
#include <QFileIconProvider>
#include <QTreeWidget>

namespace quorvel::app {

class CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn = 1, ModifiedColumn = 2 };

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Appends one row for `path` (need not exist: size and date are then left empty).
    void AddFile(const QString& path);

    int RowCount() const { return topLevelItemCount(); }
    QString PathAt(int row) const;
    QStringList Paths() const;
    bool IsRowSelected(int row) const;
    void SelectRow(int row, bool selected);
    int FirstSelectedRow() const;  // -1 when nothing is selected

    void DeleteSelectedRows();
    void DeleteAllRows();

    void SwapRows(int a, int b);
    void MoveRowUp(int row, int count);    // a negative count moves down
    void MoveRowDown(int row, int count);  // a negative count moves up
    void MoveRowToFirst(int row);
    void MoveRowToLast(int row);

    // The rows ordered by `column`; records the column and direction for the next header click.
    void SortRows(int column, bool descending);
    // A click on a column header: sorts and sets the header's indicator (nothing on an empty list).
    void ClickColumn(int column);
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }

    // Negative, zero or positive as row `a` comes before, with, or after row `b` in ascending
    // order of `column`.
    static int CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column);

    // The size and date texts of a row, as AddFile writes them.
    static QString SizeText(qint64 size);
    static QString DateText(const QDateTime& modified);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Row;
    Row ReadRow(int row) const;
    void WriteRow(int row, const Row& content);
    void ShowSortIndicator(int column, bool descending);

    int sortDescending_ = 0;
    int sortColumn_ = -1;
    int indicatorColumn_ = -1;
    Qt::SortOrder indicatorOrder_ = Qt::AscendingOrder;
    QFileIconProvider iconProvider_;
};

}  // namespace quorvel::app
