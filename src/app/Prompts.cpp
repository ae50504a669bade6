/*
 * Puts the application's questions to the user in modal Qt dialogs and hands files and folders
 * over to the desktop. A question with several steps is split: one function builds the dialog, a
 * second runs it and turns the result into a plain answer, so the save chooser and the replace box
 * can be built without being run. Leaving a chooser gives an empty string or list, and leaving the
 * replace question gives Cancel. No state is kept between calls, and showing a file falls back on
 * opening its folder.
 */
#include "app/Prompts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <algorithm>

#include "app/RunReportDlg.h"

namespace quorvel::app {

// The cast holds because the box gets standard buttons only; a button added with a text of its own
// would make exec() return a value outside this enum.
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

// The caller owns the dialog although it also has a parent: destroying it takes it off the
// parent's list of children, so it must go before the parent does.
std::unique_ptr<QFileDialog> QtPrompts::MakeSaveDialog(QWidget* parent, const QString& path, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added only to a name without a suffix: "scan" becomes "scan.pdf", while "scan.v2" stays as
    // typed.
    dialog->setDefaultSuffix("pdf");
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    // A folder is opened with no name filled in; another path is split, so "/home/me/out.pdf"
    // opens "/home/me" and offers "out.pdf", whether or not that file exists. An empty path leaves
    // the start to Qt.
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
    // An accepted dialog with nothing selected counts as cancelled, which also keeps first() from
    // being called on an empty list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}

QString QtPrompts::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    // Text that is blank or names no existing folder is dropped, and Qt picks the start. The
    // trimming serves the blank test alone; the folder is passed on as it was given.
    const QString folder = !start.trimmed().isEmpty() && QFileInfo(start).isDir() ? start : QString();
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

// The folder is read from the first path only, so the text is right only when the existing files
// share one folder. The caller passes at least one path; an empty list would give a count of 0 and
// a blank folder.
QString QtPrompts::ReplaceText(const QStringList& existing, int total) {
    constexpr int kNamesShown = 8;
    const int count = static_cast<int>(existing.size());
    // The folder goes in through the last arg() call below, so a "%1" within its name is not taken
    // for a placeholder.
    const QString folder = existing.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(existing.first()).absolutePath());
    // The folder on a line of its own, so a long path is not broken among the words.
    QString text = count == 1 ? QString("1 of the %1 PDF files this run writes exists already in the folder\n%2").arg(total).arg(folder)
                              : QString("%1 of the %2 PDF files this run writes exist already in the folder\n%3").arg(count).arg(total).arg(folder);
    text += "\n";
    // Ten existing files give eight names and then "and 2 more"; exactly eight give no such line.
    for (int i = 0; i < std::min(count, kNamesShown); ++i) text += "\n    " + QFileInfo(existing[i]).fileName();
    if (count > kNamesShown) text += QString("\n    and %1 more").arg(count - kNamesShown);
    text += "\n\nReplace them, or skip the images whose PDF exists?";
    return text;
}

// The object names set here are what AskReplaceExisting reads the answer from, so the two must
// change together. The labels can change freely.
std::unique_ptr<QMessageBox> QtPrompts::MakeReplaceBox(QWidget* parent, const QStringList& existing, int total) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, "Quorvel", ReplaceText(existing, total),
                                             QMessageBox::NoButton, parent);
    QStringList names;
    for (const QString& path : existing) names << QDir::toNativeSeparators(path);
    // The full paths go behind the details button; for a single file the text already holds both
    // its folder and its name.
    if (existing.size() > 1) box->setDetailedText(names.join('\n'));
    QPushButton* replace = box->addButton("&Replace", QMessageBox::DestructiveRole);
    replace->setObjectName("replaceButton");
    QPushButton* skip = box->addButton("&Skip Existing", QMessageBox::AcceptRole);
    skip->setObjectName("skipExistingButton");
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName("cancelButton");
    // Enter keeps the files; Escape starts nothing.
    box->setDefaultButton(skip);
    box->setEscapeButton(cancel);
    return box;
}

ReplaceAnswer QtPrompts::AskReplaceExisting(QWidget* parent, const QStringList& existing, int total) {
    const auto box = MakeReplaceBox(parent, existing, total);
    box->exec();
    // Buttons with their own text give no usable result from exec(), so the clicked button is
    // asked for by name. No button, or a name not tested below, ends as Cancel, so nothing is
    // replaced without a click on Replace.
    const QString chosen = box->clickedButton() ? box->clickedButton()->objectName() : QString();
    if (chosen == "replaceButton") return ReplaceAnswer::Replace;
    if (chosen == "skipExistingButton") return ReplaceAnswer::SkipExisting;
    return ReplaceAnswer::Cancel;
}

void QtPrompts::ShowPath(QWidget* parent, const QString& text, const QString& path) {
    QMessageBox box(QMessageBox::Warning, "Quorvel", text + "\n\n" + QDir::toNativeSeparators(path), QMessageBox::Close,
                    parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box.addButton("&Copy Path", QMessageBox::ActionRole);
    copy->setObjectName("copyPathButton");
    // The box stays open after a copy, so the user sees the path went to the clipboard.
    copy->disconnect();
    // QMessageBox links its buttons to a slot that closes the box. That link is cut before this
    // one is made; in the other order the cut would remove this handler too. The box is captured
    // by reference, which holds because it lives on the stack until exec() returns.
    QObject::connect(copy, &QPushButton::clicked, &box, [&box, copy, path] {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
        copy->setText("Copied");
        copy->setEnabled(false);
        // The disabled copy button can no longer take keys, so the focus moves to Close and the
        // keyboard can still end the box.
        box.button(QMessageBox::Close)->setFocus();
    });
    box.setDefaultButton(copy);
    box.exec();
}

// The report dialog gets this same object, so prompts it raises go through the interface as well.
void QtPrompts::ShowRunReport(QWidget* parent, const RunReport& report) {
    RunReportDlg dialog(report, *this, parent);
    dialog.exec();
}

bool QtPrompts::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtPrompts::ShowInFolder(const QString& path) {
    // The file managers' common interface selects the file in its folder; where none answers,
    // the folder is opened. The answer is awaited (briefly), so a failure can be told.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of file URIs and a startup id, which may be empty.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An error reply or no reply within 3000 ms counts as a failure and leads to the folder. The
    // wait blocks the calling thread, so a longer limit could freeze the window for as long.
    if (bus.isConnected() && bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
    return OpenUrl(folder);
}

}  // namespace quorvel::app
