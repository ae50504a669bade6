#pragma once
// Every modal question the main dialog asks: message boxes and the file and folder choosers. The
// dialog talks only to this interface, so tests answer the prompts without a modal loop and the
// application uses the real dialogs (QtPrompts).
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace quorvel::app {

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box; returns the button the user chose (the escape button when it is closed).
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                const QString& text, QMessageBox::StandardButtons buttons) = 0;
    // Several existing files; empty when cancelled. The order is the dialog's.
    virtual QStringList ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) = 0;
    // A file to write, offering `path` first; the chooser itself confirms replacing an existing
    // file. Empty when cancelled. No extension is added to a name typed without one.
    virtual QString ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) = 0;
    // A folder of the file system; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title) = 0;
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons) override;
    QStringList ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) override;
    QString ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) override;
    QString ChooseFolder(QWidget* parent, const QString& title) override;
};

}  // namespace quorvel::app
