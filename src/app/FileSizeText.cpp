#include "app/FileSizeText.h"

namespace quorvel::app {

QString FileSizeText::Short(qint64 bytes) const {
    if (bytes < 0) return QString();
    // Decimal multiples, as their names say (1 kB = 1000 bytes), as file managers show them.
    return locale_.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString FileSizeText::Exact(qint64 bytes) const {
    if (bytes < 0) return QString();
    return bytes == 1 ? QStringLiteral("1 byte") : locale_.toString(bytes) + QStringLiteral(" bytes");
}

}  // namespace quorvel::app
