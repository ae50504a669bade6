#pragma once
// The main window: the file list with its commands, the document information, the output
// options, the Build PDF command with its progress bar, and the About box. The window has a fixed
// size; its layout is kept in dialog units of its font (see DialogUnits).
//
// The settings are read when the dialog is built and written when its window closes. Enter and
// Escape never end the program; closing while a PDF is being built asks first, then stops after
// the file being converted, keeps the finished PDF and closes when the worker is done.
//
// Every modal question goes through the Prompts given to the constructor.
#include <QDialog>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "app/BuildThread.h"
#include "app/DialogUnits.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace quorvel::app {

class CIconButton;
class CListCtrlEx;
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

    // File list commands.
    void OnAddFiles();
    void OnAddFolder();
    void OnRemove();
    void OnClear();
    void OnColumnClick(int column);
    void OnSortAscending();
    void OnSortDescending();
    void OnMoveFirst();
    void OnMoveUp();
    void OnMoveDown();
    void OnMoveLast();

    void OnBrowseOutputFolder();
    void OnBuildPdf();
    void ShowAbout();

    // The folder the user picks under `title`, or empty.
    QString ChooseFolder(const QString& title);
    // The save-file chooser offering `path`; true and the chosen path on confirmation.
    bool ChooseOutputFile(QString& path);

    bool IsRunning() const { return worker_ != nullptr; }
    // Index of the Bookmarks entry shown, -1 when the box holds text of the user's own.
    int BookmarkIndex() const;
    CListCtrlEx* FileList() const { return fileList_; }
    QAction* AboutAction() const { return aboutAction_; }
    // The dialog units the window is laid out in, and each control's place in them.
    const DialogUnits& Units() const { return units_; }
    QRect UnitsOf(const QWidget* control) const;

signals:
    // The worker's progress requests as the job made them (the bar clamps to its range).
    void progressRangeSet(int minimum, int maximum);
    void progressPositionSet(int position);
    // The worker thread has ended and the dialog is idle again.
    void runFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void CreateControls();
    void InitDialog();
    CIconButton* MakeButton(const char* name, const QString& text, QRect units, const char* tip,
                            void (CQuorvelDlg::*command)());
    void OnWorkerFinished();
    void EndDialog();

    // BuildHost, called on this thread at the worker's request.
    int ListCount() override;
    QString ListEntry(int index) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void ShowRunError(const QString& text, const QString& caption) override;
    void EnableRunCommands(bool enable) override;
    void ShowProgress();

    Prompts& prompts_;
    DialogUnits units_{6, 13};
    std::vector<std::pair<QWidget*, QRect>> layoutUnits_;

    // Controls.
    CIconButton* removeButton_ = nullptr;
    CIconButton* addFolderButton_ = nullptr;
    CIconButton* clearButton_ = nullptr;
    CIconButton* buildButton_ = nullptr;
    CIconButton* addFilesButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    CListCtrlEx* fileList_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QLineEdit* subjectEdit_ = nullptr;
    QLineEdit* authorEdit_ = nullptr;
    QLineEdit* creatorEdit_ = nullptr;
    QRadioButton* onePdfRadio_ = nullptr;
    QRadioButton* pdfPerImageRadio_ = nullptr;
    QButtonGroup* outputModeGroup_ = nullptr;
    QCheckBox* jbig2Check_ = nullptr;
    QLineEdit* outputFolderEdit_ = nullptr;
    CIconButton* browseButton_ = nullptr;
    CIconButton* orderButtons_[6] = {};
    QComboBox* bookmarksCombo_ = nullptr;
    QAction* aboutAction_ = nullptr;

    // Values exchanged with the controls.
    QString title_;
    QString subject_;
    QString author_;
    int outputMode_ = -1;
    QString creator_;
    QString outputPath_;  // the single PDF chosen last; not stored
    int useJbig2_ = 0;
    QString outputFolder_;
    int bookmarkMode_ = 0;

    // The run in progress, if any.
    std::unique_ptr<BuildThread> worker_;
    bool closeAfterRun_ = false;
    int progressMinimum_ = 0;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
};

}  // namespace quorvel::app
