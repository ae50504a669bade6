#include "app/FileListCommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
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
    remove_->setShortcut(QKeySequence(QKeySequence::Delete));
    remove_->setShortcutContext(Qt::WidgetShortcut);
}

QAction* FileListCommands::MakeAction(const char* name, const QString& text, const QKeySequence& keys,
                                      void (FileListCommands::*command)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        // Only while the list has the focus: Alt+Down opens the Bookmarks box, for one.
        action->setShortcutContext(Qt::WidgetShortcut);
        list_.addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return action;
}

QMenu* FileListCommands::CreateMenu(QWidget* parent) {
    const std::vector<int> rows = list_.SelectedRows();
    const bool any = !rows.empty();
    const int first = any ? rows.front() : -1;
    open_->setEnabled(any);
    showInFolder_->setEnabled(any);
    moves_[0]->setEnabled(first > 0);
    moves_[1]->setEnabled(first > 0);
    moves_[2]->setEnabled(any && first + 1 < list_.RowCount());
    moves_[3]->setEnabled(any && first + 1 < list_.RowCount());
    remove_->setEnabled(any);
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
    for (const QString& file : files) list_.AddFile(QDir::toNativeSeparators(file));
}

void FileListCommands::AddFolderImages(const QString& folder) {
    // The paths keep their case, which names the files on a case-sensitive file system. Pipes,
    // sockets and devices are left out: reading one could wait forever.
    const QDir dir(folder);
    QStringList names;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (ImageFileFilter::IsImageFile(entry.fileName())) names << entry.fileName();
    }
    std::stable_sort(names.begin(), names.end(), NaturalOrder());
    for (const QString& name : names) list_.AddFile(QDir::toNativeSeparators(dir.filePath(name)));
}

void FileListCommands::AddFolder() {
    const QString folder = prompts_.ChooseFolder(&owner_, "Select a Folder");
    if (!folder.isEmpty()) AddFolderImages(QDir::toNativeSeparators(folder));
}

void FileListCommands::AddPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            AddFolderImages(path);
        } else {
            list_.AddFile(QDir::toNativeSeparators(path));
        }
    }
}

void FileListCommands::Remove() { list_.DeleteSelectedRows(); }

void FileListCommands::Clear() { list_.DeleteAllRows(); }

void FileListCommands::SortAscending() {
    list_.SortRows(CListCtrlEx::NameColumn, false);
    list_.ShowSortIndicator(CListCtrlEx::NameColumn, false);
}

void FileListCommands::SortDescending() {
    list_.SortRows(CListCtrlEx::NameColumn, true);
    list_.ShowSortIndicator(CListCtrlEx::NameColumn, true);
}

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
    for (int row : list_.SelectedRows()) prompts_.OpenUrl(QUrl::fromLocalFile(list_.PathAt(row)));
}

void FileListCommands::ShowSelectedInFolder() {
    const int row = list_.FirstSelectedRow();
    if (row >= 0) prompts_.ShowInFolder(list_.PathAt(row));
}

}  // namespace quorvel::app
