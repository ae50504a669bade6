#include <QApplication>
#include <QCommandLineParser>

#include "app/CQuorvelApp.h"
#include "pdf/TemporaryFiles.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv) {
    quorvel::KeepPageBuffersForReuse();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvel");
    QApplication::setOrganizationName("Quorvel");
    QApplication::setApplicationVersion(QUORVEL_VERSION);
    QGuiApplication::setDesktopFileName("quorvel");

    // "quorvel FILE..." starts with the files in the list: what "Open With" in a file manager
    // does. A folder gives its image files.
    QCommandLineParser parser;
    parser.setApplicationDescription("Turns TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIC/AVIF and JPEG 2000 images into PDF files.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("files", "Images (or folders of images) to put in the list.", "[FILE...]");
    parser.process(application);

    // A window ended by SIGINT, SIGTERM or SIGHUP (a closed terminal, a logout) leaves no
    // temporary file of a PDF being built beside its target.
    quorvel::TemporaryFiles::RemoveOnTerminatingSignals();

    quorvel::app::CQuorvelApp app;
    app.InitInstance(parser.positionalArguments());
    return 0;
}
