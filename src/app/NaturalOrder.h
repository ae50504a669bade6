#pragma once
// File names in the order a file manager shows them: letter case and accents aside as the locale
// collates, and runs of digits by their value ("page2" before "page10"). Names that collate
// equal fall back to their character codes, so the order is total and stable across runs.
#include <QCollator>
#include <QString>

namespace quorvel::app {

class NaturalOrder {
public:
    explicit NaturalOrder(const QLocale& locale = QLocale());

    // Negative, zero or positive as `a` comes before, with or after `b`.
    int Compare(const QString& a, const QString& b) const;
    bool operator()(const QString& a, const QString& b) const { return Compare(a, b) < 0; }

private:
    QCollator collator_;  // for the text between numbers
};

}  // namespace quorvel::app
