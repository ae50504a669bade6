#pragma once
// The application: runs the main dialog modally; the program ends when the dialog ends.
#include <QStringList>

namespace quorvel::app {

class CQuorvelApp {
public:
    // Shows the main dialog with `files` in its list and returns when it has closed. Always
    // false: there is no message loop of the application's own to run afterwards.
    bool InitInstance(const QStringList& files = {});
};

}  // namespace quorvel::app
