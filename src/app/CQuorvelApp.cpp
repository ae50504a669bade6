/*
 * Sets the application-wide icon, then fills the dialog before its modal loop starts.
 */
#include "app/CQuorvelApp.h"

#include <QApplication>

#include "app/CQuorvelDlg.h"
#include "app/Icons.h"
#include "app/Prompts.h"

namespace quorvel::app {

bool CQuorvelApp::InitInstance(const QStringList& files) {
    QApplication::setWindowIcon(LoadIcon(IconId::App));
    // Declared before the dialog, which takes it by reference, so it is destroyed after it.
    QtPrompts prompts;
    CQuorvelDlg dialog(prompts);
    dialog.AddPaths(files);
    dialog.exec();
    return false;
}

}  // namespace quorvel::app
