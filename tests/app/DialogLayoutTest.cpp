// The main window as the user meets it: caption, texts in the desktop's font with nothing
// overlapping, a window that resizes and fits a small screen, tooltips with their shortcuts, the
// tab order and drawn focus, controls greyed by the output mode, the Bookmarks box, the keys that
// must not end the program, the mnemonics of the buttons and the ways to the About box.
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"
#include "app/CAboutDlg.h"
#include "app/HelpDlg.h"
#include <QTextDocumentFragment>
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

using DialogLayoutTest = DialogTest;

// Pairs a widget's object name, the key for Find, with the exact text it must show, ampersands
// included, because Qt's text() returns the mnemonic marker unresolved.
struct ControlText {
    const char* name;
    const char* text;
};

// An ampersand marks the letter that works with Alt, so "Arc&hival PDF (PDF/A-2)" answers to H. A
// row here does two things: its text and size are checked, and the control joins the overlap check
// unless it is a group box.
const ControlText kTexts[] = {
    {"buildButton", "&Build PDF"},
    {"addFilesButton", "&Add Files"},
    {"addFolderButton", "Add &Folder"},
    {"removeButton", "&Remove"},
    {"clearButton", "&Clear"},
    {"informationGroup", "PDF Information"},
    {"titleLabel", "Title"},
    {"subjectLabel", "Subject"},
    {"authorLabel", "Author"},
    {"creatorLabel", "Creator"},
    {"optionsGroup", "Options"},
    {"onePdfRadio", "All images in &one PDF"},
    {"pdfPerImageRadio", "One &PDF per image"},
    {"jbig2Check", "&JBIG2 for black-and-white pages"},
    {"saveToLabel", "Save PDF to"},
    {"bookmarksLabel", "Bookmarks"},
    {"pageGroup", "Page"},
    {"autoOrientCheck", "Auto landscape"},
    {"uprightCheck", "Turn photos upright"},
    {"pdfaCheck", "Arc&hival PDF (PDF/A-2)"},
    {"ocrCheck", "Make text &searchable (OCR)"},
    {"ocrRotateCheck", "&Turn pages upright"},
    {"cancelButton", "Cancel"},
    {"helpButton", "Help"},
};

// Check boxes and radio buttons are QAbstractButtons too, so the first cast covers them. A widget
// of another kind gives an empty string, which fails the comparison for a row that expects text.
QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return QString();
}

// Two widgets overlap when their rectangles in window coordinates share a pixel.
QRect InWindow(QWidget* widget, QWidget* window) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); }

// Gathers the table's controls and the ones without a fixed text into one list, then compares
// their rectangles pair by pair. The positions are the ones the layout gives the window at its
// opening size.
TEST_F(DialogLayoutTest, ControlsShowTheirTextsInTheDesktopFontWithoutOverlapping) {
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Quorvel");
    EXPECT_EQ(dialog->font(), QApplication::font());  // no font of its own
    EXPECT_FALSE(dialog->windowIcon().isNull());
    std::vector<QWidget*> controls;
    for (const ControlText& c : kTexts) {
        QWidget* widget = Find<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(TextOf(widget), c.text) << c.name;
        // Every text fits its control.
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << c.name;
        // The height is held only to the minimum hint, while the width above must reach the full
        // size hint: a control may be squeezed vertically, but its text may not be cut off at the
        // side.
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << c.name;
        // A group box frames other controls, so its rectangle would intersect theirs by design.
        if (!qobject_cast<QGroupBox*>(widget)) controls.push_back(widget);
    }
    // These have no fixed text to compare, so they are only tested for overlap.
    for (const char* name : {"fileList", "titleEdit", "subjectEdit", "authorEdit", "creatorEdit", "outputFolderEdit",
                             "browseButton", "bookmarksCombo", "progressBar", "statusLine", "previewPane",
                             "sortAscendingButton", "moveLastButton", "pageSizeCombo", "pageFitCombo",
                             "pageMarginSpin"}) {
        controls.push_back(Find<QWidget>(name));
    }
    // The inner loop starts at i + 1, so each pair is tested once and no control is compared with
    // itself: three controls give (0,1), (0,2) and (1,2).
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(InWindow(controls[i], dialog.get()).intersects(InWindow(controls[j], dialog.get())))
                << controls[i]->objectName().toStdString() << " overlaps " << controls[j]->objectName().toStdString();
        }
    }
    // A group's title sits above its first control.
    for (const auto& [group, first] : {std::pair{"informationGroup", "titleEdit"}, std::pair{"optionsGroup", "onePdfRadio"},
                                         std::pair{"pageGroup", "pageSizeCombo"}}) {
        auto* box = Find<QGroupBox>(group);
        // Takes the title as one line of the box's font, measured from the top of the box in
        // window coordinates. With a box at y 200 and a font height of 16 the title ends at 216,
        // and the first control must start at 217 or lower.
        const int titleBottom = box->mapTo(dialog.get(), QPoint(0, box->fontMetrics().height())).y();
        EXPECT_GT(InWindow(Find<QWidget>(first), dialog.get()).top(), titleBottom) << group;
    }
    // Build PDF is the primary button; the list's small buttons show icons only.
    EXPECT_TRUE(Button("buildButton")->IsPrimary());
    EXPECT_FALSE(Button("addFilesButton")->IsPrimary());
    // More than twice the icon's width leaves room for the text beside the icon.
    EXPECT_GT(Button("addFilesButton")->width(), 2 * Button("addFilesButton")->IconWidth());
    EXPECT_EQ(Button("moveUpButton")->text(), "");
}

TEST_F(DialogLayoutTest, TheWindowResizesFitsA1080pScreenAt200PercentAndGivesTheListTheRoom) {
    Open();
    EXPECT_LT(dialog->minimumWidth(), dialog->maximumWidth());
    EXPECT_LT(dialog->minimumHeight(), dialog->maximumHeight());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    // 1920 x 1080 at 200 % is 960 x 540, less a title bar and a panel.
    EXPECT_LE(dialog->minimumWidth(), 960);
    // Of the 540 units in height, 60 are left for the title bar and the panel.
    EXPECT_LE(dialog->minimumHeight(), 480);

    // Starting from the minimum size gives a known base from which the growth can be measured.
    dialog->resize(dialog->minimumSize());
    // Running the event loop lets the layout settle before sizes are read; the same wait follows
    // the second resize.
    QTest::qWait(50);
    const QSize list = List().size();
    dialog->resize(dialog->minimumSize() + QSize(300, 200));
    QTest::qWait(50);
    // The exact sums require the list to take all of the added 300 by 200. If another control in
    // its row or column stretched as well, the list would gain less and the test would fail.
    EXPECT_EQ(List().width(), list.width() + 300);
    EXPECT_EQ(List().height(), list.height() + 200);
    // The columns follow: the folder takes its share.
    EXPECT_GT(List().header()->sectionSize(app::CListCtrlEx::NameColumn), 100);
    EXPECT_GT(List().header()->sectionSize(app::CListCtrlEx::FolderColumn), 100);
}

TEST_F(DialogLayoutTest, TooltipsNameEachCommandWithItsShortcut) {
    Open();
    // The tips are compared as whole strings, so a changed shortcut or wording has to be changed
    // here too.
    const std::pair<const char*, const char*> tips[] = {
        {"addFilesButton", "Add Files to the list (Alt+A)"},
        {"addFolderButton", "Add all files in the folder to the list (Alt+F)"},
        {"clearButton", "Clear all files in the list (Alt+C)"},
        {"removeButton", "Remove selected files from the list (Alt+R)"},
        {"buildButton", "Build PDF (Alt+B)"},
        {"browseButton", "Select a folder to store exported files."},
        {"sortAscendingButton", "Sort by filename ascending"},
        {"sortDescendingButton", "Sort by filename descending"},
        {"moveFirstButton", "Move selected item to first (Alt+Home)"},
        {"moveUpButton", "Move selected item up (Alt+Up)"},
        {"moveDownButton", "Move selected item down (Alt+Down)"},
        {"moveLastButton", "Move selected item to last (Alt+End)"},
        {"helpButton", "Keys, options and where the manual is (F1)"},
    };
    // Looked up as plain QWidget because the buttons differ in class: helpButton is found as a
    // QPushButton elsewhere, the others as CIconButton.
    for (const auto& [name, tip] : tips) EXPECT_EQ(Find<QWidget>(name)->toolTip(), tip) << name;
    EXPECT_EQ(List().header()->toolTip(), "Click column header to sort files.");
}

TEST_F(DialogLayoutTest, TabOrderFollowsTheLayoutAndFocusIsDrawn) {
    Open();
    // Focus belongs to the active window. Without this step focusWidget() could be null and the
    // key events below would have no target.
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), Button("buildButton"));
    // The order holds for the start state with wiped settings. Of an exclusive radio group Qt
    // gives the Tab key only the checked button, so onePdfRadio is listed and pdfPerImageRadio is
    // not. A control that changes its enabled state at start changes this list.
    const QStringList expected = {"buildButton",       "fileList",          "addFilesButton",   "addFolderButton",
                                  "removeButton",      "clearButton",       "sortAscendingButton",
                                  "sortDescendingButton", "moveFirstButton", "moveUpButton",     "moveDownButton",
                                  "moveLastButton",    "titleEdit",         "subjectEdit",      "authorEdit",
                                  "creatorEdit",       "pdfaCheck",         "onePdfRadio",       "bookmarksCombo",   "jbig2Check",
                                  "pageSizeCombo",     "pageMarginSpin",    "uprightCheck",     "ocrCheck",
                                  "helpButton"};
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        // The name is noted before Tab is sent, so the first entry is the control focused at the
        // start. With 25 names, 24 Tabs lead to helpButton and the last one wraps round to
        // buildButton.
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, expected);
    // Controls that are greyed (the folder in one-PDF mode, Cancel while idle) are passed over.
    EXPECT_EQ(QApplication::focusWidget(), Button("buildButton"));  // round again

    // A focused icon button draws its focus frame.
    auto* button = Button("addFilesButton");
    // The same button is rendered twice at the same size, with the focus and after clearButton has
    // taken it, so that the focus is what sets the two images apart.
    button->setFocus();
    QImage focused(button->size(), QImage::Format_RGB32);
    button->render(&focused);
    Button("clearButton")->setFocus();
    QImage plain(button->size(), QImage::Format_RGB32);
    button->render(&plain);
    EXPECT_NE(focused, plain);

    // So does the list.
    List().setFocus();
    // Grabbed while the list still has the focus; the next line takes it away for the second
    // picture.
    const QImage listFocused = List().grab().toImage();
    button->setFocus();
    EXPECT_NE(List().grab().toImage(), listFocused);
}

// The folder chooser of "Save PDF to" opens in the folder the field names.
TEST_F(DialogLayoutTest, TheFolderChooserOpensInTheFieldsFolder) {
    Open();
    // The folder field and its button are enabled only in this mode, and click() on a disabled
    // button does nothing.
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Edit("outputFolderEdit")->setText("/data/scans/out");
    // The answer must be queued before the click, because the prompt is answered while the click
    // is handled.
    prompts.folderAnswers.push_back("/data/elsewhere");
    Button("browseButton")->click();
    // Stops the test here if no prompt was recorded, since the next line reads the first entry.
    ASSERT_EQ(prompts.folderStarts.size(), 1u);
    EXPECT_EQ(prompts.folderStarts[0], "/data/scans/out");
    EXPECT_EQ(Edit("outputFolderEdit")->text(), "/data/elsewhere");
}

TEST_F(DialogLayoutTest, ControlsThatDoNothingInTheModeAreGreyed) {
    Open();
    // The mode is set explicitly, then switched, so both directions of the greying are covered:
    // bookmarks belong to one PDF, the output folder to one PDF per image.
    Find<QRadioButton>("onePdfRadio")->setChecked(true);
    EXPECT_TRUE(Find<QComboBox>("bookmarksCombo")->isEnabled());
    EXPECT_FALSE(Edit("outputFolderEdit")->isEnabled());
    EXPECT_FALSE(Button("browseButton")->isEnabled());
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    EXPECT_FALSE(Find<QComboBox>("bookmarksCombo")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("bookmarksLabel")->isEnabled());
    EXPECT_TRUE(Edit("outputFolderEdit")->isEnabled());
    EXPECT_TRUE(Button("browseButton")->isEnabled());
    EXPECT_TRUE(Find<QLabel>("saveToLabel")->isEnabled());
}

TEST_F(DialogLayoutTest, BookmarksBoxOffersThreeChoicesAndTakesNoTypedText) {
    Open();
    auto* combo = Find<QComboBox>("bookmarksCombo");
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->lineEdit(), nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "None");
    EXPECT_EQ(combo->itemText(1), "Page Number");
    EXPECT_EQ(combo->itemText(2), "File Name");
    // With the stored settings wiped, the box starts on its first entry.
    EXPECT_EQ(dialog->BookmarkIndex(), 0);
    combo->setCurrentIndex(1);
    EXPECT_EQ(dialog->BookmarkIndex(), 1);
    // Typing picks an entry by its first letters; other letters change nothing.
    combo->setFocus();
    // No entry begins with x, y or z, so the selection stays on "Page Number".
    QTest::keyClicks(combo, "xyz");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "Page Number");
    // Qt joins keys typed within this interval into one search text. Without the pause the F would
    // extend "xyz" to "xyzF" and match nothing; the extra 100 ms makes sure that the interval has
    // passed.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(combo, "F");
    EXPECT_EQ(dialog->BookmarkIndex(), 2);
}

TEST_F(DialogLayoutTest, EnterAndEscapeDoNotEndTheProgram) {
    Open();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // Gives the stored settings something to hold, so the check for "Title" below would reveal
    // that they had been written.
    Edit("titleEdit")->setText("typed");
    QWidget* targets[] = {Edit("titleEdit"), &List(), Find<QComboBox>("bookmarksCombo")};
    for (QWidget* target : targets) {
        // A button that had the focus before must not become the target of Enter.
        Button("addFilesButton")->setFocus();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // Return and the keypad's Enter are different key codes in Qt, so both are sent.
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    // Gives a delayed close or prompt time to happen before the test asserts that there was none.
    QTest::qWait(300);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompts.PromptCount(), 0);
    EXPECT_FALSE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").contains("Title"));

    // Enter on a focused button presses that button.
    Button("addFilesButton")->setFocus();
    QTest::keyClick(Button("addFilesButton"), Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return prompts.openTitles.size() == 1; }, 2000));
}

// Opens `trigger`'s modal window, notes its class and closes it.
QString ModalOpenedBy(const std::function<void()>& trigger) {
    QString found;
    // Must be set before trigger(), which blocks in the modal window's own event loop. The timer
    // fires inside that loop, reads the class name with its namespaces and closes the window,
    // which lets trigger() return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) found = modal->metaObject()->className();
        if (modal) modal->close();
    });
    trigger();
    return found;
}

TEST_F(DialogLayoutTest, HelpIsOnF1TheButtonAndTheContextMenuAndAboutIsInTheMenu) {
    Open();
    QAction* help = dialog->HelpAction();
    QAction* about = dialog->AboutAction();
    ASSERT_NE(help, nullptr);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "&About Quorvel");
    // Under this policy Qt builds the context menu from the widget's own actions, so finding both
    // in actions() shows that they are in the menu.
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(dialog->actions().contains(about));
    EXPECT_TRUE(dialog->actions().contains(help));
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(ModalOpenedBy([&] { about->trigger(); }), "quorvel::app::CAboutDlg");
    EXPECT_EQ(ModalOpenedBy([&] { help->trigger(); }), "quorvel::app::HelpDlg");

    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // The key goes to a text field, which shows that the shortcut also works while a child control
    // has the focus.
    EXPECT_EQ(ModalOpenedBy([&] { QTest::keyClick(Edit("titleEdit"), Qt::Key_F1); }), "quorvel::app::HelpDlg");
    EXPECT_EQ(ModalOpenedBy([&] { Find<QPushButton>("helpButton")->click(); }), "quorvel::app::HelpDlg");
    EXPECT_TRUE(dialog->isVisible());

    // The page names every key of the window, every option the window shows and the manuals.
    const QString page = QTextDocumentFragment::fromHtml(app::HelpDlg::Html()).toPlainText();
    for (const char* text : {"Alt+B", "Alt+A", "Alt+F", "Alt+R", "Alt+C", "Delete", "Alt+Home", "Alt+End", "F1",
                             "One PDF per image", "Bookmarks", "JBIG2", "Margin", "man quorvel", "quorvel-cli --help"}) {
        EXPECT_TRUE(page.contains(text)) << text;
    }
    // Walks the check boxes and radio buttons that the window really has, so a new option fails
    // this test until the help page names it.
    for (QAbstractButton* option : dialog->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QCheckBox*>(option) && !qobject_cast<QRadioButton*>(option)) continue;
        // The page is searched for the label without its mnemonic marker: "Arc&hival PDF
        // (PDF/A-2)" is looked for as "Archival PDF (PDF/A-2)".
        const QString text = QString(option->text()).remove('&');
        EXPECT_TRUE(page.contains(text)) << text.toStdString();
    }
    EXPECT_TRUE(page.contains("Language"));
}

// "Save PDF to" shows a usual path whole and names the path in its tooltip; the margin's note
// keeps its line, so nothing below it moves when it appears.
TEST_F(DialogLayoutTest, TheFolderFieldIsWideAndTheMarginNoteMovesNothing) {
    Open();
    dialog->resize(1280, 860);  // a window on a 1280 x 900 screen
    QApplication::processEvents();
    QLineEdit* folder = Edit("outputFolderEdit");
    EXPECT_GE(folder->width(), folder->fontMetrics().horizontalAdvance("/home/someone/Documents/Scans/2026"));
    folder->setText("/srv/archive/scans of the northern office");
    // The newline in the expected start means the path has the tooltip's first line to itself,
    // with other text free to follow.
    EXPECT_TRUE(folder->toolTip().startsWith("/srv/archive/scans of the northern office\n")) << folder->toolTip().toStdString();

    QWidget* upright = Find<QWidget>("uprightCheck");
    QWidget* build = Find<QWidget>("buildButton");
    // One position is taken in the page options and one at the Build button, both before the note
    // is shown.
    const QPoint before = upright->mapTo(dialog.get(), QPoint(0, 0));
    const QPoint buildBefore = build->mapTo(dialog.get(), QPoint(0, 0));
    auto* note = Find<QLabel>("marginLimitLabel");
    // The note is filled and shown directly, not by typing a margin, because only its effect on
    // the layout is tested.
    note->setText("At most 100 mm (150 was typed).");
    note->setVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(upright->mapTo(dialog.get(), QPoint(0, 0)), before);
    EXPECT_EQ(build->mapTo(dialog.get(), QPoint(0, 0)), buildBefore);
}

TEST_F(DialogLayoutTest, MnemonicsPressTheButtons) {
    Open();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    TempDir temp;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        // The files are written before their paths are added, so the list is given files that
        // exist.
        WriteSized(QString::fromStdString(temp.File(name)), 10);
        List().AddFile(QString::fromStdString(temp.File(name)));
    }
    auto press = [&](Qt::Key key) {
        QTest::keyClick(dialog.get(), key, Qt::AltModifier);
        // A mnemonic presses the button visibly before it clicks.
        QTest::qWait(300);
    };

    // No answers are scripted for the two add prompts, so they are counted but the list keeps its
    // three rows for the steps below.
    press(Qt::Key_A);
    EXPECT_EQ(prompts.openTitles.size(), 1u);
    press(Qt::Key_F);
    EXPECT_EQ(prompts.folderTitles.size(), 1u);
    press(Qt::Key_B);
    EXPECT_EQ(prompts.saveOffers.size(), 1u);  // Build PDF asks for the file; cancelled
    // Remove works on the selection, so one row is selected first and three rows become two.
    List().SelectRow(0, true);
    press(Qt::Key_R);
    EXPECT_EQ(List().RowCount(), 2);
    prompts.messageAnswers = {QMessageBox::Yes};  // Clear asks first
    press(Qt::Key_C);
    EXPECT_EQ(List().RowCount(), 0);
}

}  // namespace
}  // namespace quorvel::test
