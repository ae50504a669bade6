/*
 * Keeps the ticks in two places: order_ holds the values in ticking order and feeds the closed
 * box, while the check states in the item model are what the open list draws. SetChecked and
 * Toggle change order_ first, then bring the model in line, repaint and emit checkedChanged. The
 * event filter leads clicks and Space to Toggle before the combo box can treat them as a choice.
 */
#include "app/controls/CCheckCombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

namespace quorvel::app {

namespace {

constexpr int kValueRole = Qt::UserRole;
constexpr int kShortNameRole = Qt::UserRole + 1;

}  // namespace

CCheckCombo::CCheckCombo(QWidget* parent) : QComboBox(parent) {
    // An item view gets its mouse events on the viewport and its key events on itself, so both are
    // watched.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void CCheckCombo::AddEntry(const QString& text, const QString& shortName, const QString& value, bool available) {
    addItem(text);
    // The cast relies on the model QComboBox creates by default; setting a model of another type
    // would break it.
    auto* model = static_cast<QStandardItemModel*>(this->model());
    QStandardItem* item = model->item(count() - 1);
    item->setData(value, kValueRole);
    item->setData(shortName, kShortNameRole);
    item->setCheckable(true);
    item->setCheckState(order_.contains(value) ? Qt::Checked : Qt::Unchecked);
    // Only the colour changes; the item stays enabled, so Toggle works on it as on the others.
    if (!available) item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
}

int CCheckCombo::FindValue(const QString& value) const { return findData(value, kValueRole); }

void CCheckCombo::SetChecked(const QStringList& values) {
    order_.clear();
    for (const QString& value : values) {
        // Entries must be added before their values are ticked: with only "eng" and "deu" in the
        // list, "deu", "fra", "deu" leaves just "deu".
        if (FindValue(value) >= 0 && !order_.contains(value)) order_ << value;
    }
    auto* model = static_cast<QStandardItemModel*>(this->model());
    for (int i = 0; i < count(); ++i) {
        model->item(i)->setCheckState(order_.contains(itemData(i, kValueRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
    update();
    emit checkedChanged();
}

void CCheckCombo::Toggle(int index) {
    // A click beside the entries gives row -1, which ends here.
    if (index < 0 || index >= count()) return;
    const QString value = itemData(index, kValueRole).toString();
    if (order_.contains(value)) {
        order_.removeAll(value);
    } else {
        // A value ticked again goes to the end: from A, B, unticking and reticking A gives B, A.
        order_ << value;
    }
    static_cast<QStandardItemModel*>(model())->item(index)->setCheckState(order_.contains(value) ? Qt::Checked
                                                                                                  : Qt::Unchecked);
    update();
    emit checkedChanged();
}

QString CCheckCombo::Summary() const {
    QStringList names;
    for (const QString& value : order_) names << itemData(FindValue(value), kShortNameRole).toString();
    return names.join(QStringLiteral(" + "));
}

void CCheckCombo::paintEvent(QPaintEvent*) {
    // The closed box shows the ticked entries, not a current one.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = Summary();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool CCheckCombo::eventFilter(QObject* watched, QEvent* event) {
    // A click ticks the entry under it and keeps the list open; Space ticks the current entry.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        Toggle(view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row());
        // Swallowing the release keeps the list open; passed on, it would choose the entry and
        // close the list.
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        Toggle(view()->currentIndex().row());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace quorvel::app
