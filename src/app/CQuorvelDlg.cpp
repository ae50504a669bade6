#include "app/CQuorvelDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/CAboutDlg.h"
#include "app/FileListCommands.h"
#include "app/HelpDlg.h"
#include "app/Icons.h"
#include "app/ImageFileFilter.h"
#include "app/ImageProbe.h"
#include "app/NoPageReason.h"
#include "app/PageLayoutBox.h"
#include "app/PreviewPane.h"
#include "app/Prompts.h"
#include "app/RunPanel.h"
#include "app/RunReport.h"
#include "app/Settings.h"
#include "app/TargetFolder.h"
#include "app/controls/CCheckCombo.h"
#include "app/controls/CIconButton.h"
#include "app/controls/CListCtrlEx.h"
#include "job/OutputPlan.h"

namespace quorvel::app {

namespace {

const char kPdfFilter[] = "PDF files (*.[pP][dD][fF])";
// Every message box of the window is titled with the program's name.
const QString kCaption = QStringLiteral("Quorvel");

// "Add Files to the list (Alt+A)".
QString WithShortcut(const QString& tip, const QKeySequence& keys) {
    return keys.isEmpty() ? tip : tip + " (" + keys.toString(QKeySequence::NativeText) + ")";
}

}  // namespace

CQuorvelDlg::CQuorvelDlg(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), probe_(std::make_unique<ImageProbe>()) {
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

CIconButton* CQuorvelDlg::MakeButton(const char* name, const QString& text, const QString& tip,
                                     std::function<void()> command) {
    auto* button = new CIconButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->SetFlatFocus(true);
    connect(button, &QPushButton::clicked, this, std::move(command));
    return button;
}

void CQuorvelDlg::CreateControls() {
    setWindowTitle("Quorvel");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto label = [&](const char* name, const char* text) {
        auto* widget = new QLabel(text, this);
        widget->setObjectName(name);
        return widget;
    };
    auto edit = [&](const char* name) {
        auto* widget = new QLineEdit(this);
        widget->setObjectName(name);
        return widget;
    };

    // Created in the order of the layout, which is also the tab order.
    fileList_ = new CListCtrlEx(this);
    fileList_->setObjectName("fileList");
    commands_ = new FileListCommands(*fileList_, prompts_, *this);
    FileListCommands* commands = commands_;
    preview_ = new PreviewPane(*probe_, this);

    addFilesButton_ = MakeButton("addFilesButton", "&Add Files", WithShortcut("Add Files to the list", QKeySequence("Alt+A")),
                                 [commands] { commands->AddFiles(); });
    addFolderButton_ = MakeButton("addFolderButton", "Add &Folder",
                                  WithShortcut("Add all files in the folder to the list", QKeySequence("Alt+F")),
                                  [commands] { commands->AddFolder(); });
    removeButton_ = MakeButton("removeButton", "&Remove",
                               WithShortcut("Remove selected files from the list", QKeySequence("Alt+R")),
                               [commands] { commands->Remove(); });
    clearButton_ = MakeButton("clearButton", "&Clear", WithShortcut("Clear all files in the list", QKeySequence("Alt+C")),
                              [commands] { commands->Clear(); });

    struct OrderButton {
        const char* name;
        const char* tip;
        const char* keys;
        void (FileListCommands::*command)();
    };
    const OrderButton order[6] = {
        {"sortAscendingButton", "Sort by filename ascending", "", &FileListCommands::SortAscending},
        {"sortDescendingButton", "Sort by filename descending", "", &FileListCommands::SortDescending},
        {"moveFirstButton", "Move selected item to first", "Alt+Home", &FileListCommands::MoveFirst},
        {"moveUpButton", "Move selected item up", "Alt+Up", &FileListCommands::MoveUp},
        {"moveDownButton", "Move selected item down", "Alt+Down", &FileListCommands::MoveDown},
        {"moveLastButton", "Move selected item to last", "Alt+End", &FileListCommands::MoveLast},
    };
    for (int i = 0; i < 6; ++i) {
        const auto command = order[i].command;
        orderButtons_[i] = MakeButton(order[i].name, QString(), WithShortcut(order[i].tip, QKeySequence(order[i].keys)),
                                      [commands, command] { (commands->*command)(); });
    }

    auto* informationGroup = new QGroupBox("PDF Information", this);
    informationGroup->setObjectName("informationGroup");
    titleEdit_ = edit("titleEdit");
    subjectEdit_ = edit("subjectEdit");
    authorEdit_ = edit("authorEdit");
    creatorEdit_ = edit("creatorEdit");
    auto* information = new QFormLayout(informationGroup);
    information->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    information->addRow(label("titleLabel", "Title"), titleEdit_);
    information->addRow(label("subjectLabel", "Subject"), subjectEdit_);
    information->addRow(label("authorLabel", "Author"), authorEdit_);
    information->addRow(label("creatorLabel", "Creator"), creatorEdit_);
    // Archival files are a matter of the document's description and keeping, not of its pages.
    pdfaCheck_ = new QCheckBox("Arc&hival PDF (PDF/A-2)", this);
    pdfaCheck_->setObjectName("pdfaCheck");
    pdfaCheck_->setToolTip("PDF/A-2 files for long-term keeping: metadata, colour profiles and a file identifier "
                           "embedded; the image data stay as they are.");
    information->addRow(pdfaCheck_);

    auto* optionsGroup = new QGroupBox("Options", this);
    optionsGroup->setObjectName("optionsGroup");
    onePdfRadio_ = new QRadioButton("All images in &one PDF", this);
    onePdfRadio_->setObjectName("onePdfRadio");
    bookmarksLabel_ = label("bookmarksLabel", "Bookmarks");
    bookmarksCombo_ = new QComboBox(this);
    bookmarksCombo_->setObjectName("bookmarksCombo");
    bookmarksLabel_->setBuddy(bookmarksCombo_);
    pdfPerImageRadio_ = new QRadioButton("One &PDF per image", this);
    pdfPerImageRadio_->setObjectName("pdfPerImageRadio");
    saveToLabel_ = label("saveToLabel", "Save PDF to");
    outputFolderEdit_ = edit("outputFolderEdit");
    // The whole path is in the tooltip; the field takes the room the window gains.
    connect(outputFolderEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString tip = tr("The folder the PDFs go to; it is created when it does not exist");
        outputFolderEdit_->setToolTip(text.isEmpty() ? tip : text + "\n" + tip);
    });
    outputFolderEdit_->setToolTip(tr("The folder the PDFs go to; it is created when it does not exist"));
    browseButton_ = MakeButton("browseButton", QString(), "Select a folder to store exported files.",
                               [this] { OnBrowseOutputFolder(); });
    jbig2Check_ = new QCheckBox("&JBIG2 for black-and-white pages", this);
    jbig2Check_->setToolTip("Pages of black and white only are coded as JBIG2 (smaller files) instead of CCITT Group 4");
    jbig2Check_->setObjectName("jbig2Check");
    outputModeGroup_ = new QButtonGroup(this);
    outputModeGroup_->addButton(onePdfRadio_, 0);
    outputModeGroup_->addButton(pdfPerImageRadio_, 1);
    connect(outputModeGroup_, &QButtonGroup::idToggled, this, [this] { UpdateModeControls(); });

    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    auto* options = new QGridLayout(optionsGroup);
    options->setColumnMinimumWidth(0, indent);
    options->setColumnStretch(2, 1);
    options->addWidget(onePdfRadio_, 0, 0, 1, 4);
    options->addWidget(bookmarksLabel_, 1, 1);
    options->addWidget(bookmarksCombo_, 1, 2, 1, 2);
    options->addWidget(pdfPerImageRadio_, 2, 0, 1, 4);
    options->addWidget(saveToLabel_, 3, 1);
    options->addWidget(outputFolderEdit_, 3, 2);
    options->addWidget(browseButton_, 3, 3);
    options->addWidget(jbig2Check_, 4, 0, 1, 4);
    options->setRowStretch(5, 1);

    auto* pageGroup = new QGroupBox("Page", this);
    pageGroup->setObjectName("pageGroup");
    pageLayoutBox_ = new PageLayoutBox(pageGroup);
    auto* page = new QVBoxLayout(pageGroup);
    page->addWidget(pageLayoutBox_);
    uprightCheck_ = new QCheckBox("Turn photos upright", pageGroup);
    uprightCheck_->setObjectName("uprightCheck");
    uprightCheck_->setToolTip("Show photos as the camera held them (their EXIF orientation); the image data stay as "
                              "they are. Off: pages show the pixels as stored.");
    page->addWidget(uprightCheck_);
    page->addStretch(1);

    helpButton_ = new QPushButton("Help", this);
    helpButton_->setObjectName("helpButton");
    helpButton_->setToolTip(WithShortcut("Keys, options and where the manual is", QKeySequence(Qt::Key_F1)));
    helpButton_->setAutoDefault(false);
    connect(helpButton_, &QPushButton::clicked, this, &CQuorvelDlg::ShowHelp);
    ocrBox_ = new OcrBox(this);
    ocrBox_->setObjectName("ocrBox");
    runPanel_ = new RunPanel(this);
    connect(runPanel_, &RunPanel::cancelRequested, this, &CQuorvelDlg::OnCancelRun);
    buildButton_ = MakeButton("buildButton", "&Build PDF", WithShortcut("Build PDF", QKeySequence("Alt+B")),
                              [this] { OnBuildPdf(); });
    buildButton_->SetPrimary(true);

    // The list and the preview take the room the window gains.
    auto* top = new QHBoxLayout;
    top->addWidget(fileList_, 1);
    top->addWidget(preview_);

    auto* listRow = new QHBoxLayout;
    for (CIconButton* button : {addFilesButton_, addFolderButton_, removeButton_, clearButton_}) {
        listRow->addWidget(button);
    }
    listRow->addStretch(1);
    for (int i = 0; i < 6; ++i) {
        if (i == 2) listRow->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
        listRow->addWidget(orderButtons_[i]);
    }

    groupsRow_ = new QHBoxLayout;
    // The option groups keep room for their texts; the information fields take what is left.
    groupsRow_->addWidget(informationGroup, 1);
    optionGroups_.push_back(informationGroup);
    // The output options share it: "Save PDF to" shows a usual path whole.
    groupsRow_->addWidget(optionsGroup, 1);
    optionGroups_.push_back(optionsGroup);
    AddOptionGroup(pageGroup);
    auto* groups = groupsRow_;

    auto* foot = new QHBoxLayout;
    foot->addWidget(helpButton_, 0, Qt::AlignBottom);
    // Text recognition (OCR) beside the run: the option groups have no room across, the window
    // none downwards. Greyed during a run like the option groups.
    foot->addWidget(ocrBox_, 0, Qt::AlignBottom);
    optionGroups_.push_back(ocrBox_);
    foot->addWidget(runPanel_, 1, Qt::AlignBottom);
    foot->addWidget(buildButton_, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(listRow);
    layout->addLayout(groups);
    layout->addLayout(foot);

    QWidget* tabOrder[] = {fileList_,         addFilesButton_,  addFolderButton_, removeButton_,     clearButton_,
                           orderButtons_[0],  orderButtons_[1], orderButtons_[2], orderButtons_[3],  orderButtons_[4],
                           orderButtons_[5],  titleEdit_,       subjectEdit_,     authorEdit_,       creatorEdit_,
                           pdfaCheck_,
                           onePdfRadio_,      bookmarksCombo_,  pdfPerImageRadio_, outputFolderEdit_, browseButton_,
                           jbig2Check_,       pageLayoutBox_->PageSizeCombo(), pageLayoutBox_->AutoOrientCheck(),
                           pageLayoutBox_->FitCombo(), pageLayoutBox_->MarginSpin(), uprightCheck_, ocrBox_->EnableCheck(), ocrBox_->LanguageCombo(), ocrBox_->RotateCheck(), helpButton_,     runPanel_->CancelButton(), buildButton_};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

    connect(fileList_->header(), &QHeaderView::sectionClicked, this, &CQuorvelDlg::OnColumnClick);
    connect(fileList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        std::unique_ptr<QMenu> menu(commands_->CreateMenu(this));
        menu->exec(fileList_->viewport()->mapToGlobal(position));
    });
    connect(fileList_, &CListCtrlEx::fileAdded, probe_.get(), &ImageProbe::RequestPageCount);
    connect(probe_.get(), &ImageProbe::pageCountFound, this, &CQuorvelDlg::OnPageCountFound);
    connect(fileList_, &QTreeWidget::currentItemChanged, this, &CQuorvelDlg::ShowPreviewOf);
}

void CQuorvelDlg::AddOptionGroup(QWidget* group) {
    groupsRow_->addWidget(group);
    optionGroups_.push_back(group);
}

void CQuorvelDlg::OnPageCountFound(const QString& path, int pages) {
    fileList_->SetPageCount(path, pages);
    // A file that cannot give a page is marked as soon as it is known, not at the end of a run.
    fileList_->SetNoPageReason(path, pages > 0 ? QString() : NoPageReason::Of(path));
    if (QTreeWidgetItem* current = fileList_->currentItem();
        current && current->data(CListCtrlEx::NameColumn, CListCtrlEx::ValueRole).toString() == path) {
        ShowPreviewOf(current);
    }
}

void CQuorvelDlg::ShowPreviewOf(QTreeWidgetItem* item) {
    if (!item) {
        preview_->ShowFile(QString(), 0);
        return;
    }
    preview_->ShowFile(item->data(CListCtrlEx::NameColumn, CListCtrlEx::ValueRole).toString(),
                       item->data(CListCtrlEx::PagesColumn, CListCtrlEx::ValueRole).toInt(),
                       item->data(CListCtrlEx::NameColumn, CListCtrlEx::NoPageRole).toString());
}

void CQuorvelDlg::InitDialog() {
    UpdateData(false);  // the construction values: empty fields, no radio button, box clear

    // Help: the window's context menu, the Help button and F1; About: the context menu and the
    // Help page.
    helpAction_ = new QAction("&Help", this);
    helpAction_->setObjectName("helpAction");
    connect(helpAction_, &QAction::triggered, this, &CQuorvelDlg::ShowHelp);
    helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    helpAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(helpAction_);
    aboutAction_ = new QAction("&About Quorvel", this);
    aboutAction_->setObjectName("aboutAction");
    connect(aboutAction_, &QAction::triggered, this, &CQuorvelDlg::ShowAbout);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(LoadIcon(IconId::App));
    outputFolder_ = Settings::Defaults().path;

    struct ButtonIcon {
        CIconButton* button;
        IconId icon;
        int size;
    };
    const ButtonIcon icons[] = {
        {addFilesButton_, IconId::AddFiles, 24},       {addFolderButton_, IconId::AddFolder, 24},
        {clearButton_, IconId::Clear, 24},             {removeButton_, IconId::Remove, 24},
        {buildButton_, IconId::Build, 24},             {browseButton_, IconId::BrowseFolder, 16},
        {orderButtons_[0], IconId::SortAscending, 16}, {orderButtons_[1], IconId::SortDescending, 16},
        {orderButtons_[2], IconId::MoveFirst, 16},     {orderButtons_[3], IconId::MoveUp, 16},
        {orderButtons_[4], IconId::MoveDown, 16},      {orderButtons_[5], IconId::MoveLast, 16},
    };
    for (const ButtonIcon& entry : icons) {
        // The five main commands show their names beside the icon; the small ones only the icon.
        entry.button->SetShowText(entry.size > 16);
        entry.button->SetIcon(LoadIcon(entry.icon), QIcon(), entry.size, entry.size);
    }

    outputMode_ = 0;
    useJbig2_ = 0;
    LoadSettings();

    bookmarksCombo_->addItems({"None", "Page Number", "File Name"});

    UpdateData(false);
    // Room for every control at the desktop's font; the list gets what the screen allows, up to
    // a size that suits a list of long names.
    setMinimumSize(minimumSizeHint());
    QSize first = QSize(fontMetrics().averageCharWidth() * 170, fontMetrics().height() * 50);
    if (const QScreen* screen = this->screen()) first = first.boundedTo(screen->availableSize() * 9 / 10);
    resize(first.expandedTo(minimumSize()));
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
        bookmarkMode_ = BookmarkIndex();
        useJbig2_ = jbig2Check_->isChecked() ? 1 : 0;
        pdfa_ = pdfaCheck_->isChecked() ? 1 : 0;
        ignoreOrientation_ = uprightCheck_->isChecked() ? 0 : 1;
        pageLayout_ = pageLayoutBox_->Values();
        ocr_ = ocrBox_->Values();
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
    bookmarksCombo_->setCurrentIndex(bookmarkMode_ >= 0 && bookmarkMode_ < bookmarksCombo_->count() ? bookmarkMode_ : 0);
    pdfaCheck_->setChecked(pdfa_ != 0);
    uprightCheck_->setChecked(ignoreOrientation_ == 0);
    pageLayoutBox_->SetValues(pageLayout_);
    ocrBox_->SetValues(ocr_);
    UpdateModeControls();
}

void CQuorvelDlg::UpdateModeControls() {
    // Bookmarks belong to the one PDF; the folder to one PDF per image (which is also what a run
    // makes when neither button is selected).
    const bool onePdf = onePdfRadio_->isChecked();
    bookmarksLabel_->setEnabled(onePdf);
    bookmarksCombo_->setEnabled(onePdf);
    saveToLabel_->setEnabled(!onePdf);
    outputFolderEdit_->setEnabled(!onePdf);
    browseButton_->setEnabled(!onePdf);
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
    values.pageSize = pageLayout_.pageSize;
    values.pageFit = pageLayout_.fit;
    values.pageMargin = pageLayout_.margin;
    values.pageAutoOrient = pageLayout_.autoOrient;
    values.ignoreOrientation = ignoreOrientation_;
    values.pdfa = pdfa_;
    values.ocr = ocr_.enabled;
    values.ocrLanguages = ocr_.languages;
    values.ocrRotatePages = ocr_.rotatePages;
    values.bookmarks = bookmarkMode_;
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
    pageLayout_ = {values.pageSize, values.pageFit, values.pageMargin, values.pageAutoOrient};
    ignoreOrientation_ = values.ignoreOrientation;
    pdfa_ = values.pdfa;
    ocr_ = {values.ocr, values.ocrLanguages, values.ocrRotatePages};
    bookmarkMode_ = values.bookmarks;
}

void CQuorvelDlg::SaveSettings() {
    UpdateData(true);
    Settings::Save(CurrentValues());
}

int CQuorvelDlg::BookmarkIndex() const { return bookmarksCombo_->currentIndex(); }

QString CQuorvelDlg::ChooseFolder(const QString& title) {
    // The chooser opens in the folder the field names (when there is one).
    const QString folder = prompts_.ChooseFolder(this, title, outputFolderEdit_->text());
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

QString CQuorvelDlg::SuggestedPdfName() const {
    // The first file's name, as a PDF: what one PDF of a list usually holds.
    const QString first = fileList_->RowCount() > 0 ? QFileInfo(fileList_->PathAt(0)).completeBaseName() : QString();
    return (first.isEmpty() ? QStringLiteral("images") : first) + ".pdf";
}

bool CQuorvelDlg::ChooseOutputFile(QString& path) {
    QString offer = path;
    if (offer.isEmpty()) {
        const bool folder = !outputFolder_.trimmed().isEmpty() && QFileInfo(outputFolder_).isDir();
        offer = folder ? QDir(outputFolder_).filePath(SuggestedPdfName()) : SuggestedPdfName();
    }
    QString chosen = prompts_.ChooseFileToSave(this, offer, kPdfFilter);
    if (chosen.isEmpty()) return false;
    // A name that does not end in ".pdf" ("report.v2") gets it: the desktop opens the file by it.
    if (!chosen.endsWith(".pdf", Qt::CaseInsensitive)) chosen += ".pdf";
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

void CQuorvelDlg::AddPaths(const QStringList& paths) { commands_->AddPaths(paths); }

void CQuorvelDlg::OnColumnClick(int column) { fileList_->ClickColumn(column); }

void CQuorvelDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CQuorvelDlg::ShowHelp() {
    HelpDlg help(this);
    connect(&help, &HelpDlg::aboutRequested, this, &CQuorvelDlg::ShowAbout);
    help.exec();
}

void CQuorvelDlg::OnBuildPdf() {
    if (worker_) return;  // one run at a time
    UpdateData(true);
    if (fileList_->RowCount() == 0) return;
    bookmarkMode_ = BookmarkIndex();
    // A layout that cannot make a page is said before anything is asked or written.
    PageLayout pageLayout;
    if (std::string why; !PageLayoutBox::MakeLayout(pageLayout_, pageLayout, why)) {
        prompts_.Message(this, QMessageBox::Warning, kCaption,
                         "The page layout cannot be used: " + QString::fromStdString(why) + ".", QMessageBox::Ok);
        return;
    }
    // What this run converts: the list as it is now, whatever happens to it meanwhile.
    const QStringList files = fileList_->Paths();
    bool keepExisting = false;

    std::string ocrLanguages;
    if (std::string why; !OcrBox::RunLanguages(ocr_, ocrLanguages, why)) {
        prompts_.Message(this, QMessageBox::Warning, kCaption, QString::fromStdString(why) + ".", QMessageBox::Ok);
        return;
    }

    if (outputMode_ == 0) {
        if (!ChooseOutputFile(outputPath_)) return;
        const QFileInfo target(outputPath_);
        if (target.exists() || target.isSymLink()) {
            const auto answer = prompts_.Message(this, QMessageBox::Question, kCaption,
                                                 outputPath_ + " already exists. Do you want to replace it?",
                                                 QMessageBox::Ok | QMessageBox::Cancel);
            if (answer != QMessageBox::Ok) return;
        }
        const QString folder = QDir::toNativeSeparators(target.absolutePath());
        if (const QString why = TargetFolder::WriteProblem(folder); !why.isEmpty()) {
            prompts_.Message(this, QMessageBox::Warning, kCaption,
                             tr("The PDF cannot be written to the folder %1: %2.").arg(folder, why), QMessageBox::Ok);
            return;
        }
    } else if (!PreparePerImageRun(files, keepExisting)) {
        return;
    }

    ConversionOptions options;
    options.outputMode = outputMode_ == 0 ? OutputMode::OnePdf : OutputMode::PdfPerImage;
    options.outputPath = QFile::encodeName(outputPath_).toStdString();
    options.outputFolder = QFile::encodeName(outputFolder_).toStdString();
    options.keepExistingOutputs = keepExisting;
    options.useJbig2 = useJbig2_ != 0;
    options.ignoreOrientation = ignoreOrientation_ != 0;
    options.pdfa = pdfa_ != 0;
    options.bookmarkMode = bookmarkMode_ > 0 ? static_cast<BookmarkMode>(bookmarkMode_) : BookmarkMode::None;
    options.title = title_.toStdString();
    options.subject = subject_.toStdString();
    options.author = author_.toStdString();
    options.creator = creator_.toStdString();
    options.pageLayout = pageLayout;
    options.ocrLanguages = ocrLanguages;
    options.turnPagesUpright = ocr_.rotatePages != 0;

    // Greyed before the worker starts, so a second Build PDF cannot slip in.
    EnableRunCommands(false);
    runErrors_.clear();
    std::vector<int> pages;
    for (int row = 0; row < fileList_->RowCount(); ++row) {
        pages.push_back(fileList_->topLevelItem(row)->data(CListCtrlEx::PagesColumn, CListCtrlEx::ValueRole).toInt());
    }
    runPanel_->Start(pages);
    worker_ = std::make_unique<BuildThread>(files, std::move(options), this, static_cast<BuildHost&>(*this));
    connect(worker_.get(), &QThread::finished, this, &CQuorvelDlg::OnWorkerFinished, Qt::QueuedConnection);
    worker_->start();
}

void CQuorvelDlg::OnCancelRun() {
    if (!worker_ || runPanel_->IsStopping()) return;
    worker_->RequestStop();
    runPanel_->ShowStopping();
}

void CQuorvelDlg::OnWorkerFinished() {
    if (!worker_ || !worker_->isFinished()) return;
    worker_->wait();
    RunReport report = worker_->Report();
    report.outputErrors = runErrors_;
    const bool outputFailed = worker_->OutputFailed();
    worker_.reset();
    fileList_->MarkRow(-1);
    ShowRunOutcomeInList(report);
    runPanel_->Finish();
    emit runFinished();
    if (closeAfterRun_) {
        EndDialog();
        return;
    }
    // Every run ends with its summary, except one whose PDF could not be made: its error box has
    // said all there is.
    if (!(outputFailed && report.outputsWritten.isEmpty())) prompts_.ShowRunReport(this, report);
}

void CQuorvelDlg::EndDialog() { done(QDialog::Rejected); }

void CQuorvelDlg::SetProgressRange(int minimum, int maximum) { emit progressRangeSet(minimum, maximum); }

void CQuorvelDlg::SetProgressPosition(int position) {
    runPanel_->ShowEntriesDone(position);
    emit progressPositionSet(position);
}

void CQuorvelDlg::PageProgress(int index, int page, int pages) {
    // The list is locked during a run, so entry `index` of the run is that row of the list.
    if (index != fileList_->MarkedRow()) fileList_->MarkRow(index);
    const QStringList& files = worker_->Files();
    const QString path = index >= 0 && index < files.size() ? files[index] : QString();
    runPanel_->ShowPage(index, QFileInfo(path).fileName(), page, pages);
}

void CQuorvelDlg::ReadingText(int index, int page, int pages) {
    runPanel_->ShowReadingText(index, page, pages);
}

void CQuorvelDlg::ShowRunError(const QString& text, const QString& /*caption*/) {
    runErrors_ << text;
    // One PDF: the run ends with its error.
    if (outputMode_ == 0) {
        prompts_.Message(this, QMessageBox::Critical, kCaption, text + '.', QMessageBox::Ok);
        return;
    }
    // One PDF per image: the first failure asks whether the other images go on; the answer
    // holds for the rest of the run, and the summary lists every failure.
    if (runErrors_.size() > 1 || runPanel_->IsStopping()) return;
    const auto answer = prompts_.Message(this, QMessageBox::Warning, kCaption,
                                         text + ".\n\n" + tr("Go on with the other images?"),
                                         QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) OnCancelRun();
}

void CQuorvelDlg::ShowRunOutcomeInList(const RunReport& report) {
    // Files changed or deleted meanwhile show it; files the run could not take are marked with
    // the converter's own reason, which may know more than the quick look did.
    fileList_->RefreshFiles();
    for (const RunReport::Problem& problem : report.problems) {
        if (problem.pageIndex >= 0) continue;
        fileList_->SetPageCount(problem.path, 0);
        fileList_->SetNoPageReason(problem.path, tr("No page: %1.").arg(RunReport::SplitReason(problem.reason).first));
    }
    if (QTreeWidgetItem* current = fileList_->currentItem()) ShowPreviewOf(current);
}

void CQuorvelDlg::EnableRunCommands(bool enable) {
    // The run goes on with what it took at the start: the list keeps its rows and the options
    // their values until it ends, so what the window shows is what is being written.
    for (CIconButton* button : {addFilesButton_, clearButton_, removeButton_, buildButton_, addFolderButton_}) {
        button->setEnabled(enable);
    }
    for (CIconButton* button : orderButtons_) button->setEnabled(enable);
    for (QWidget* group : optionGroups_) group->setEnabled(enable);
    fileList_->SetLocked(!enable);
}

bool CQuorvelDlg::PreparePerImageRun(const QStringList& files, bool& keepExisting) {
    keepExisting = false;
    const QString folder = outputFolder_.trimmed().isEmpty() ? QString() : outputFolder_;
    if (folder.isEmpty()) {
        prompts_.Message(this, QMessageBox::Warning, kCaption, "Choose a folder in \"Save PDF to\" for the PDF files.",
                         QMessageBox::Ok);
        return false;
    }
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        prompts_.Message(this, QMessageBox::Warning, kCaption,
                         folder + " in \"Save PDF to\" is a file, not a folder.", QMessageBox::Ok);
        return false;
    }
    if (!info.exists()) {
        // As the command line's -d does: the folder, with any folders above it, is made.
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error || !QFileInfo(folder).isDir()) {
            prompts_.Message(this, QMessageBox::Warning, kCaption,
                             "The folder " + folder + " in \"Save PDF to\" cannot be created: " +
                                 QString::fromStdString(error ? error.message() : std::string("unknown error")) + ".",
                             QMessageBox::Ok);
            return false;
        }
    }
    if (const QString why = TargetFolder::WriteProblem(folder); !why.isEmpty()) {
        prompts_.Message(this, QMessageBox::Warning, kCaption,
                         tr("No PDF can be written to the folder %1 in \"Save PDF to\": %2.").arg(folder, why),
                         QMessageBox::Ok);
        return false;
    }
    // The PDFs this run would write, named as the run names them; those that exist are asked
    // about once, before anything is written. A file known to give no page writes no PDF.
    std::vector<std::string> inputs;
    for (const QString& file : files) inputs.push_back(QFile::encodeName(file).toStdString());
    const std::vector<std::string> outputs = OutputPlan::PerImageOutputs(QFile::encodeName(folder).toStdString(), inputs);
    std::string output, input;
    if (OutputPlan::FindOutputThatIsAnInput(outputs, inputs, output, input)) {
        prompts_.Message(this, QMessageBox::Warning, kCaption,
                         tr("The PDF of %1 would replace that very file. Choose another folder in \"Save PDF to\".")
                             .arg(QFile::decodeName(QByteArray::fromStdString(input))),
                         QMessageBox::Ok);
        return false;
    }
    QStringList existing;
    int total = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (i < static_cast<std::size_t>(fileList_->RowCount()) && !fileList_->NoPageReason(static_cast<int>(i)).isEmpty()) {
            continue;
        }
        ++total;
        const QString path = QFile::decodeName(QByteArray::fromStdString(outputs[i]));
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) existing << path;
    }
    if (existing.isEmpty()) return true;
    switch (prompts_.AskReplaceExisting(this, existing, total)) {
        case ReplaceAnswer::Replace:
            return true;
        case ReplaceAnswer::SkipExisting:
            keepExisting = true;
            return true;
        case ReplaceAnswer::Cancel:
            break;
    }
    return false;
}

void CQuorvelDlg::changeEvent(QEvent* event) {
    // Back in the window (from a file manager, say): files changed or deleted meanwhile show it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !worker_) fileList_->RefreshFiles();
    QDialog::changeEvent(event);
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
                             "A PDF is being built. Stop after the current page and close Quorvel?",
                             QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        if (worker_) {
            SaveSettings();
            closeAfterRun_ = true;
            // The window goes when the worker has finished the current page and the PDF; it
            // says so meanwhile and stays drawn.
            OnCancelRun();
            return;
        }
        // The run ended while the question was open: close now.
    }
    SaveSettings();
    event->accept();
    EndDialog();
}

}  // namespace quorvel::app
