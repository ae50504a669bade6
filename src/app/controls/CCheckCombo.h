#pragma once
// A drop-down list whose entries are ticked rather than chosen: a click on an entry (or Space on
// it) ticks or unticks it and leaves the list open, so several can be ticked in one go. Closed,
// the box shows the ticked entries' short names joined by " + " in the order they were ticked.
// Each entry carries a value (what the program stores) besides its text; an entry added as not
// available is drawn greyed with a note, and can still be unticked.
#include <QComboBox>
#include <QStringList>

namespace quorvel::app {

class CCheckCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CCheckCombo(QWidget* parent = nullptr);

    // An entry: `text` in the list, `shortName` in the closed box, `value` what Checked() gives.
    void AddEntry(const QString& text, const QString& shortName, const QString& value, bool available = true);
    // The entry of `value`, or -1.
    int FindValue(const QString& value) const;
    // Ticks exactly `values`, in that order (values without an entry are left out).
    void SetChecked(const QStringList& values);
    // The ticked values, in the order they were ticked.
    QStringList Checked() const { return order_; }
    // Ticks or unticks entry `index`.
    void Toggle(int index);
    // What the closed box shows.
    QString Summary() const;

signals:
    void checkedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList order_;
};

}  // namespace quorvel::app
