#pragma once
// File sizes as people read them: "860.4 MB" in the list (decimal multiples, 1 kB = 1000 bytes,
// one decimal, the locale's digits and separators), and the exact number of bytes for a tooltip.
#include <QLocale>
#include <QString>

namespace quorvel::app {

class FileSizeText {
public:
    explicit FileSizeText(QLocale locale = QLocale()) : locale_(std::move(locale)) {}

    QString Short(qint64 bytes) const;
    // "860,386,208 bytes" (grouped as the locale groups digits).
    QString Exact(qint64 bytes) const;

private:
    QLocale locale_;
};

}  // namespace quorvel::app
