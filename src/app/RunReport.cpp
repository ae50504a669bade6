/*
 * Puts the outcome of a run into sentences for the user, working only from the counts, paths and
 * flags the report holds. The one-line texts are independent of each other, and those other than
 * the headline are empty when they have nothing to tell. The detailed list takes each problem's
 * reason apart first, so that a library's own words can be shown or left out. The last two
 * functions choose what can be opened afterwards.
 */
#include "app/RunReport.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::app {

namespace {

QString Count(int n, const char* one, const char* many) {
    return QString::number(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

// A stopped run may still have written files, so "Stopped. " is only put in front of the usual
// result.
QString RunReport::Headline() const {
    QString text = stopped ? QStringLiteral("Stopped. ") : QString();
    const QString pages = Count(pagesWritten, "page", "pages");
    if (outputsWritten.isEmpty()) return text + "No PDF was written.";
    if (onePdf) return text + pages + " written to " + QFileInfo(outputsWritten.first()).fileName() + '.';
    return text + Count(static_cast<int>(outputsWritten.size()), "PDF file", "PDF files") + " (" + pages +
           ") written to " + QDir::toNativeSeparators(outputFolder) + '.';
}

QString RunReport::ProblemLine() const {
    // The list holds both kinds of problem, and files without a page are taken off to get the
    // skipped pages: 5 problems with 2 such files read "2 files gave no page, 3 pages were
    // skipped."
    const int skippedPages = static_cast<int>(problems.size()) - filesWithoutPage;
    QStringList parts;
    if (filesWithoutPage > 0) parts << Count(filesWithoutPage, "file gave no page", "files gave no page");
    if (skippedPages > 0) parts << Count(skippedPages, "page was skipped", "pages were skipped");
    return parts.isEmpty() ? QString() : parts.join(", ") + '.';
}

QString RunReport::KeptLine() const {
    if (outputsKept.isEmpty()) return QString();
    const int kept = static_cast<int>(outputsKept.size());
    return Count(kept, "existing PDF file was", "existing PDF files were") + " kept.";
}

QString RunReport::ErrorLine() const {
    if (outputErrors.isEmpty()) return QString();
    // The full stop is added here, so the stored errors are expected to end without one.
    if (outputErrors.size() == 1) return outputErrors.first() + '.';
    return Count(static_cast<int>(outputErrors.size()), "PDF file could not be written", "PDF files could not be written") +
           "; the first: " + outputErrors.first() + '.';
}

// With both flags and "eng" this gives "Archival (PDF/A-2), searchable (text read in eng).";
// searchable alone starts the sentence and so gets its capital letter.
QString RunReport::KindLine() const {
    if (outputsWritten.isEmpty() || (!archival && !searchable)) return QString();
    const QString text = searchable ? "searchable (text read in " + ocrLanguages + ")" : QString();
    if (!archival) return text.left(1).toUpper() + text.mid(1) + '.';
    return "Archival (PDF/A-2)" + (searchable ? ", " + text : QString()) + '.';
}

// Splits "cannot be read (decoder: bad tag (33))" into "cannot be read" and "decoder: bad tag
// (33)". A reason that does not fit this form comes back whole, with an empty second part.
std::pair<QString, QString> RunReport::SplitReason(const QString& reason) {
    const QString text = reason.trimmed();
    if (!text.endsWith(')')) return {text, QString()};
    // The parenthesis that closes at the end, wherever nested ones stand inside it.
    int depth = 0;
    // Going backwards, the example's depth runs 1, 2, 1, 0, so the outer parenthesis is found and
    // not the one before 33.
    qsizetype open = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == ')') ++depth;
        if (text[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    // -1 means the parentheses do not balance; 0 means nothing stands before them, and a split
    // would leave the plain part empty.
    if (open <= 0) return {text, QString()};
    const QString inside = text.mid(open + 1, text.size() - open - 2);
    // The library's words start with its name: one word without spaces, then ": ".
    const qsizetype colon = inside.indexOf(": ");
    // "(see page: 3)" has a space before the colon, so it belongs to the sentence and stays in it.
    if (colon <= 0 || inside.left(colon).contains(' ')) return {text, QString()};
    return {text.left(open).trimmed(), inside};
}

QStringList RunReport::ProblemLines(bool libraryWords) const {
    QStringList lines = outputErrors;
    for (const Problem& problem : problems) {
        QString where = QDir::toNativeSeparators(problem.path);
        // A negative index means the problem concerns the whole file; others count from 0, so 4 is
        // shown as page 5.
        if (problem.pageIndex >= 0) where += QString(", page %1").arg(problem.pageIndex + 1);
        const auto [plain, library] = SplitReason(problem.reason);
        lines << where + ": " + plain;
        if (libraryWords && !library.isEmpty()) lines << "    " + library;
    }
    return lines;
}

// The number of files decides, not onePdf: a run with one PDF per image that wrote a single file
// offers it too.
QString RunReport::PdfToOpen() const { return outputsWritten.size() == 1 ? outputsWritten.first() : QString(); }

QString RunReport::FolderToOpen() const {
    if (outputsWritten.isEmpty()) return QString();
    // For one PDF the folder is taken from the file itself, so outputFolder matters only when
    // there is one PDF per image.
    return onePdf ? QFileInfo(outputsWritten.first()).absolutePath() : outputFolder;
}

}  // namespace quorvel::app
