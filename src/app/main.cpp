#include <QApplication>
#include <QCommandLineParser>

#include "app/CQuorvelApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel");
    QApplication::setOrganizationName("Quorvel");
    QApplication::setApplicationVersion(QUORVEL_VERSION);
    QGuiApplication::setDesktopFileName("quorvel");

    // "quorvel FILE..." starts with the files in the list: what "Open With" in a file manager
    // does. A folder gives its image files.
    QCommandLineParser parser;
    parser.setApplicationDescription("Turns TIFF, JPEG, PNG and BMP images into PDF files.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("files", "Images (or folders of images) to put in the list.", "[FILE...]");
    parser.process(application);

    quorvel::app::CQuorvelApp app;
    app.InitInstance(parser.positionalArguments());
    return 0;
}
