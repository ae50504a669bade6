/*
 * Builds the file chooser's filter text from the converter's table of image formats, and tests
 * names against it. Each extension becomes a wildcard that matches either letter case; these
 * wildcards serve the combined entry, the entry of each format and Shows. IsImageFile goes past
 * them to the converter's own name test.
 */
#include "app/ImageFileFilter.h"

#include <QFile>
#include <QRegularExpression>

#include "pdf/ImageFileTypes.h"

namespace quorvel::app {

namespace {

// "*.tif" as "*.[tT][iI][fF]".
QString AnyCasePattern(const std::string& extension) {
    QString pattern = "*.";
    // The extension comes with its dot, which substr(1) drops as the pattern already has one:
    // ".jp2" gives "*.[jJ][pP]2", digits standing as they are.
    for (char c : extension.substr(1)) {
        const QChar letter = QChar::fromLatin1(c);
        if (letter.isLetter()) {
            pattern += '[' + letter.toLower() + letter.toUpper() + ']';
        } else {
            pattern += letter;
        }
    }
    return pattern;
}

QStringList PatternsOf(const ImageFormat& format) {
    QStringList patterns;
    for (const std::string& extension : format.extensions) patterns << AnyCasePattern(extension);
    return patterns;
}

}  // namespace

QStringList ImageFileFilter::Patterns() {
    QStringList patterns;
    for (const ImageFormat& format : ImageFormats()) patterns << PatternsOf(format);
    return patterns;
}

QString ImageFileFilter::NameFilters() {
    QStringList filters;
    filters << "All image files (" + Patterns().join(' ') + ")";
    for (const ImageFormat& format : ImageFormats()) {
        filters << QString::fromStdString(format.name) + " files (" + PatternsOf(format).join(' ') + ")";
    }
    // A file is read as its content shows, so a picture without an extension can be chosen too.
    filters << "All files (*)";
    return filters.join(";;");
}

bool ImageFileFilter::Shows(const QString& fileName) {
    for (const QString& pattern : Patterns()) {
        // The converted expression is anchored at both ends, so "scan.Tif" matches the pattern for
        // ".tif" but "scan.tif.bak" does not.
        const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern));
        if (expression.match(fileName).hasMatch()) return true;
    }
    return false;
}

bool ImageFileFilter::IsImageFile(const QString& path) { return IsImageFileName(QFile::encodeName(path).toStdString()); }

}  // namespace quorvel::app
