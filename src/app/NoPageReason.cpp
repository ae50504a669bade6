/*
 * Finds the words for a file that gave no page by testing one cause after another and returning at
 * the first that holds. The last sentence is what remains when no test has caught the file.
 */
#include "app/NoPageReason.h"

#include <QFile>
#include <QFileInfo>

#include "app/ImageFileFilter.h"

namespace quorvel::app {

QString NoPageReason::Of(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return "No page: the file does not exist.";
    // Must come before the name test, which a folder called "scans.tif" could pass.
    if (info.isDir()) return "No page: this is a folder, not an image file.";
    if (!ImageFileFilter::IsImageFile(info.fileName())) {
        const QString suffix = info.suffix().isEmpty() ? QString("files without an extension")
                                                       : "\"." + info.suffix() + "\" files";
        return "No page: " + suffix + " are not images Quorvel converts.";
    }
    QFile file(path);
    // Opened only to learn whether the system allows it and, if not, its reason.
    if (!file.open(QIODevice::ReadOnly)) return "No page: the file cannot be opened (" + file.errorString() + ").";
    if (file.size() == 0) return "No page: the file is empty.";
    return "No page: the image in this file cannot be read (damaged, or a kind of " + info.suffix().toUpper() +
           " file Quorvel does not convert).";
}

}  // namespace quorvel::app
