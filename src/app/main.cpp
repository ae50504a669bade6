#include <QApplication>

#include "app/CQuorvelApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel");
    QApplication::setOrganizationName("Quorvel");
    QApplication::setApplicationVersion(QUORVEL_VERSION);
    QGuiApplication::setDesktopFileName("quorvel");
    quorvel::app::CQuorvelApp app;
    app.InitInstance();
    return 0;
}
