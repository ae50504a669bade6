#include "app/Prompts.h"

#include <QFileDialog>

namespace quorvel::app {

QMessageBox::StandardButton QtPrompts::Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                               const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QStringList QtPrompts::ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString QtPrompts::ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) {
    // An empty caption gives the platform's own title for saving.
    return QFileDialog::getSaveFileName(parent, QString(), path, filter);
}

QString QtPrompts::ChooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

}  // namespace quorvel::app
