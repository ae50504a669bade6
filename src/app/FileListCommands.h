#pragma once
// The commands that fill, empty, order and open the file list: Add Files, Add Folder, Remove,
// Clear, the two sorts by name, the four moves of the first selected row, Open and Show in
// Folder, and the list's context menu that offers them. Questions and hand-overs to the desktop
// go through the Prompts; `owner` is the window the choosers belong to.
#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace quorvel::app {

class CListCtrlEx;
class Prompts;

class FileListCommands : public QObject {
    Q_OBJECT
public:
    FileListCommands(CListCtrlEx& list, Prompts& prompts, QWidget& owner);

    void AddFiles();
    void AddFolder();
    // Files as the command line names them: a folder gives its image files.
    void AddPaths(const QStringList& paths);
    // The image files of `folder`, not of its subfolders, in the order a file manager shows them.
    void AddFolderImages(const QString& folder);
    void Remove();
    void Clear();
    void SortAscending();
    void SortDescending();
    void MoveFirst();
    void MoveUp();
    void MoveDown();
    void MoveLast();
    void OpenSelected();
    void ShowSelectedInFolder();

    // The context menu for the current selection (the caller shows and deletes it).
    QMenu* CreateMenu(QWidget* parent);

private:
    // Whether files listed already are added again (a question to the user).
    bool AskAddAgain(const QStringList& listed);
    QAction* MakeAction(const char* name, const QString& text, const QKeySequence& keys, void (FileListCommands::*command)());

    CListCtrlEx& list_;
    Prompts& prompts_;
    QWidget& owner_;
    QAction* open_ = nullptr;
    QAction* showInFolder_ = nullptr;
    QAction* moves_[4] = {};
    QAction* remove_ = nullptr;
};

}  // namespace quorvel::app
