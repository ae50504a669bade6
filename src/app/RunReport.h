#pragma once
// What the window tells the user when a run is over: the pages written, the PDF or folder they
// went to, whether they are archival or searchable, the existing PDFs kept, the PDFs that could
// not be written and why, and every input (or page of one) that gave no page, with the
// converter's reason.
//
// A reason is a plain sentence, and may end with the words of the library that read the file in
// one parenthesis that starts with the library's name: "not a readable PNG file (libpng: IHDR:
// CRC error)". The report shows the plain sentence; the library's words are details.
#include <utility>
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
    QStringList outputsKept;     // existing PDFs left as they were (Skip Existing)
    int pagesWritten = 0;
    int inputsVisited = 0;
    int filesWithoutPage = 0;
    QList<Problem> problems;
    QStringList outputErrors;    // PDFs that could not be written, in the converter's words
    bool stopped = false;
    bool archival = false;       // the PDFs are PDF/A-2 documents
    bool searchable = false;     // the PDFs carry a text layer (OCR)
    QString ocrLanguages;        // the languages it was read in ("eng+deu")

    // "12 pages written to scans.pdf." and the like.
    QString Headline() const;
    // "2 files gave no page." / "1 page was skipped." (empty when nothing was lost).
    QString ProblemLine() const;
    // "3 existing PDF files were kept." (empty when none was).
    QString KeptLine() const;
    // Why PDFs are missing: "Cannot create file …: Read-only file system." for one, with the
    // count for more (empty when every PDF was written).
    QString ErrorLine() const;
    // What the PDFs are besides pictures: "Archival (PDF/A-2), searchable (text read in eng)."
    // (empty for plain PDFs or when nothing was written).
    QString KindLine() const;
    // One line per PDF that could not be written (the converter's words), then one per problem:
    // "name.jpg: reason" or "name.tif, page 3: reason", the reason's plain sentence; with
    // `libraryWords`, the library's words follow on a line of their own.
    QStringList ProblemLines(bool libraryWords = false) const;
    // A reason's plain sentence and the library's words (empty when it has none).
    static std::pair<QString, QString> SplitReason(const QString& reason);
    // The PDF "Open PDF" opens (empty when there is not exactly one), and the folder "Open
    // Folder" opens (empty when nothing was written).
    QString PdfToOpen() const;
    QString FolderToOpen() const;
};

}  // namespace quorvel::app
