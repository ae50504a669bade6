/*
 * Carries out the commands on the file list: paths and folders from the choosers or the caller
 * become batches of paths that are handed to the list, which holds the rows. Moving, removing and
 * opening read the selection from the list at the moment of the call, so no copy of it is kept
 * here. The same methods serve direct calls and the menu's actions. Those actions are made once in
 * the constructor and are enabled or disabled afresh each time a menu is created.
 */
#include "app/FileListCommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>

#include "app/ImageFileFilter.h"
#include "app/NaturalOrder.h"
#include "app/Prompts.h"
#include "app/controls/CListCtrlEx.h"

namespace quorvel::app {

namespace {

const char kAddFilesTitle[] = "Select the files you want to convert to PDF";

}  // namespace

// The owner is also the QObject parent, so this object and the actions parented to it are deleted
// with the window. The list and the prompts are held by reference and must outlive every command.
FileListCommands::FileListCommands(CListCtrlEx& list, Prompts& prompts, QWidget& owner)
    : QObject(&owner), list_(list), prompts_(prompts), owner_(owner) {
    open_ = MakeAction("openAction", "&Open", QKeySequence(), &FileListCommands::OpenSelected);
    showInFolder_ = MakeAction("showInFolderAction", "Show in &Folder", QKeySequence(), &FileListCommands::ShowSelectedInFolder);
    moves_[0] = MakeAction("moveTopAction", "Move to &Top", QKeySequence("Alt+Home"), &FileListCommands::MoveFirst);
    moves_[1] = MakeAction("moveUpAction", "Move &Up", QKeySequence("Alt+Up"), &FileListCommands::MoveUp);
    moves_[2] = MakeAction("moveDownAction", "Move &Down", QKeySequence("Alt+Down"), &FileListCommands::MoveDown);
    moves_[3] = MakeAction("moveBottomAction", "Move to &Bottom", QKeySequence("Alt+End"), &FileListCommands::MoveLast);
    // The list's own Delete key removes the rows; the menu shows the key.
    remove_ = MakeAction("removeAction", "&Remove", QKeySequence(), &FileListCommands::Remove);
    // Set here and not passed to MakeAction, which would add the action to the list and so bind
    // the Delete key there beside the list's own handling.
    remove_->setShortcut(QKeySequence(QKeySequence::Delete));
    remove_->setShortcutContext(Qt::WidgetShortcut);
    // A file listed twice is converted twice (one PDF per image: a second PDF of it); the user
    // says whether that is meant.
    list_.SetAddAgainQuestion([this](const QStringList& listed) { return AskAddAgain(listed); });
}

// Any answer but Yes counts as no. One repeated file is named without its folder; for more, %n is
// replaced by their number, so three give "3 of the files".
bool FileListCommands::AskAddAgain(const QStringList& listed) {
    const QString text =
        listed.size() == 1
            ? tr("%1 is in the list already. Add it again? Its pages would be converted twice.")
                  .arg(QFileInfo(listed.first()).fileName())
            : tr("%n of the files are in the list already. Add them again? Their pages would be converted twice.",
                 nullptr, static_cast<int>(listed.size()));
    return prompts_.Message(&owner_, QMessageBox::Question, QStringLiteral("Quorvel"), text,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QAction* FileListCommands::MakeAction(const char* name, const QString& text, const QKeySequence& keys,
                                      void (FileListCommands::*command)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        // Only while the list has the focus: Alt+Down opens the Bookmarks box, for one.
        action->setShortcutContext(Qt::WidgetShortcut);
        // A widget shortcut works only for a widget that holds the action, so without this line
        // the keys would do nothing in the list. Actions without keys are reached through the menu
        // alone.
        list_.addAction(action);
    }
    // The member pointer is captured by value, so one connection form serves every command. The
    // triggered signal's checked flag is dropped, since the commands take no argument.
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return action;
}

// The menu only borrows the actions: they belong to this object, so the caller can delete the menu
// and the next one shows the same actions again.
QMenu* FileListCommands::CreateMenu(QWidget* parent) {
    const std::vector<int> rows = list_.SelectedRows();
    const bool any = !rows.empty();
    // -1 stands for no selection or a locked list and turns all four moves off, while Open and
    // Show in Folder need only a selection. With three rows and row 2 selected, the upward moves
    // are on and the downward ones off, because 2 + 1 is not below 3.
    const int first = any && !list_.IsLocked() ? rows.front() : -1;
    open_->setEnabled(any);
    showInFolder_->setEnabled(any);
    moves_[0]->setEnabled(first > 0);
    moves_[1]->setEnabled(first > 0);
    moves_[2]->setEnabled(first >= 0 && first + 1 < list_.RowCount());
    moves_[3]->setEnabled(first >= 0 && first + 1 < list_.RowCount());
    remove_->setEnabled(any && !list_.IsLocked());
    auto* menu = new QMenu(parent);
    menu->setObjectName("listMenu");
    menu->addAction(open_);
    menu->addAction(showInFolder_);
    menu->addSeparator();
    for (QAction* move : moves_) menu->addAction(move);
    menu->addSeparator();
    menu->addAction(remove_);
    return menu;
}

void FileListCommands::AddFiles() {
    const QStringList files = prompts_.ChooseFilesToOpen(&owner_, kAddFilesTitle, ImageFileFilter::NameFilters());
    QStringList paths;
    for (const QString& file : files) paths << QDir::toNativeSeparators(file);
    list_.AddFiles(paths);
}

void FileListCommands::AddFolderImages(const QString& folder) {
    // The paths keep their case, which names the files on a case-sensitive file system. Pipes,
    // sockets and devices are left out: reading one could wait forever.
    const QDir dir(folder);
    QStringList names;
    // Leaving out QDir::System is what keeps pipes and devices away; the test below sees only the
    // name and would let them through. Hidden files are listed too.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (ImageFileFilter::IsImageFile(entry.fileName())) names << entry.fileName();
    }
    // Stable, so names that compare as equal keep the order of the directory listing.
    std::stable_sort(names.begin(), names.end(), NaturalOrder());
    QStringList paths;
    for (const QString& name : names) paths << QDir::toNativeSeparators(dir.filePath(name));
    list_.AddFiles(paths);
}

void FileListCommands::AddFolder() {
    const QString folder = prompts_.ChooseFolder(&owner_, "Select a Folder", QString());
    // An empty answer must stop here: QDir takes an empty path as the working directory, whose
    // images would then be added.
    if (!folder.isEmpty()) AddFolderImages(QDir::toNativeSeparators(folder));
}

void FileListCommands::AddPaths(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            // The files gathered so far go in before the folder's images, which keeps the order
            // given. For a.png, a folder and b.png the list gets a.png, then the folder's images,
            // then b.png from the call after the loop.
            list_.AddFiles(files);
            files.clear();
            AddFolderImages(path);
        } else {
            files << QDir::toNativeSeparators(path);
        }
    }
    list_.AddFiles(files);
}

void FileListCommands::Remove() { list_.DeleteSelectedRows(); }

void FileListCommands::Clear() {
    // Tested before the question, so that the user is not asked to confirm an emptying that has
    // nothing to remove or that the lock rules out.
    if (list_.RowCount() == 0 || list_.IsLocked()) return;
    // A list is often long and put together with care: emptying it is asked first.
    const int rows = list_.RowCount();
    const QString text = rows == 1 ? QString("Remove the file from the list?")
                                   : QString("Remove all %1 files from the list?").arg(rows);
    const auto answer = prompts_.Message(&owner_, QMessageBox::Question, "Clear the list", text + "\nThe files themselves stay where they are.",
                                         QMessageBox::Yes | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) list_.DeleteAllRows();
}

void FileListCommands::SortAscending() {
    // The last argument is true for descending order. Both calls must be given the same value, or
    // the indicator in the header would contradict the rows.
    list_.SortRows(CListCtrlEx::NameColumn, false);
    list_.ShowSortIndicator(CListCtrlEx::NameColumn, false);
}

void FileListCommands::SortDescending() {
    list_.SortRows(CListCtrlEx::NameColumn, true);
    list_.ShowSortIndicator(CListCtrlEx::NameColumn, true);
}

// Like the other three moves, this acts on the first selected row alone, and a negative row means
// that nothing is selected. The focus goes back to the list even then, because the Alt keys work
// only while the list has it.
void FileListCommands::MoveFirst() {
    const int row = list_.FirstSelectedRow();
    if (row >= 0) list_.MoveRowToFirst(row);
    list_.setFocus();
}

void FileListCommands::MoveUp() {
    const int row = list_.FirstSelectedRow();
    if (row >= 0) list_.MoveRowUp(row, 1);
    list_.setFocus();
}

void FileListCommands::MoveDown() {
    const int row = list_.FirstSelectedRow();
    if (row >= 0) list_.MoveRowDown(row, 1);
    list_.setFocus();
}

void FileListCommands::MoveLast() {
    const int row = list_.FirstSelectedRow();
    if (row >= 0) list_.MoveRowToLast(row);
    list_.setFocus();
}

void FileListCommands::OpenSelected() {
    for (int row : list_.SelectedRows()) {
        const QString path = list_.PathAt(row);
        // fromLocalFile keeps characters such as # as part of the file name; parsed as an ordinary
        // URL, the rest of the name would become a fragment.
        if (!prompts_.OpenUrl(QUrl::fromLocalFile(path))) {
            // Once is enough: the next files would fail the same way.
            prompts_.ShowPath(&owner_, "No application opened the file. It is here:", path);
            return;
        }
    }
}

// Only the first selected file is shown, however many are selected. When that fails, the user is
// given the path of the folder, not of the file.
void FileListCommands::ShowSelectedInFolder() {
    const int row = list_.FirstSelectedRow();
    if (row < 0) return;
    const QString path = list_.PathAt(row);
    if (!prompts_.ShowInFolder(path)) {
        prompts_.ShowPath(&owner_, "No file manager opened the folder. It is here:",
                          QFileInfo(path).absolutePath());
    }
}

}  // namespace quorvel::app
