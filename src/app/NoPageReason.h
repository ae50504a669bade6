#pragma once
// Why a listed file cannot give a page, in words for the list's tooltip and the preview, once the
// quick look at the file (ImageProbe) found no page in it. Only what can be told without reading
// the image again: a file that is not there, a folder, one that cannot be opened, a kind of file
// that is not converted; else that its image cannot be read (damaged, or a variant no reader
// here takes). The run's summary gives the reader's own reason.
#include <QString>

namespace quorvel::app {

class NoPageReason {
public:
    static QString Of(const QString& path);
};

}  // namespace quorvel::app
