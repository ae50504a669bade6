/*
 * Tries the folder out with mkstemp, which creates a file under an unused name, and turns errno
 * into text when that fails.
 */
#include "app/TargetFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quorvel::app {

QString TargetFolder::WriteProblem(const QString& folder) {
    std::string probe = QFile::encodeName(QDir(folder).filePath(".quorvel-write-check-XXXXXX")).toStdString();
    const int descriptor = ::mkstemp(probe.data());
    // errno is read at once, before another call can change it.
    if (descriptor < 0) return QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    ::unlink(probe.c_str());
    return QString();
}

}  // namespace quorvel::app
