/*
 * Shows the input files as top-level items of a flat tree, each item holding texts for the eye
 * and, under ValueRole, the path, bytes, pages and time the code works with. Rows come in through
 * AddFile, which emits fileAdded; page counts and failure reasons are set afterwards by path.
 * Moves and sorts take items out and put the same ones back, restoring selection and current item
 * by hand. A change of order other than a sort ends in ClearSortIndicator, so that the next header
 * click starts afresh. Adding, removing, moving and sorting stop at locked_, whoever calls them.
 */
#include "app/controls/CListCtrlEx.h"

#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <set>

#include "app/FileSizeText.h"
#include "app/NaturalOrder.h"
#include "app/controls/FileListDelegate.h"

namespace quorvel::app {

namespace {

// Links that are not local files are skipped. An empty result, also for null data, is what the
// drag and drop handlers take as a reason to refuse.
QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

// Needs only operator<, so it serves byte counts and times alike. Subtracting two 64-bit sizes
// instead could overflow an int result.
template <class T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kColumnCount);
    setHeaderLabels({"File Name", "Folder", "Size", "Pages", "Modified"});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setItemDelegate(new FileListDelegate(FolderColumn, MarkRole, this));
    // Qt's own sorting would order rows by their displayed text and place new rows by itself; here
    // the order belongs to the user and to SortRows.
    setSortingEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* top = header();
    top->setToolTip("Click column header to sort files.");
    top->setStretchLastSection(false);
    top->setSectionsMovable(false);
    top->setSectionsClickable(true);
    // Has to come after setSortingEnabled(false), which hides the indicator.
    top->setSortIndicatorShown(true);
    top->setSortIndicator(-1, Qt::AscendingOrder);
    top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    headerItem()->setTextAlignment(PagesColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The folder takes the room the window gives; the others are as wide as their contents
    // usually need and can be dragged wider.
    const QFontMetrics metrics(font());
    const int margin = 3 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;  // with the sort arrow
    const auto width = [&](const QString& sample) { return metrics.horizontalAdvance(sample) + margin; };
    // The extra 16 pixels are for the file icon. This is only a starting width: ShareWidth sets
    // the column anew on each resize.
    setColumnWidth(NameColumn, width(QString(24, 'n')) + 16);
    setColumnWidth(SizeColumn, std::max(width("1023.9 MB"), width("Size")));
    setColumnWidth(PagesColumn, width("Pages"));
    // The sample has two digits in day, month, hour and minute, so it is about as wide as a short
    // date gets.
    setColumnWidth(ModifiedColumn, width(DateText(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)))));
    // Sets all columns at once, so the folder's own mode has to follow; the other way round it
    // would be overwritten.
    top->setSectionResizeMode(QHeaderView::Interactive);
    top->setSectionResizeMode(FolderColumn, QHeaderView::Stretch);
    top->setMinimumSectionSize(metrics.horizontalAdvance("Pages") / 2);

    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

// An invalid time gives an empty text. The constructor measures the column with this same
// function, so width and contents follow one format.
QString CListCtrlEx::DateText(const QDateTime& modified, const QLocale& locale) {
    if (!modified.isValid()) return QString();
    return locale.toString(modified.toLocalTime(), QLocale::ShortFormat);
}

// Disabling drags keeps the view from starting one; the other changes test locked_ themselves.
// SetPageCount, SetNoPageReason and MarkRow do not test it, so results still show while the list
// is locked.
void CListCtrlEx::SetLocked(bool locked) {
    locked_ = locked;
    setDragEnabled(!locked);
}

// Adds without looking for duplicates; AddFiles does that before calling here.
void CListCtrlEx::AddFile(const QString& path) {
    if (locked_) return;
    auto* item = new QTreeWidgetItem;
    // A path ending in a slash, such as /scans/, has an empty file name, so the whole path is
    // shown instead.
    item->setText(NameColumn, QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName());
    item->setData(NameColumn, ValueRole, path);
    item->setText(FolderColumn, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(PagesColumn, Qt::AlignRight | Qt::AlignVCenter);
    // Reads the path back from the item, so the path has to be stored first.
    ShowFileState(*item);
    addTopLevelItem(item);
    ClearSortIndicator();
    // Emitted last, when the row is in the list: a handler that calls SetPageCount at once will
    // find it.
    emit fileAdded(path);
}

// Shared by AddFile and RefreshFiles. The values stored here are also what RefreshFiles compares
// with the disk, so both must encode a folder or a vanished file alike: size -1, and for a
// vanished file no time.
void CListCtrlEx::ShowFileState(QTreeWidgetItem& item) {
    const QString path = item.data(NameColumn, ValueRole).toString();
    const QFileInfo info(path);
    item.setIcon(NameColumn, iconProvider_.icon(info));
    // Goes before the size is handled, because the size cell of a file then replaces the path with
    // the exact byte count.
    for (int column = 0; column < kColumnCount; ++column) item.setToolTip(column, path);
    // A path whose status cannot be read (a dropped item that vanished) shows no size or date.
    if (info.exists()) {
        const FileSizeText sizes;
        item.setText(SizeColumn, info.isDir() ? QString() : sizes.Short(info.size()));
        // With -1 a folder sorts below an empty file of 0 bytes instead of mixing with it.
        item.setData(SizeColumn, ValueRole, info.isDir() ? qint64(-1) : info.size());
        if (!info.isDir()) item.setToolTip(SizeColumn, sizes.Exact(info.size()));
        item.setText(ModifiedColumn, DateText(info.lastModified()));
        item.setData(ModifiedColumn, ValueRole, info.lastModified());
    } else {
        item.setText(SizeColumn, QString());
        item.setData(SizeColumn, ValueRole, qint64(-1));
        item.setText(ModifiedColumn, QString());
        item.setData(ModifiedColumn, ValueRole, QVariant());
    }
}

// An existing file gives its canonical path, with links resolved. That is empty once the file is
// gone, so the cleaned absolute path stands in: /d/x/../a.png becomes /d/a.png.
QString CListCtrlEx::FileIdentity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// An insert that fails means the file was seen before, in the list or earlier in the argument.
// With a listed and the paths a, b, b given, the result is a, b.
QStringList CListCtrlEx::ListedAlready(const QStringList& paths) const {
    std::set<QString> seen;
    for (int row = 0; row < RowCount(); ++row) seen.insert(FileIdentity(PathAt(row)));
    QStringList listed;
    for (const QString& path : paths) {
        if (!seen.insert(FileIdentity(path)).second) listed << path;
    }
    return listed;
}

// The question is asked once for the whole batch, before any row is added. With a listed and a, b,
// b given, yes adds three rows and no adds b once.
void CListCtrlEx::AddFiles(const QStringList& paths) {
    if (locked_ || paths.isEmpty()) return;
    const QStringList listed = ListedAlready(paths);
    // The order of the tests matters: the question is skipped when nothing repeats, and an unset
    // std::function would throw if called.
    const bool again = listed.isEmpty() || !addAgainQuestion_ || addAgainQuestion_(listed);
    std::set<QString> inList;
    if (!again) {
        for (int row = 0; row < RowCount(); ++row) inList.insert(FileIdentity(PathAt(row)));
    }
    for (const QString& path : paths) {
        // Not again: each file is listed once, the first time it is named.
        if (!again && !inList.insert(FileIdentity(path)).second) continue;
        AddFile(path);
    }
}

void CListCtrlEx::RefreshFiles() {
    for (int row = 0; row < RowCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        const QString path = item->data(NameColumn, ValueRole).toString();
        const QFileInfo info(path);
        // The same encoding as in ShowFileState; if they differed, a folder or a missing file
        // would look changed on each refresh.
        const qint64 size = info.exists() && !info.isDir() ? info.size() : qint64(-1);
        const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
        if (size == item->data(SizeColumn, ValueRole).toLongLong() &&
            modified == item->data(ModifiedColumn, ValueRole).toDateTime()) {
            continue;
        }
        // This also puts back the ordinary icon and tooltips that SetNoPageReason replaced, which
        // leaves only the stored reason to clear.
        ShowFileState(*item);
        // Looked at again: its pages (or why it has none) may have changed with it.
        item->setData(NameColumn, NoPageRole, QString());
        emit fileAdded(path);
    }
}

// topLevelItem gives null for a row out of range, which becomes an empty path here.
QString CListCtrlEx::PathAt(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(NameColumn, ValueRole).toString() : QString();
}

QStringList CListCtrlEx::Paths() const {
    QStringList paths;
    for (int row = 0; row < RowCount(); ++row) paths << PathAt(row);
    return paths;
}

bool CListCtrlEx::IsRowSelected(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

void CListCtrlEx::SelectRow(int row, bool selected) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setSelected(selected);
}

int CListCtrlEx::FirstSelectedRow() const {
    for (int row = 0; row < RowCount(); ++row) {
        if (topLevelItem(row)->isSelected()) return row;
    }
    return -1;
}

std::vector<int> CListCtrlEx::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < RowCount(); ++row) {
        if (topLevelItem(row)->isSelected()) rows.push_back(row);
    }
    return rows;
}

// Runs from the bottom up, so taking a row out does not shift those still to be checked. A taken
// item belongs to the caller, hence the delete. The remaining rows keep their order, so the sort
// indicator can stay.
void CListCtrlEx::DeleteSelectedRows() {
    if (locked_) return;
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (topLevelItem(row)->isSelected()) delete takeTopLevelItem(row);
    }
}

void CListCtrlEx::DeleteAllRows() {
    if (locked_) return;
    if (RowCount() > 0) clear();
    ClearSortIndicator();
}

// The row ends at exactly `to`, counted after its removal: in A B C D, moving 0 to 2 gives B C A
// D. Out-of-range rows do nothing. The sort indicator is left to the caller.
void CListCtrlEx::MoveRow(int from, int to) {
    if (locked_) return;
    if (from == to || from < 0 || to < 0 || from >= RowCount() || to >= RowCount()) return;
    QTreeWidgetItem* current = currentItem();
    QTreeWidgetItem* item = topLevelItem(from);
    // Selection is held by the view's selection model, not the item, and is lost when the row is
    // taken out.
    const bool selected = item->isSelected();
    takeTopLevelItem(from);
    insertTopLevelItem(to, item);
    item->setSelected(selected);
    // NoUpdate moves only the current item; the default would change the selection as well.
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

// Two moves make the swap. For rows 1 and 3 of A B C D the first gives A D B C and the second,
// from row 2 to 3, gives A D C B. The second start, a + 1, is right only when a is the smaller, so
// they are put in order first. For neighbours the second move does nothing.
void CListCtrlEx::SwapRows(int a, int b) {
    if (locked_) return;
    if (a == b || a < 0 || b < 0 || a >= RowCount() || b >= RowCount()) return;
    if (a > b) std::swap(a, b);
    MoveRow(b, a);
    MoveRow(a + 1, b);
    ClearSortIndicator();
}

// Goes by swaps of neighbours, so the rows passed keep their order among themselves. A count too
// large stops at the top: row 3 moved up by 5 makes three swaps.
void CListCtrlEx::MoveRowUp(int row, int count) {
    if (count < 0) return MoveRowDown(row, -count);
    for (; count > 0 && row > 0; --count, --row) SwapRows(row, row - 1);
}

void CListCtrlEx::MoveRowDown(int row, int count) {
    if (count < 0) return MoveRowUp(row, -count);
    for (; count > 0 && row + 1 < RowCount(); --count, ++row) SwapRows(row, row + 1);
}

void CListCtrlEx::MoveRowToFirst(int row) { MoveRowUp(row, row); }

// The count is the number of rows below: with five rows, row 1 moves down three times.
void CListCtrlEx::MoveRowToLast(int row) { MoveRowDown(row, RowCount() - 1 - row); }

// Take B and D (rows 1 and 3) of A B C D E to target 4, before E. Removing D and then B lowers the
// target to 2, the rest is A C E, and inserting there gives A C B D E.
void CListCtrlEx::MoveRowsTo(std::vector<int> rows, int target) {
    if (locked_) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int row) { return row < 0 || row >= RowCount(); }),
               rows.end());
    if (rows.empty()) return;
    target = std::clamp(target, 0, RowCount());
    QTreeWidgetItem* current = currentItem();
    std::vector<std::pair<QTreeWidgetItem*, bool>> moving;
    // Going backwards keeps the smaller row numbers valid; inserting at the front of `moving`
    // restores the ascending order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QTreeWidgetItem* item = topLevelItem(*it);
        moving.insert(moving.begin(), {item, item->isSelected()});
        takeTopLevelItem(*it);
        // The target counts rows as they stood before the removal, so each row taken from above it
        // shifts it up by one.
        if (*it < target) --target;
    }
    for (std::size_t i = 0; i < moving.size(); ++i) {
        insertTopLevelItem(target + static_cast<int>(i), moving[i].first);
        moving[i].first->setSelected(moving[i].second);
    }
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    ClearSortIndicator();
}

// Equal names are decided by folder and equal folders by name. Sizes, pages and times use the
// stored values, as their texts would sort wrongly. A page count not yet set reads as 0, and a
// missing time sorts before any valid one. An unknown column makes all rows equal.
int CListCtrlEx::CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) {
    static const NaturalOrder natural;
    switch (column) {
        case NameColumn: {
            const int names = natural.Compare(a.text(NameColumn), b.text(NameColumn));
            return names != 0 ? names : natural.Compare(a.text(FolderColumn), b.text(FolderColumn));
        }
        case FolderColumn: {
            const int folders = natural.Compare(a.text(FolderColumn), b.text(FolderColumn));
            return folders != 0 ? folders : natural.Compare(a.text(NameColumn), b.text(NameColumn));
        }
        case SizeColumn:
        case PagesColumn:
            return Compare(a.data(column, ValueRole).toLongLong(), b.data(column, ValueRole).toLongLong());
        case ModifiedColumn:
            return Compare(a.data(column, ValueRole).toDateTime(), b.data(column, ValueRole).toDateTime());
    }
    return 0;
}

void CListCtrlEx::SortRows(int column, bool descending) {
    if (locked_) return;
    // Recorded before the early return, so a list of one row still reverses its direction on the
    // next click.
    sortColumn_ = column;
    sortDescending_ = descending ? 1 : 0;
    if (RowCount() < 2 || column < 0 || column >= kColumnCount) return;
    QTreeWidgetItem* current = currentItem();
    std::vector<std::pair<QTreeWidgetItem*, bool>> rows;
    for (int row = 0; row < RowCount(); ++row) rows.push_back({topLevelItem(row), topLevelItem(row)->isSelected()});
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& x, const auto& y) {
        const int result = CompareRows(*x.first, *y.first, column);
        // Descending turns the comparison round instead of reversing the finished list, so equal
        // rows keep their order in both directions.
        return descending ? result > 0 : result < 0;
    });
    // Takes the items out without deleting them, so the pointers in `rows` and `current` stay
    // valid for the reinsertion.
    const QList<QTreeWidgetItem*> taken = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> ordered;
    for (const auto& row : rows) ordered << row.first;
    addTopLevelItems(ordered);
    for (const auto& row : rows) row.first->setSelected(row.second);
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

// Remembers what is shown so that ClickColumn can restore it. It does not touch the sort state
// that decides the next click's direction.
void CListCtrlEx::ShowSortIndicator(int column, bool descending) {
    indicatorColumn_ = column;
    indicatorOrder_ = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    header()->setSortIndicator(indicatorColumn_, indicatorOrder_);
}

void CListCtrlEx::ClearSortIndicator() {
    // The next click on the column sorts afresh, as on a list never sorted.
    sortColumn_ = -1;
    sortDescending_ = 0;
    ShowSortIndicator(-1, false);
}

void CListCtrlEx::ClickColumn(int column) {
    if (RowCount() == 0 || locked_) {
        // The header may have moved its indicator on the click already; put it back.
        header()->setSortIndicator(indicatorColumn_, indicatorOrder_);
        return;
    }
    // Worked out before SortRows overwrites the state. After a reset sortColumn_ is -1, so a first
    // click on Size sorts descending, the second ascending, the third descending; another column
    // starts at descending again.
    const bool descending = column == sortColumn_ ? sortDescending_ == 0 : true;
    SortRows(column, descending);
    ShowSortIndicator(column, descending);
}

// Matches the stored path text exactly, so each row listed under that spelling is filled in. A
// count of 0 or less shows as a question mark.
void CListCtrlEx::SetPageCount(const QString& path, int pages) {
    for (int row = 0; row < RowCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (item->data(NameColumn, ValueRole).toString() != path) continue;
        item->setText(PagesColumn, pages > 0 ? QString::number(pages) : QStringLiteral("?"));
        item->setData(PagesColumn, ValueRole, pages);
        item->setTextAlignment(PagesColumn, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Rows whose mark is already right are skipped: going from row 2 to 3 touches only those two. With
// -1 no row matches, so the old mark is cleared and nothing scrolls.
void CListCtrlEx::MarkRow(int row) {
    for (int i = 0; i < RowCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const bool mark = i == row;
        if (item->data(NameColumn, MarkRole).toBool() == mark) continue;
        // Every cell of the row is tinted and bold: each is told, so each is drawn again.
        for (int column = 0; column < kColumnCount; ++column) item->setData(column, MarkRole, mark);
    }
    if (QTreeWidgetItem* item = topLevelItem(row)) scrollToItem(item);
}

void CListCtrlEx::SetNoPageReason(const QString& path, const QString& reason) {
    for (int row = 0; row < RowCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (item->data(NameColumn, ValueRole).toString() != path) continue;
        item->setData(NameColumn, NoPageRole, reason);
        const QFileInfo info(path);
        item->setIcon(NameColumn, reason.isEmpty() ? iconProvider_.icon(info)
                                                   : style()->standardIcon(QStyle::SP_MessageBoxWarning));
        const QString tip = reason.isEmpty() ? path : path + '\n' + reason;
        for (int column = 0; column < kColumnCount; ++column) {
            if (column == SizeColumn && reason.isEmpty() && info.isFile()) continue;  // the exact size
            item->setToolTip(column, tip);
        }
    }
}

QString CListCtrlEx::NoPageReason(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(NameColumn, NoPageRole).toString() : QString();
}

// Searched for rather than kept as a number, since the mark sits on the item and travels with it.
int CListCtrlEx::MarkedRow() const {
    for (int row = 0; row < RowCount(); ++row) {
        if (topLevelItem(row)->data(NameColumn, MarkRole).toBool()) return row;
    }
    return -1;
}

void CListCtrlEx::ShareWidth() {
    // The name and the folder share what the other columns leave, the name somewhat more.
    int others = 0;
    for (int column : {SizeColumn, PagesColumn, ModifiedColumn}) others += columnWidth(column);
    // With a viewport of 1000 pixels and 300 taken by the others, the room is 700: the name gets
    // 385 and the stretching folder the remaining 315. In a narrow window the room may even be
    // negative, and the minimum holds.
    const int room = viewport()->width() - others;
    const int minimum = fontMetrics().averageCharWidth() * 16;
    setColumnWidth(NameColumn, std::max(minimum, room * 11 / 20));
}

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    ShareWidth();
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    // The base draws the rows first, so the frame lies on top of them.
    QTreeWidget::paintEvent(event);
    QPainter painter(viewport());
    if (hasFocus()) {
        // The keyboard focus shows as a frame in the selection colour, plain at any scale.
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidth(2);
        painter.setPen(pen);
        // The 2-pixel pen is centred on its line, so the inset of 1 keeps its outer half inside
        // the viewport.
        painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
    if (RowCount() > 0) return;
    // An empty list says how to fill it.
    QColor colour = palette().color(QPalette::PlaceholderText);
    painter.setPen(colour);
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     "Add images with the buttons below, or drop files and folders here.");
}

void CListCtrlEx::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // The frame runs round the whole viewport, so all of it is redrawn.
    viewport()->update();
}

void CListCtrlEx::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    // Only the plain key deletes; with Shift or another modifier it goes to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        DeleteSelectedRows();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CListCtrlEx::startDrag(Qt::DropActions) {
    if (locked_) return;
    // The rows move when they are dropped inside the list (dropEvent); whatever the drag
    // reports at its end, nothing is removed here.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty()) return;
    auto* drag = new QDrag(this);
    // dropEvent recognises this drag by its source and moves the selected rows without reading
    // this data.
    drag->setMimeData(model()->mimeData(indexes));
    drag->exec(Qt::MoveAction);
}

// Gives a target as MoveRowsTo expects it. For row 2 covering y 40 to 59 the centre is 49: a drop
// at 45 goes before it (2), one at 50 after it (3). Below the last row it means the end.
int CListCtrlEx::DropRow(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return RowCount();
    const QRect rect = visualRect(index);
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void CListCtrlEx::dragEnterEvent(QDragEnterEvent* event) {
    if (locked_) return event->ignore();
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
    // Copy, whatever was proposed: the list only notes the paths, and a move could lead the source
    // to remove its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CListCtrlEx::dragMoveEvent(QDragMoveEvent* event) {
    if (locked_) return event->ignore();
    if (event->source() == this) {
        QTreeWidget::dragMoveEvent(event);  // draws the drop indicator
        // Set after the base call, which makes its own decision about the event.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CListCtrlEx::dropEvent(QDropEvent* event) {
    if (locked_) return event->ignore();
    if (event->source() == this) {
        // The base class is not called, as it would insert the dragged data as new rows. The lines
        // after the move therefore end the view's drag state: scrolling, state and drop indicator.
        MoveRowsTo(SelectedRows(), DropRow(event->position().toPoint()));
        event->setDropAction(Qt::MoveAction);
        event->accept();
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        return;
    }
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    // Files and folders of any kind, in the order of the drop.
    AddFiles(paths);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace quorvel::app
