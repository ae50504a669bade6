#include "app/NaturalOrder.h"

namespace quorvel::app {

namespace {

// The next run of `text` from `at`: all digits or no digit at all.
QStringView Run(const QString& text, qsizetype at) {
    const bool digits = text[at].isDigit();
    qsizetype end = at;
    while (end < text.size() && text[end].isDigit() == digits) ++end;
    return QStringView(text).mid(at, end - at);
}

// Digit runs by their value, however long (leading zeros aside); equal values by length.
int CompareNumbers(QStringView a, QStringView b) {
    auto skipZeros = [](QStringView s) {
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i] == u'0') ++i;
        return s.mid(i);
    };
    const QStringView x = skipZeros(a);
    const QStringView y = skipZeros(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int digits = x.compare(y);
    if (digits != 0) return digits < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

NaturalOrder::NaturalOrder(const QLocale& locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setIgnorePunctuation(false);
}

int NaturalOrder::Compare(const QString& a, const QString& b) const {
    // Numbers are compared here rather than by the collator's numeric mode, which not every
    // collation backend offers.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = Run(a, i);
        const QStringView y = Run(b, j);
        const bool numbers = x.front().isDigit() && y.front().isDigit();
        const int result = numbers ? CompareNumbers(x, y) : collator_.compare(x, y);
        if (result != 0) return result;
        i += x.size();
        j += y.size();
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return QString::compare(a, b, Qt::CaseSensitive);
}

}  // namespace quorvel::app
