#include "app/controls/CListCtrlEx.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace quorvel::app {

namespace {

// The header draws the sort direction as a small triangle right after the column's heading:
// pointing up for ascending, down for descending.
class SortHeader : public QHeaderView {
public:
    explicit SortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        option.sortIndicator = QStyleOptionHeader::None;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex) return;

        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        const int textWidth = option.fontMetrics.horizontalAdvance(option.text);
        const int x = rect.left() + margin + textWidth + margin;
        const int y = rect.top() + (rect.height() - 5) / 2;
        if (x + 9 > rect.right()) return;
        const bool ascending = sortIndicatorOrder() == Qt::AscendingOrder;
        painter->save();
        painter->setClipRect(rect);
        for (int line = 0; line < 5; ++line) {
            const int half = ascending ? line : 4 - line;  // rows 1, 3, 5, 7, 9 pixels wide
            painter->fillRect(QRect(x + 4 - half, y + line, 2 * half + 1, 1),
                              ascending ? QColor(0, 0, 0) : QColor(16, 16, 16));
        }
        painter->restore();
    }
};

// Grid lines between the cells.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

}  // namespace

struct CListCtrlEx::Row {
    QString text[3];
    QIcon icon;
    bool selected = false;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setHeader(new SortHeader(this));
    setColumnCount(3);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setItemDelegate(new GridDelegate(this));
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

QString CListCtrlEx::SizeText(qint64 size) { return QString::number(size); }

QString CListCtrlEx::DateText(const QDateTime& modified) {
    if (!modified.isValid()) return QString();
    const QDateTime local = modified.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%.4d-%.2d-%.2d:%.2d:%.2d:%.2d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

void CListCtrlEx::AddFile(const QString& path) {
    const QFileInfo info(path);
    auto* item = new QTreeWidgetItem;
    item->setText(NameColumn, path);
    item->setIcon(NameColumn, iconProvider_.icon(info));
    // A path whose status cannot be read (a dropped item that vanished) shows no size or date.
    if (info.exists()) {
        item->setText(SizeColumn, SizeText(info.size()));
        item->setText(ModifiedColumn, DateText(info.lastModified()));
    }
    addTopLevelItem(item);
}

QString CListCtrlEx::PathAt(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(NameColumn) : QString();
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

void CListCtrlEx::DeleteSelectedRows() {
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (topLevelItem(row)->isSelected()) delete takeTopLevelItem(row);
    }
}

void CListCtrlEx::DeleteAllRows() {
    if (RowCount() > 0) clear();
}

CListCtrlEx::Row CListCtrlEx::ReadRow(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    Row content;
    for (int column = 0; column < 3; ++column) content.text[column] = item->text(column);
    content.icon = item->icon(NameColumn);
    content.selected = item->isSelected();
    return content;
}

void CListCtrlEx::WriteRow(int row, const Row& content) {
    QTreeWidgetItem* item = topLevelItem(row);
    for (int column = 0; column < 3; ++column) item->setText(column, content.text[column]);
    item->setIcon(NameColumn, content.icon);
    item->setSelected(content.selected);
}

void CListCtrlEx::SwapRows(int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= RowCount() || b >= RowCount()) return;
    const int current = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
    const Row first = ReadRow(a);
    WriteRow(a, ReadRow(b));
    WriteRow(b, first);
    // The keyboard's current row travels with its row too.
    if (current == a || current == b) {
        setCurrentItem(topLevelItem(current == a ? b : a), 0, QItemSelectionModel::NoUpdate);
    }
}

void CListCtrlEx::MoveRowUp(int row, int count) {
    if (count < 0) return MoveRowDown(row, -count);
    for (; count > 0 && row > 0; --count, --row) SwapRows(row, row - 1);
}

void CListCtrlEx::MoveRowDown(int row, int count) {
    if (count < 0) return MoveRowUp(row, -count);
    for (; count > 0 && row + 1 < RowCount(); --count, ++row) SwapRows(row, row + 1);
}

void CListCtrlEx::MoveRowToFirst(int row) { MoveRowUp(row, row); }

void CListCtrlEx::MoveRowToLast(int row) { MoveRowDown(row, RowCount() - 1 - row); }

int CListCtrlEx::CompareRows(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) {
    const QString left = a.text(column);
    const QString right = b.text(column);
    if (column == SizeColumn) {
        const qint64 x = left.toLongLong();
        const qint64 y = right.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Paths by character code; the fixed-width date texts compare chronologically the same way.
    return QString::compare(left, right, Qt::CaseSensitive);
}

void CListCtrlEx::SortRows(int column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending ? 1 : 0;
    const int count = RowCount();
    if (count < 2 || column < 0 || column > 2) return;
    std::vector<const QTreeWidgetItem*> order;
    std::vector<Row> contents;
    order.reserve(count);
    contents.reserve(count);
    for (int row = 0; row < count; ++row) {
        order.push_back(topLevelItem(row));
        contents.push_back(ReadRow(row));
    }
    std::vector<int> rows(count);
    for (int row = 0; row < count; ++row) rows[row] = row;
    std::stable_sort(rows.begin(), rows.end(), [&](int x, int y) {
        const int result = CompareRows(*order[x], *order[y], column);
        return descending ? result > 0 : result < 0;
    });
    for (int row = 0; row < count; ++row) WriteRow(row, contents[rows[row]]);
}

void CListCtrlEx::ShowSortIndicator(int column, bool descending) {
    indicatorColumn_ = column;
    indicatorOrder_ = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    header()->setSortIndicator(indicatorColumn_, indicatorOrder_);
}

void CListCtrlEx::ClickColumn(int column) {
    if (RowCount() == 0) {
        // The header may have moved its indicator on the click already; put it back.
        header()->setSortIndicator(indicatorColumn_, indicatorOrder_);
        return;
    }
    const bool descending = column == sortColumn_ ? sortDescending_ == 0 : true;
    SortRows(column, descending);
    ShowSortIndicator(column, descending);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        DeleteSelectedRows();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

namespace {

QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

void CListCtrlEx::dragEnterEvent(QDragEnterEvent* event) {
    if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CListCtrlEx::dragMoveEvent(QDragMoveEvent* event) {
    if (LocalPaths(event->mimeData()).isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CListCtrlEx::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    // Files and folders of any kind, in the order of the drop.
    for (const QString& path : paths) AddFile(path);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace quorvel::app
