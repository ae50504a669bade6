/*
 * Draws the cells of the file list: paint lays a tint under the standard drawing and lines over
 * it, while the standard drawing calls back initStyleOption for elision and bold type.
 */
#include "app/controls/FileListDelegate.h"

#include <QPainter>

namespace quorvel::app {

FileListDelegate::FileListDelegate(int middleColumn, int markRole, QObject* parent)
    : QStyledItemDelegate(parent), middleColumn_(middleColumn), markRole_(markRole) {}

// The mark is read from column 0 for whichever cell is drawn, so the whole row agrees.
void FileListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = index.column() == middleColumn_ ? Qt::ElideMiddle : Qt::ElideRight;
    if (index.siblingAtColumn(0).data(markRole_).toBool()) option->font.setBold(true);
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.siblingAtColumn(0).data(markRole_).toBool()) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(70);
        painter->fillRect(option.rect, tint);
    }
    QStyledItemDelegate::paint(painter, option, index);
    // Keeps the line's pen from carrying over into the next cell.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

}  // namespace quorvel::app
