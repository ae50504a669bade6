#pragma once
// Every modal question the main dialog asks and every hand-over to the desktop: message boxes,
// the file and folder choosers, the end-of-run summary, opening a file or folder with the
// desktop's application. The dialog talks only to this interface, so tests answer the prompts
// without a modal loop and launch nothing, and the application uses the real dialogs (QtPrompts).
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QWidget;

namespace quorvel::app {

struct RunReport;

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box; returns the button the user chose (the escape button when it is closed).
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                const QString& text, QMessageBox::StandardButtons buttons) = 0;
    // Several existing files; empty when cancelled. The order is the dialog's.
    virtual QStringList ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) = 0;
    // A file to write, starting at `path` (a file to offer, or a folder to start in). The chooser
    // does not ask about replacing an existing file: the caller asks that, once. Empty when
    // cancelled.
    virtual QString ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) = 0;
    // A folder of the file system; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title) = 0;
    // The summary of a finished run, until the user closes it.
    virtual void ShowRunReport(QWidget* parent, const RunReport& report) = 0;
    // Opens a file or folder with the desktop's application for it.
    virtual void OpenUrl(const QUrl& url) = 0;
    // Shows the file in the desktop's file manager (or at least opens its folder).
    virtual void ShowInFolder(const QString& path) = 0;
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons) override;
    QStringList ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) override;
    QString ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) override;
    QString ChooseFolder(QWidget* parent, const QString& title) override;
    void ShowRunReport(QWidget* parent, const RunReport& report) override;
    void OpenUrl(const QUrl& url) override;
    void ShowInFolder(const QString& path) override;

    // The save chooser as ChooseFileToSave runs it: a ".pdf" added to a name typed without
    // an extension, and no question of its own about replacing a file.
    static std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& path, const QString& filter);
};

}  // namespace quorvel::app
