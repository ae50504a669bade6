#pragma once
// How the rows of the file list are drawn: thin lines between the cells, the folder column
// elided in the middle (so both the start of the path and the folder holding the file stay
// readable), and the row being converted tinted with the selection colour and set in bold.
#include <QStyledItemDelegate>

namespace quorvel::app {

class FileListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `middleColumn` is elided in the middle; rows whose `markRole` data is true are marked.
    FileListDelegate(int middleColumn, int markRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Public so the drawing options of a cell can be checked.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int middleColumn_;
    int markRole_;
};

}  // namespace quorvel::app
