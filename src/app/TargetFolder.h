#pragma once
// Whether a run can put its PDFs into a folder, asked before the run starts: a file is made
// there and removed again, so the answer is the operating system's own (a read-only file system,
// no permission, a folder that is gone) and is said once, before any page is converted.
#include <QString>

namespace quorvel::app {

class TargetFolder {
public:
    // Empty when files can be created in `folder`; else the system's reason ("Read-only file
    // system").
    static QString WriteProblem(const QString& folder);
};

}  // namespace quorvel::app
