#include "app/CQuorvelDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

#include "app/CAboutDlg.h"
#include "app/DialogUnits.h"
#include "app/Icons.h"
#include "app/Prompts.h"
#include "app/Settings.h"
#include "app/controls/CIconButton.h"
#include "app/controls/CListCtrlEx.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvel::app {

namespace {

#ifdef Q_OS_WIN
constexpr int kAboutCommand = 16;  // system-menu command of the About item
#endif

const char kAddFilesTitle[] = "Select the files you want to convert to PDF";
const char kImageFilter[] =
    "All image files (*.bmp *.jpg *.jpeg *.tif *.png);;BMP Files(*.bmp);;JPEG Files(*.jpg *.jpeg);;"
    "PNG Files(*.png);;TIFF Files(*.tif)";
const char kPdfFilter[] = "PDF Files(*.PDF)";

bool HasImageExtension(const QString& name) {
    for (const char* extension : {".jpg", ".png", ".bmp", ".tif", ".jpeg", ".tiff"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

CQuorvelDlg::CQuorvelDlg(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName("quorvelDialog");
    CreateControls();
    InitDialog();
}

CQuorvelDlg::~CQuorvelDlg() {
    // The window closes only once a run is over; this is the last resort when the program is
    // ended otherwise. The worker may be waiting for this thread, so keep serving it.
    if (worker_) {
        worker_->RequestStop();
        while (!worker_->wait(10)) QCoreApplication::processEvents();
    }
}

CIconButton* CQuorvelDlg::MakeButton(const char* name, const QString& text, QRect units, const char* tip,
                                     void (CQuorvelDlg::*command)()) {
    auto* button = new CIconButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    layoutUnits_.push_back({button, units});
    connect(button, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
    return button;
}

void CQuorvelDlg::CreateControls() {
    QFont font;
    font.setFamilies({"Tahoma", "Liberation Sans", "Arial"});
    font.setPointSize(9);
    setFont(font);

    setWindowTitle("Quorvel");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto place = [&](QWidget* widget, const char* name, QRect units) {
        widget->setObjectName(name);
        layoutUnits_.push_back({widget, units});
    };
    auto label = [&](const char* name, const char* text, QRect units) {
        auto* widget = new QLabel(text, this);
        widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(widget, name, units);
        return widget;
    };
    auto group = [&](const char* name, const char* text, QRect units) {
        auto* widget = new QGroupBox(text, this);
        widget->setFocusPolicy(Qt::NoFocus);
        place(widget, name, units);
        return widget;
    };
    auto edit = [&](const char* name, QRect units) {
        auto* widget = new QLineEdit(this);
        place(widget, name, units);
        return widget;
    };

    // In the order of the layout, which is also the tab order.
    buildButton_ = MakeButton("buildButton", "&Build PDF", QRect(149, 130, 32, 32), "Build PDF",
                              &CQuorvelDlg::OnBuildPdf);
    fileList_ = new CListCtrlEx(this);
    fileList_->setToolTip("Click column header to sort files.");
    place(fileList_, "fileList", QRect(8, 3, 300, 123));
    addFilesButton_ = MakeButton("addFilesButton", "&Add Files", QRect(9, 131, 32, 32), "Add Files to the list",
                                 &CQuorvelDlg::OnAddFiles);
    addFolderButton_ = MakeButton("addFolderButton", "Add &Folder", QRect(44, 131, 32, 32),
                                  "Add all files in the folder to the list", &CQuorvelDlg::OnAddFolder);
    removeButton_ = MakeButton("removeButton", "&Remove", QRect(79, 131, 32, 32),
                               "Remove selected files from the list", &CQuorvelDlg::OnRemove);
    clearButton_ = MakeButton("clearButton", "&Clear", QRect(114, 131, 32, 32), "Clear all files in the list",
                              &CQuorvelDlg::OnClear);
    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    place(progressBar_, "progressBar", QRect(7, 286, 296, 9));

    group("informationGroup", "PDF Information", QRect(7, 166, 300, 61));
    label("titleLabel", "Title", QRect(18, 176, 20, 8));
    titleEdit_ = edit("titleEdit", QRect(49, 174, 251, 12));
    label("subjectLabel", "Subject", QRect(18, 189, 28, 8));
    label("authorLabel", "Author", QRect(18, 202, 26, 8));
    subjectEdit_ = edit("subjectEdit", QRect(49, 187, 251, 12));
    authorEdit_ = edit("authorEdit", QRect(49, 200, 251, 12));

    group("optionsGroup", "Options", QRect(7, 228, 300, 37));
    onePdfRadio_ = new QRadioButton("Mulitple image to one PDF", this);
    place(onePdfRadio_, "onePdfRadio", QRect(15, 252, 122, 8));
    pdfPerImageRadio_ = new QRadioButton("Multiple image to multiple PDF", this);
    place(pdfPerImageRadio_, "pdfPerImageRadio", QRect(150, 251, 140, 10));
    outputModeGroup_ = new QButtonGroup(this);
    outputModeGroup_->addButton(onePdfRadio_, 0);
    outputModeGroup_->addButton(pdfPerImageRadio_, 1);
    // The radio buttons are no tab stops.
    onePdfRadio_->setFocusPolicy(Qt::ClickFocus);
    pdfPerImageRadio_->setFocusPolicy(Qt::ClickFocus);

    label("creatorLabel", "Creator", QRect(18, 215, 27, 8));
    creatorEdit_ = edit("creatorEdit", QRect(49, 213, 251, 12));
    jbig2Check_ = new QCheckBox("JBIG2 compression for 1 bit Image", this);
    place(jbig2Check_, "jbig2Check", QRect(15, 236, 125, 16));
    outputFolderEdit_ = edit("outputFolderEdit", QRect(56, 268, 234, 14));
    label("saveToLabel", "Save PDF to", QRect(11, 270, 45, 9));
    browseButton_ = MakeButton("browseButton", "Button1", QRect(290, 267, 16, 16),
                               "Select a folder to store exported files.", &CQuorvelDlg::OnBrowseOutputFolder);

    group("orderGroup", "", QRect(194, 125, 110, 24));
    struct OrderButton {
        const char* name;
        const char* tip;
        void (CQuorvelDlg::*command)();
    };
    const OrderButton order[6] = {
        {"sortAscendingButton", "Sort by filename ascending", &CQuorvelDlg::OnSortAscending},
        {"sortDescendingButton", "Sort by filename descending", &CQuorvelDlg::OnSortDescending},
        {"moveFirstButton", "Move selected item to first", &CQuorvelDlg::OnMoveFirst},
        {"moveUpButton", "Move selected item up", &CQuorvelDlg::OnMoveUp},
        {"moveDownButton", "Move selected item down", &CQuorvelDlg::OnMoveDown},
        {"moveLastButton", "Move select item to last", &CQuorvelDlg::OnMoveLast},
    };
    for (int i = 0; i < 6; ++i) {
        orderButtons_[i] = MakeButton(order[i].name, QString("Button%1").arg(i + 2), QRect(196 + 18 * i, 131, 16, 16),
                                      order[i].tip, order[i].command);
    }

    group("commandGroup", "", QRect(7, 124, 177, 41));
    label("bookmarksLabel", "Bookmarks", QRect(195, 153, 35, 12));
    bookmarksCombo_ = new QComboBox(this);
    bookmarksCombo_->setEditable(true);
    bookmarksCombo_->setInsertPolicy(QComboBox::NoInsert);
    // The height given includes the drop-down list; the box itself is as high as its font needs.
    place(bookmarksCombo_, "bookmarksCombo", QRect(232, 152, 70, 30));

    // Group boxes only frame; they must not sit over the controls they frame.
    for (QGroupBox* box : findChildren<QGroupBox*>()) box->lower();

    // Dialog units of the font, widened where a substitute font sets a text wider than planned.
    units_ = DialogUnits(font);
    for (const auto& [widget, units] : layoutUnits_) {
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            units_.WidenToFit(units.width(), widget->sizeHint().width());
        }
    }
    for (const auto& [widget, units] : layoutUnits_) {
        QRect geometry = units_.Rect(units);
        if (widget == bookmarksCombo_) geometry.setHeight(std::min(geometry.height(), widget->sizeHint().height()));
        if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            // Keep the indicator whole where the line is lower than the font needs.
            const int need = widget->sizeHint().height();
            if (geometry.height() < need) {
                geometry.translate(0, -(need - geometry.height()) / 2);
                geometry.setHeight(need);
            }
        }
        widget->setGeometry(geometry);
    }
    setFixedSize(units_.X(315), units_.Y(305));

    QWidget* tabOrder[] = {buildButton_,     fileList_,        addFilesButton_, addFolderButton_, removeButton_,
                           clearButton_,     titleEdit_,       subjectEdit_,    authorEdit_,      creatorEdit_,
                           jbig2Check_,      outputFolderEdit_, browseButton_,   orderButtons_[0], orderButtons_[1],
                           orderButtons_[2], orderButtons_[3], orderButtons_[4], orderButtons_[5], bookmarksCombo_};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

    connect(fileList_->header(), &QHeaderView::sectionClicked, this, &CQuorvelDlg::OnColumnClick);
}

QRect CQuorvelDlg::UnitsOf(const QWidget* control) const {
    for (const auto& [widget, units] : layoutUnits_) {
        if (widget == control) return units;
    }
    return QRect();
}

void CQuorvelDlg::InitDialog() {
    UpdateData(false);  // the construction values: empty fields, no radio button, box clear

    // About: the system menu on Windows; elsewhere the window's context menu and F1.
    aboutAction_ = new QAction("&About Quorvel", this);
    aboutAction_->setObjectName("aboutAction");
    connect(aboutAction_, &QAction::triggered, this, &CQuorvelDlg::ShowAbout);
#ifdef Q_OS_WIN
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, L"&About Quorvel");
    }
#else
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
#endif

    setWindowIcon(LoadIcon(IconId::App));

    outputFolder_ = Settings::Defaults().path;

    // Columns of 320, 60 and 100 pixels, wider where the font in use needs more room for a
    // heading with its sort mark or for a date.
    fileList_->setHeaderLabels({"File Name", "File Size", "Modified"});
    const QFontMetrics metrics(fileList_->font());
    const int margin = fileList_->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const auto heading = [&](const char* text) { return metrics.horizontalAdvance(text) + 3 * margin + 9 + 2; };
    fileList_->setColumnWidth(CListCtrlEx::NameColumn, std::max(320, heading("File Name")));
    fileList_->setColumnWidth(CListCtrlEx::SizeColumn, std::max(60, heading("File Size")));
    fileList_->setColumnWidth(CListCtrlEx::ModifiedColumn,
                              std::max({100, heading("Modified"),
                                        metrics.horizontalAdvance("0000-00-00:00:00:00") + 4 * margin}));

    struct ButtonIcon {
        CIconButton* button;
        IconId icon;
        int size;
    };
    const ButtonIcon icons[] = {
        {addFilesButton_, IconId::AddFiles, 32},     {addFolderButton_, IconId::AddFolder, 32},
        {clearButton_, IconId::Clear, 32},           {removeButton_, IconId::Remove, 32},
        {buildButton_, IconId::Build, 32},           {browseButton_, IconId::BrowseFolder, 16},
        {orderButtons_[0], IconId::SortAscending, 16}, {orderButtons_[1], IconId::SortDescending, 16},
        {orderButtons_[2], IconId::MoveFirst, 16},   {orderButtons_[3], IconId::MoveUp, 16},
        {orderButtons_[4], IconId::MoveDown, 16},    {orderButtons_[5], IconId::MoveLast, 16},
    };
    for (const ButtonIcon& entry : icons) {
        entry.button->SetShowText(false);
        const QIcon icon = LoadIcon(entry.icon);
        entry.button->SetIcon(icon, QIcon(), entry.size, entry.size);
    }

    outputMode_ = 0;
    useJbig2_ = 0;
    LoadSettings();

    // Not stored: every start shows "None".
    bookmarksCombo_->addItems({"None", "Page Number", "File Name"});
    bookmarksCombo_->setCurrentIndex(0);

    UpdateData(false);
    buildButton_->setFocus();
}

void CQuorvelDlg::UpdateData(bool fromControls) {
    if (fromControls) {
        title_ = titleEdit_->text();
        subject_ = subjectEdit_->text();
        author_ = authorEdit_->text();
        creator_ = creatorEdit_->text();
        outputFolder_ = outputFolderEdit_->text();
        outputMode_ = outputModeGroup_->checkedId();
        useJbig2_ = jbig2Check_->isChecked() ? 1 : 0;
        return;
    }
    titleEdit_->setText(title_);
    subjectEdit_->setText(subject_);
    authorEdit_->setText(author_);
    creatorEdit_->setText(creator_);
    outputFolderEdit_->setText(outputFolder_);
    if (QAbstractButton* radio = outputModeGroup_->button(outputMode_)) {
        radio->setChecked(true);
    } else {
        // A stored value other than 0 or 1 selects neither button.
        outputModeGroup_->setExclusive(false);
        onePdfRadio_->setChecked(false);
        pdfPerImageRadio_->setChecked(false);
        outputModeGroup_->setExclusive(true);
    }
    jbig2Check_->setChecked(useJbig2_ != 0);
}

SettingsValues CQuorvelDlg::CurrentValues() const {
    SettingsValues values;
    values.title = title_;
    values.subject = subject_;
    values.author = author_;
    values.creator = creator_;
    values.option = outputMode_;
    values.jbig2 = useJbig2_;
    values.path = outputFolder_;
    return values;
}

void CQuorvelDlg::LoadSettings() {
    const SettingsValues values = Settings::Load(CurrentValues());
    title_ = values.title;
    subject_ = values.subject;
    author_ = values.author;
    creator_ = values.creator;
    outputMode_ = values.option;
    useJbig2_ = values.jbig2;
    outputFolder_ = values.path;
}

void CQuorvelDlg::SaveSettings() {
    UpdateData(true);
    Settings::Save(CurrentValues());
}

int CQuorvelDlg::BookmarkIndex() const {
    const int index = bookmarksCombo_->currentIndex();
    // Text typed into the box that is not one of its entries selects none of them.
    if (index < 0 || bookmarksCombo_->currentText() != bookmarksCombo_->itemText(index)) return -1;
    return index;
}

QString CQuorvelDlg::ChooseFolder(const QString& title) {
    const QString folder = prompts_.ChooseFolder(this, title);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

bool CQuorvelDlg::ChooseOutputFile(QString& path) {
    const QString chosen = prompts_.ChooseFileToSave(this, path, kPdfFilter);
    if (chosen.isEmpty()) return false;
    path = QDir::toNativeSeparators(chosen);
    return true;
}

void CQuorvelDlg::OnBrowseOutputFolder() {
    UpdateData(true);  // keep what was typed into the other fields
    const QString folder = ChooseFolder("select a folder");
    if (folder.isEmpty()) return;
    outputFolder_ = folder;
    UpdateData(false);
}

void CQuorvelDlg::OnAddFiles() {
    const QStringList files = prompts_.ChooseFilesToOpen(this, kAddFilesTitle, kImageFilter);
    for (const QString& file : files) fileList_->AddFile(QDir::toNativeSeparators(file));
}

void CQuorvelDlg::OnAddFolder() {
    const QString folder = ChooseFolder("Select a Folder");
    if (folder.isEmpty()) return;
    // The image files of this folder, not of its subfolders. Only the extension test ignores
    // case: the paths keep their case, which names the files on a case-sensitive file system.
    // Pipes, sockets and devices are left out: reading one could wait forever. Entries come in
    // name order, letter case aside.
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (HasImageExtension(entry.fileName())) {
            fileList_->AddFile(QDir::toNativeSeparators(dir.filePath(entry.fileName())));
        }
    }
}

void CQuorvelDlg::OnRemove() { fileList_->DeleteSelectedRows(); }

void CQuorvelDlg::OnClear() { fileList_->DeleteAllRows(); }

void CQuorvelDlg::OnColumnClick(int column) { fileList_->ClickColumn(column); }

void CQuorvelDlg::OnSortAscending() { fileList_->SortRows(CListCtrlEx::NameColumn, false); }

void CQuorvelDlg::OnSortDescending() { fileList_->SortRows(CListCtrlEx::NameColumn, true); }

void CQuorvelDlg::OnMoveFirst() {
    const int row = fileList_->FirstSelectedRow();
    if (row >= 0) fileList_->MoveRowToFirst(row);
    fileList_->setFocus();
}

void CQuorvelDlg::OnMoveUp() {
    const int row = fileList_->FirstSelectedRow();
    if (row >= 0) fileList_->MoveRowUp(row, 1);
    fileList_->setFocus();
}

void CQuorvelDlg::OnMoveDown() {
    const int row = fileList_->FirstSelectedRow();
    if (row >= 0) fileList_->MoveRowDown(row, 1);
    fileList_->setFocus();
}

void CQuorvelDlg::OnMoveLast() {
    const int row = fileList_->FirstSelectedRow();
    if (row >= 0) fileList_->MoveRowToLast(row);
    fileList_->setFocus();
}

void CQuorvelDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CQuorvelDlg::OnBuildPdf() {
    if (worker_) return;  // one run at a time
    UpdateData(true);
    if (fileList_->RowCount() == 0) return;
    bookmarkMode_ = BookmarkIndex();

    if (outputMode_ == 0) {
        if (!ChooseOutputFile(outputPath_)) return;
        const QFileInfo target(outputPath_);
        if (target.exists() || target.isSymLink()) {
            const auto answer = prompts_.Message(this, QMessageBox::Question, "Warning",
                                                 outputPath_ + " already exists. Do you want to replace it?",
                                                 QMessageBox::Ok | QMessageBox::Cancel);
            if (answer != QMessageBox::Ok) return;
        }
    } else {
        // Without this check every file of the run would name a PDF in a folder that is not there.
        QString problem;
        if (outputFolder_.trimmed().isEmpty()) {
            problem = "Choose a folder in \"Save PDF to\" for the PDF files.";
        } else if (!QFileInfo(outputFolder_).isDir()) {
            problem = "The folder " + outputFolder_ + " in \"Save PDF to\" does not exist.";
        }
        if (!problem.isEmpty()) {
            prompts_.Message(this, QMessageBox::Warning, "Warning", problem, QMessageBox::Ok);
            return;
        }
    }

    ConversionOptions options;
    options.outputMode = outputMode_ == 0 ? OutputMode::OnePdf : OutputMode::PdfPerImage;
    options.outputPath = QFile::encodeName(outputPath_).toStdString();
    options.outputFolder = QFile::encodeName(outputFolder_).toStdString();
    options.useJbig2 = useJbig2_ != 0;
    options.bookmarkMode = bookmarkMode_ > 0 ? static_cast<BookmarkMode>(bookmarkMode_) : BookmarkMode::None;
    options.title = title_.toStdString();
    options.subject = subject_.toStdString();
    options.author = author_.toStdString();
    options.creator = creator_.toStdString();

    // Greyed before the worker starts, so a second Build PDF cannot slip in.
    EnableRunCommands(false);
    worker_ = std::make_unique<BuildThread>(std::move(options), this, static_cast<BuildHost&>(*this));
    connect(worker_.get(), &QThread::finished, this, &CQuorvelDlg::OnWorkerFinished, Qt::QueuedConnection);
    worker_->start();
}

void CQuorvelDlg::OnWorkerFinished() {
    if (!worker_ || !worker_->isFinished()) return;
    worker_->wait();
    worker_.reset();
    emit runFinished();
    if (closeAfterRun_) EndDialog();
}

void CQuorvelDlg::EndDialog() { done(QDialog::Rejected); }

int CQuorvelDlg::ListCount() { return fileList_->RowCount(); }

QString CQuorvelDlg::ListEntry(int index) { return fileList_->PathAt(index); }

void CQuorvelDlg::SetProgressRange(int minimum, int maximum) {
    progressMinimum_ = minimum;
    progressMaximum_ = maximum;
    ShowProgress();
    emit progressRangeSet(minimum, maximum);
}

void CQuorvelDlg::SetProgressPosition(int position) {
    progressPosition_ = position;
    ShowProgress();
    emit progressPositionSet(position);
}

void CQuorvelDlg::ShowProgress() {
    // A position outside the range shows as its nearer end; an empty range as an empty bar.
    if (progressMaximum_ <= progressMinimum_) {
        progressBar_->setRange(0, 1);
        progressBar_->setValue(0);
        return;
    }
    progressBar_->setRange(progressMinimum_, progressMaximum_);
    progressBar_->setValue(std::clamp(progressPosition_, progressMinimum_, progressMaximum_));
}

void CQuorvelDlg::ShowRunError(const QString& text, const QString& caption) {
    prompts_.Message(this, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

void CQuorvelDlg::EnableRunCommands(bool enable) {
    for (CIconButton* button : {addFilesButton_, clearButton_, removeButton_, buildButton_, addFolderButton_}) {
        button->setEnabled(enable);
    }
}

void CQuorvelDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would end the dialog without saving anything; the window's close box ends it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuorvelDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (closeAfterRun_) return;  // already stopping
    if (worker_) {
        const auto answer =
            prompts_.Message(this, QMessageBox::Question, "Quorvel",
                             "A PDF is being built. Stop after the current file and close Quorvel?",
                             QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        if (worker_) {
            SaveSettings();
            closeAfterRun_ = true;
            worker_->RequestStop();
            // The window goes when the worker has finished the current file and the PDF; its
            // controls rest meanwhile (a message box the worker still shows is a window of its
            // own and stays usable).
            setEnabled(false);
            return;
        }
        // The run ended while the question was open: close now.
    }
    SaveSettings();
    event->accept();
    EndDialog();
}

#ifdef Q_OS_WIN
bool CQuorvelDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand) {
        ShowAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

}  // namespace quorvel::app
