#pragma once
// The name filters of the Add Files chooser, built from the converter's own table of image
// files, so the chooser shows every file a run can convert. A file chooser on Linux matches
// patterns letter case and all; each letter of an extension is therefore given in both cases
// ("*.[tT][iI][fF]"), and the chooser hides these patterns behind the filter's name.
#include <QString>
#include <QStringList>

namespace quorvel::app {

class ImageFileFilter {
public:
    // "All image files (...);;TIFF files (...);;...;;All files (*)" for a file chooser.
    static QString NameFilters();
    // The patterns of the first entry (every image file).
    static QStringList Patterns();
    // Whether a chooser applying the first entry, case-sensitively, shows `fileName`.
    static bool Shows(const QString& fileName);
    // The converter's own test of a file name, for folder scans.
    static bool IsImageFile(const QString& path);
};

}  // namespace quorvel::app
