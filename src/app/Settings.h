#pragma once
// The dialog's seven values that persist per user between runs, under the native per-user
// store's "Quorvel" / "Common" (the registry key Software\Quorvel\Common on Windows,
// ~/.config/Quorvel/Common.conf on Linux). Read once at start, written once when the window
// closes.
//
// Every value is written, an empty text included, so a field the user emptied stays empty; texts
// of any length load back. A value that is absent or of the wrong kind leaves its default.
#include <QString>

namespace quorvel::app {

struct SettingsValues {
    QString title;
    QString subject;
    QString author;
    QString creator;
    int option = 0;  // index of the output-mode radio group; other values select neither
    int jbig2 = 0;   // 0 or 1
    QString path;    // the "Save PDF to" folder, without a trailing separator
    // The page layout, as the CLI's options would spell it; the defaults mean "image size".
    QString pageSize;          // empty: each page the image's own size; else A4, Letter, WxH...
    QString pageFit;           // into, fill, exact or shrink
    QString pageMargin;        // a length such as 10mm
    int pageAutoOrient = 0;    // 0 or 1
    int ignoreOrientation = 0; // 1: photos as stored, whatever their EXIF orientation says
    int pdfa = 0;              // 1: archival PDF/A-2 documents
    // Text recognition (OcrBox).
    int ocr = 0;                 // 0 or 1
    QString ocrLanguages;        // "eng", or several joined by '+'
    int ocrRotatePages = 0;      // 0 or 1
    int bookmarks = 0;           // the Bookmarks entry: 0 none, 1 page numbers, 2 file names
};

class Settings {
public:
    // The values of a first start: empty texts, one PDF, JBIG2 off, the Documents folder (the
    // home folder when there is no Documents folder).
    static SettingsValues Defaults();
    // `start` with every stored value laid over it.
    static SettingsValues Load(SettingsValues start);
    static void Save(const SettingsValues& values);
};

}  // namespace quorvel::app
