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

// The answer to the question about PDFs that exist already.
enum class ReplaceAnswer { Replace, SkipExisting, Cancel };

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
    // A folder of the file system, the chooser opening in `start` (when it names a folder);
    // empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // One PDF per image: `existing` (full paths) of the `total` PDFs a run would write exist
    // already. Asked once, before anything is written.
    virtual ReplaceAnswer AskReplaceExisting(QWidget* parent, const QStringList& existing, int total) = 0;
    // Something could not be done with `path` (no application opened it): says `text` and offers
    // the path to copy.
    virtual void ShowPath(QWidget* parent, const QString& text, const QString& path) = 0;
    // The summary of a finished run, until the user closes it.
    virtual void ShowRunReport(QWidget* parent, const RunReport& report) = 0;
    // Opens a file or folder with the desktop's application for it; false when none did.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Shows the file in the desktop's file manager (or at least opens its folder); false when
    // nothing could show it.
    virtual bool ShowInFolder(const QString& path) = 0;
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons) override;
    QStringList ChooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) override;
    QString ChooseFileToSave(QWidget* parent, const QString& path, const QString& filter) override;
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    ReplaceAnswer AskReplaceExisting(QWidget* parent, const QStringList& existing, int total) override;
    void ShowPath(QWidget* parent, const QString& text, const QString& path) override;
    void ShowRunReport(QWidget* parent, const RunReport& report) override;
    bool OpenUrl(const QUrl& url) override;
    bool ShowInFolder(const QString& path) override;

    // The box AskReplaceExisting shows; its buttons are named replaceButton, skipExistingButton
    // and cancelButton.
    static std::unique_ptr<QMessageBox> MakeReplaceBox(QWidget* parent, const QStringList& existing, int total);
    // The text of that box: how many exist and where, and the first names.
    static QString ReplaceText(const QStringList& existing, int total);

    // The save chooser as ChooseFileToSave runs it: a ".pdf" added to a name typed without
    // an extension, and no question of its own about replacing a file.
    static std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& path, const QString& filter);
};

}  // namespace quorvel::app
