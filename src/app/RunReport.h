#pragma once
// What the window tells the user when a run is over: the pages written, the PDF or folder they
// went to, and every input (or page of one) that gave no page, with the converter's reason.
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::app {

struct RunReport {
    struct Problem {
        QString path;
        int pageIndex = -1;  // -1: the whole file gave no page; else the page skipped, from 0
        QString reason;
    };

    bool onePdf = true;
    QString outputFolder;        // where one PDF per image went
    QStringList outputsWritten;  // PDFs put in place, in order
    int pagesWritten = 0;
    int inputsVisited = 0;
    int filesWithoutPage = 0;
    QList<Problem> problems;
    bool stopped = false;

    // "12 pages written to scans.pdf." and the like.
    QString Headline() const;
    // "2 files gave no page." / "1 page was skipped." (empty when nothing was lost).
    QString ProblemLine() const;
    // One line per problem: "name.jpg: reason" or "name.tif, page 3: reason".
    QStringList ProblemLines() const;
    // The PDF "Open PDF" opens (empty when there is not exactly one), and the folder "Open
    // Folder" opens (empty when nothing was written).
    QString PdfToOpen() const;
    QString FolderToOpen() const;
};

}  // namespace quorvel::app
