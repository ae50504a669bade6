#pragma once
// The main window: the file list with a preview of the selected file, the list commands, the
// document information, the output options, and the Build PDF command with the status line,
// progress bar and Cancel button of a run. Laid out with Qt layouts in the desktop's font; it
// can be resized, and the list takes the room it gains.
//
// The settings (every option, Bookmarks too) are read when the window is built and written when
// it closes. Enter and Escape
// never end the program. A run converts the list and the options as they were when Build PDF was
// pressed; until it ends the commands that change the list and the option groups are greyed and
// the list keeps its rows (changes are refused, not queued). During a run Cancel, or closing the
// window (after a question), stops the run after the page being converted; the PDF keeps the
// pages written so far. A finished run ends with a summary of what was written and of every file
// that gave no page.
//
// Before a run the folder the PDFs go to is tried: one that cannot be written is said once, with
// the system's reason, and nothing starts. One PDF per image: a "Save PDF to" folder that does not
// exist is created, and when some of the PDFs exist already the user is asked once, before
// anything is written, whether to replace them, skip their images, or start nothing. A PDF that
// cannot be written during the run asks once whether the other images go on; the summary lists
// every such failure. After a run the list shows each file as it is now and marks those that gave
// no page.
//
// Every modal question goes through the Prompts given to the constructor.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/BuildThread.h"
#include "app/OcrBox.h"
#include "app/PageLayoutBox.h"
#include "app/RunReport.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace quorvel::app {

class CIconButton;
class CListCtrlEx;
class FileListCommands;
class ImageProbe;
class PageLayoutBox;
class PreviewPane;
class RunPanel;
struct SettingsValues;
class Prompts;

class CQuorvelDlg : public QDialog, private BuildHost {
    Q_OBJECT
public:
    explicit CQuorvelDlg(Prompts& prompts, QWidget* parent = nullptr);
    ~CQuorvelDlg() override;

    // Moves the values between the members and the controls, in the direction asked.
    void UpdateData(bool fromControls);
    void LoadSettings();
    void SaveSettings();
    // The members the settings store, as one record.
    SettingsValues CurrentValues() const;

    // Puts files in the list, as the command line names them: a folder gives its image files.
    void AddPaths(const QStringList& paths);

    void OnColumnClick(int column);

    void OnBrowseOutputFolder();
    void OnBuildPdf();
    void OnCancelRun();
    void ShowAbout();
    void ShowHelp();

    // The folder the user picks under `title`, or empty.
    QString ChooseFolder(const QString& title);
    // The save-file chooser offering `path` (the "Save PDF to" folder when `path` is empty);
    // true and the chosen path, with ".pdf" added to a name without extension, on confirmation.
    bool ChooseOutputFile(QString& path);
    // The name the save chooser offers: the first listed file's, as a PDF.
    QString SuggestedPdfName() const;

    bool IsRunning() const { return worker_ != nullptr; }
    // Index of the Bookmarks entry shown, -1 when the box holds text of the user's own.
    int BookmarkIndex() const;
    CListCtrlEx* FileList() const { return fileList_; }
    RunPanel* Run() const { return runPanel_; }
    PreviewPane* Preview() const { return preview_; }
    QAction* AboutAction() const { return aboutAction_; }
    QAction* HelpAction() const { return helpAction_; }
    // The groups of options a run takes; greyed during a run. A new group of options is added
    // to the window with AddOptionGroup.
    const std::vector<QWidget*>& OptionGroups() const { return optionGroups_; }
    FileListCommands* ListCommands() const { return commands_; }

signals:
    // The worker's progress requests as the job made them.
    void progressRangeSet(int minimum, int maximum);
    void progressPositionSet(int position);
    // The worker thread has ended and the dialog is idle again.
    void runFinished();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void InitDialog();
    CIconButton* MakeButton(const char* name, const QString& text, const QString& tip, std::function<void()> command);
    void UpdateModeControls();
    void OnWorkerFinished();
    void EndDialog();

    void AddOptionGroup(QWidget* group);
    void OnPageCountFound(const QString& path, int pages);
    void ShowPreviewOf(QTreeWidgetItem* item);
    // One PDF per image: creates a missing folder and asks about PDFs that exist; false when the
    // run must not start. `keepExisting` tells the answer.
    bool PreparePerImageRun(const QStringList& files, bool& keepExisting);
    // After a run: the list shows the files as they are now and marks those that gave no page.
    void ShowRunOutcomeInList(const RunReport& report);

    // BuildHost, called on this thread at the worker's request.
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void PageProgress(int index, int page, int pages) override;
    void ReadingText(int index, int page, int pages) override;
    void ShowRunError(const QString& text, const QString& caption) override;
    void EnableRunCommands(bool enable) override;

    Prompts& prompts_;
    std::unique_ptr<ImageProbe> probe_;

    // Controls.
    CIconButton* removeButton_ = nullptr;
    CIconButton* addFolderButton_ = nullptr;
    CIconButton* clearButton_ = nullptr;
    CIconButton* buildButton_ = nullptr;
    CIconButton* addFilesButton_ = nullptr;
    CListCtrlEx* fileList_ = nullptr;
    PreviewPane* preview_ = nullptr;
    RunPanel* runPanel_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QLineEdit* subjectEdit_ = nullptr;
    QLineEdit* authorEdit_ = nullptr;
    QLineEdit* creatorEdit_ = nullptr;
    QRadioButton* onePdfRadio_ = nullptr;
    QRadioButton* pdfPerImageRadio_ = nullptr;
    QButtonGroup* outputModeGroup_ = nullptr;
    QCheckBox* jbig2Check_ = nullptr;
    QCheckBox* pdfaCheck_ = nullptr;
    QCheckBox* uprightCheck_ = nullptr;
    OcrBox* ocrBox_ = nullptr;
    QLabel* saveToLabel_ = nullptr;
    QLineEdit* outputFolderEdit_ = nullptr;
    CIconButton* browseButton_ = nullptr;
    CIconButton* orderButtons_[6] = {};
    QLabel* bookmarksLabel_ = nullptr;
    QComboBox* bookmarksCombo_ = nullptr;
    PageLayoutBox* pageLayoutBox_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    std::vector<QWidget*> optionGroups_;
    QHBoxLayout* groupsRow_ = nullptr;
    FileListCommands* commands_ = nullptr;

    // Values exchanged with the controls.
    QString title_;
    QString subject_;
    QString author_;
    int outputMode_ = -1;
    QString creator_;
    QString outputPath_;  // the single PDF chosen last; not stored
    int useJbig2_ = 0;
    int ignoreOrientation_ = 0;
    int pdfa_ = 0;
    QString outputFolder_;
    int bookmarkMode_ = 0;
    PageLayoutValues pageLayout_;
    OcrValues ocr_;

    // The run in progress, if any.
    std::unique_ptr<BuildThread> worker_;
    QStringList runErrors_;  // the PDFs the run could not write, in the converter's words
    bool closeAfterRun_ = false;
};

}  // namespace quorvel::app
