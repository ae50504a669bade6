#include "app/RunReport.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::app {

namespace {

QString Count(int n, const char* one, const char* many) {
    return QString::number(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

QString RunReport::Headline() const {
    QString text = stopped ? QStringLiteral("Stopped. ") : QString();
    const QString pages = Count(pagesWritten, "page", "pages");
    if (outputsWritten.isEmpty()) return text + "No PDF was written.";
    if (onePdf) return text + pages + " written to " + QFileInfo(outputsWritten.first()).fileName() + '.';
    return text + Count(static_cast<int>(outputsWritten.size()), "PDF file", "PDF files") + " (" + pages +
           ") written to " + QDir::toNativeSeparators(outputFolder) + '.';
}

QString RunReport::ProblemLine() const {
    const int skippedPages = static_cast<int>(problems.size()) - filesWithoutPage;
    QStringList parts;
    if (filesWithoutPage > 0) parts << Count(filesWithoutPage, "file gave no page", "files gave no page");
    if (skippedPages > 0) parts << Count(skippedPages, "page was skipped", "pages were skipped");
    return parts.isEmpty() ? QString() : parts.join(", ") + '.';
}

QStringList RunReport::ProblemLines() const {
    QStringList lines;
    for (const Problem& problem : problems) {
        QString where = QDir::toNativeSeparators(problem.path);
        if (problem.pageIndex >= 0) where += QString(", page %1").arg(problem.pageIndex + 1);
        lines << where + ": " + problem.reason;
    }
    return lines;
}

QString RunReport::PdfToOpen() const { return outputsWritten.size() == 1 ? outputsWritten.first() : QString(); }

QString RunReport::FolderToOpen() const {
    if (outputsWritten.isEmpty()) return QString();
    return onePdf ? QFileInfo(outputsWritten.first()).absolutePath() : outputFolder;
}

}  // namespace quorvel::app
