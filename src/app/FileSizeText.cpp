#include "app/FileSizeText.h"

namespace quorvel::app {

QString FileSizeText::Short(qint64 bytes) const {
    if (bytes < 0) return QString();
    return locale_.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString FileSizeText::Exact(qint64 bytes) const {
    if (bytes < 0) return QString();
    return bytes == 1 ? QStringLiteral("1 byte") : locale_.toString(bytes) + QStringLiteral(" bytes");
}

}  // namespace quorvel::app
