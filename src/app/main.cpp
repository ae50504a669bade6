#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/CQuorvelApp.h"
#include "pdf/TemporaryFiles.h"
#include "platform/MemoryTuning.h"

namespace {

// Until the window system is reached, Qt's platform messages are held: when no display can be
// reached, Qt ends the program with an abort and advice to reinstall it, which is not what is
// wrong. That is said in plain words instead, with where to convert without a window.
bool startingUp = true;
QtMessageHandler defaultHandler = nullptr;
QList<std::pair<QtMsgType, QString>> heldMessages;

[[noreturn]] void NoDisplay() {
    const QByteArray x11 = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    if (x11.isEmpty() && wayland.isEmpty()) {
        std::fputs("quorvel: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window needs a\n"
                   "graphical session.\n",
                   stderr);
    } else {
        std::fprintf(stderr, "quorvel: the display %s could not be opened: the window needs a graphical session.\n",
                     (x11.isEmpty() ? wayland : x11).constData());
        // Qt's own words on the connection ("could not connect to display :1"), not on its plugins.
        for (const auto& [type, text] : std::as_const(heldMessages)) {
            if (!text.contains("plugin")) std::fprintf(stderr, "  (%s)\n", qPrintable(text));
        }
    }
    std::fputs("To convert images without a window, use quorvel-cli, e.g.\n"
               "    quorvel-cli -o scans.pdf ~/scans/\n"
               "(quorvel-cli --help or man quorvel-cli says more).\n",
               stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void StartUpMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (startingUp && type == QtFatalMsg && text.contains("platform plugin")) NoDisplay();
    const bool platform = context.category != nullptr && QByteArray(context.category).startsWith("qt.qpa");
    if (startingUp && platform && type != QtFatalMsg) {
        heldMessages.append({type, text});
        return;
    }
    defaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::KeepPageBuffersForReuse();

    // "quorvel FILE..." starts with the files in the list: what "Open With" in a file manager
    // does. A folder gives its image files.
    QCommandLineParser parser;
    parser.setApplicationDescription("Turns TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIC/AVIF and JPEG 2000 images into PDF files.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument("files", "Images (or folders of images) to put in the list.", "[FILE...]");
    auto name = [] {
        QCoreApplication::setApplicationName("Quorvel");
        QCoreApplication::setOrganizationName("Quorvel");
        QCoreApplication::setApplicationVersion(QUORVEL_VERSION);
    };

    // --help and --version answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (parser.parse(arguments) && (parser.isSet(help) || parser.isSet(version))) {
        QCoreApplication core(argc, argv);
        name();
        parser.process(core);  // prints and exits
    }

    defaultHandler = qInstallMessageHandler(StartUpMessages);
    QApplication application(argc, argv);
    startingUp = false;
    for (const auto& [type, text] : std::as_const(heldMessages)) {
        defaultHandler(type, QMessageLogContext(nullptr, 0, nullptr, "qt.qpa"), text);
    }
    heldMessages.clear();
    name();
    QGuiApplication::setDesktopFileName("quorvel");
    parser.process(application);

    // A window ended by SIGINT, SIGTERM or SIGHUP (a closed terminal, a logout) leaves no
    // temporary file of a PDF being built beside its target.
    quorvel::TemporaryFiles::RemoveOnTerminatingSignals();

    quorvel::app::CQuorvelApp app;
    app.InitInstance(parser.positionalArguments());
    return 0;
}
