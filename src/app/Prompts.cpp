#include "app/Prompts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

#include "app/RunReportDlg.h"

namespace quorvel::app {

QMessageBox::StandardButton QtPrompts::Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                               const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QStringList QtPrompts::ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) {
    // The patterns are spelt in both letter cases; the filter's name says enough.
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter, nullptr,
                                         QFileDialog::HideNameFilterDetails);
}

std::unique_ptr<QFileDialog> QtPrompts::MakeSaveDialog(QWidget* parent, const QString& path, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix("pdf");
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    const QFileInfo start(path);
    if (!path.isEmpty() && start.isDir()) {
        dialog->setDirectory(path);
    } else if (!path.isEmpty()) {
        dialog->setDirectory(start.absolutePath());
        dialog->selectFile(start.fileName());
    }
    return dialog;
}

QString QtPrompts::ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) {
    const auto dialog = MakeSaveDialog(parent, path, filter);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}

QString QtPrompts::ChooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

void QtPrompts::ShowRunReport(QWidget* parent, const RunReport& report) {
    RunReportDlg dialog(report, *this, parent);
    dialog.exec();
}

void QtPrompts::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

void QtPrompts::ShowInFolder(const QString& path) {
    // The file managers' common interface selects the file in its folder; where none answers,
    // the folder is opened.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenUrl(folder);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError()) QDesktopServices::openUrl(folder);
        done->deleteLater();
    });
}

}  // namespace quorvel::app
