// The main window as the user meets it: caption, fixed size, every control in its place with its
// text and tooltip, the tab order, the Bookmarks box, the keys that must not end the program,
// the mnemonics of the icon-only buttons and the way to the About box.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"
#include "app/CAboutDlg.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

using DialogLayoutTest = DialogTest;

struct Placement {
    const char* name;
    QRect units;      // left, top, width, height in dialog units
    const char* text;  // caption or label text; nullptr where the control has none
};

const Placement kPlacements[] = {
    {"buildButton", {149, 130, 32, 32}, "&Build PDF"},
    {"fileList", {8, 3, 300, 123}, nullptr},
    {"addFilesButton", {9, 131, 32, 32}, "&Add Files"},
    {"addFolderButton", {44, 131, 32, 32}, "Add &Folder"},
    {"removeButton", {79, 131, 32, 32}, "&Remove"},
    {"clearButton", {114, 131, 32, 32}, "&Clear"},
    {"progressBar", {7, 286, 296, 9}, nullptr},
    {"informationGroup", {7, 166, 300, 61}, "PDF Information"},
    {"titleLabel", {18, 176, 20, 8}, "Title"},
    {"titleEdit", {49, 174, 251, 12}, nullptr},
    {"subjectLabel", {18, 189, 28, 8}, "Subject"},
    {"authorLabel", {18, 202, 26, 8}, "Author"},
    {"subjectEdit", {49, 187, 251, 12}, nullptr},
    {"authorEdit", {49, 200, 251, 12}, nullptr},
    {"optionsGroup", {7, 228, 300, 37}, "Options"},
    {"onePdfRadio", {15, 252, 122, 8}, "Mulitple image to one PDF"},
    {"pdfPerImageRadio", {150, 251, 140, 10}, "Multiple image to multiple PDF"},
    {"creatorLabel", {18, 215, 27, 8}, "Creator"},
    {"creatorEdit", {49, 213, 251, 12}, nullptr},
    {"jbig2Check", {15, 236, 125, 16}, "JBIG2 compression for 1 bit Image"},
    {"outputFolderEdit", {56, 268, 234, 14}, nullptr},
    {"saveToLabel", {11, 270, 45, 9}, "Save PDF to"},
    {"browseButton", {290, 267, 16, 16}, "Button1"},
    {"orderGroup", {194, 125, 110, 24}, ""},
    {"sortAscendingButton", {196, 131, 16, 16}, "Button2"},
    {"sortDescendingButton", {214, 131, 16, 16}, "Button3"},
    {"moveFirstButton", {232, 131, 16, 16}, "Button4"},
    {"moveUpButton", {250, 131, 16, 16}, "Button5"},
    {"moveDownButton", {268, 131, 16, 16}, "Button6"},
    {"moveLastButton", {286, 131, 16, 16}, "Button7"},
    {"commandGroup", {7, 124, 177, 41}, ""},
    {"bookmarksLabel", {195, 153, 35, 12}, "Bookmarks"},
    {"bookmarksCombo", {232, 152, 70, 30}, nullptr},
};

QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return QString();
}

TEST_F(DialogLayoutTest, EveryControlSitsWhereTheLayoutPutsItWithItsText) {
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Quorvel");
    const app::DialogUnits& units = dialog->Units();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->size(), QSize(units.X(315), units.Y(305)));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);

    for (const Placement& p : kPlacements) {
        QWidget* widget = Find<QWidget>(p.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(dialog->UnitsOf(widget), p.units) << p.name;
        const QRect expected = units.Rect(p.units);
        const QRect actual = widget->geometry();
        if (qobject_cast<QComboBox*>(widget)) {
            // The height given includes the drop-down list; the box is as high as its font needs.
            EXPECT_EQ(actual.topLeft(), expected.topLeft()) << p.name;
            EXPECT_EQ(actual.width(), expected.width()) << p.name;
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            // A line lower than the indicator is widened about its middle.
            EXPECT_EQ(actual.left(), expected.left()) << p.name;
            EXPECT_EQ(actual.width(), expected.width()) << p.name;
            EXPECT_LE(std::abs(actual.center().y() - expected.center().y()), 1) << p.name;
        } else {
            EXPECT_EQ(actual, expected) << p.name;
        }
        if (p.text) {
            EXPECT_EQ(TextOf(widget), p.text) << p.name;
        }
        // Every text fits its control.
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            EXPECT_GE(widget->width(), widget->sizeHint().width()) << p.name;
        }
    }
    // The icon buttons of the main commands carry 32-pixel icons, the others 16-pixel ones.
    EXPECT_EQ(Button("buildButton")->IconWidth(), 32);
    EXPECT_EQ(Button("browseButton")->IconWidth(), 16);

    const QHeaderView* header = List().header();
    ASSERT_EQ(List().columnCount(), 3);
    EXPECT_EQ(List().headerItem()->text(0), "File Name");
    EXPECT_EQ(List().headerItem()->text(1), "File Size");
    EXPECT_EQ(List().headerItem()->text(2), "Modified");
    // 320, 60 and 100 pixels, or more where the font needs it for a date.
    EXPECT_GE(header->sectionSize(0), 320);
    EXPECT_GE(header->sectionSize(1), 60);
    EXPECT_GE(header->sectionSize(2), 100);
    EXPECT_LT(header->sectionSize(0), 400);
    EXPECT_GT(header->sectionSize(2), List().fontMetrics().horizontalAdvance("2009-03-14:09:26:53"));
    EXPECT_FALSE(dialog->windowIcon().isNull());
}

TEST_F(DialogLayoutTest, TooltipsNameEachCommand) {
    Open();
    const std::pair<const char*, const char*> tips[] = {
        {"addFilesButton", "Add Files to the list"},
        {"addFolderButton", "Add all files in the folder to the list"},
        {"clearButton", "Clear all files in the list"},
        {"removeButton", "Remove selected files from the list"},
        {"buildButton", "Build PDF"},
        {"browseButton", "Select a folder to store exported files."},
        {"sortAscendingButton", "Sort by filename ascending"},
        {"sortDescendingButton", "Sort by filename descending"},
        {"moveFirstButton", "Move selected item to first"},
        {"moveUpButton", "Move selected item up"},
        {"moveDownButton", "Move selected item down"},
        {"moveLastButton", "Move select item to last"},
        {"fileList", "Click column header to sort files."},
    };
    for (const auto& [name, tip] : tips) EXPECT_EQ(Find<QWidget>(name)->toolTip(), tip) << name;
}

TEST_F(DialogLayoutTest, TabOrderFollowsTheLayoutAndStartsAtBuildPdf) {
    Open();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), Button("buildButton"));
    const QStringList expected = {"buildButton",  "fileList",         "addFilesButton",      "addFolderButton",
                                  "removeButton", "clearButton",      "titleEdit",           "subjectEdit",
                                  "authorEdit",   "creatorEdit",      "jbig2Check",          "outputFolderEdit",
                                  "browseButton", "sortAscendingButton", "sortDescendingButton", "moveFirstButton",
                                  "moveUpButton", "moveDownButton",   "moveLastButton",      "bookmarksCombo"};
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(QApplication::focusWidget(), Button("buildButton"));  // round again
}

TEST_F(DialogLayoutTest, BookmarksBoxOffersThreeChoicesAndTypedTextSelectsNone) {
    Open();
    auto* combo = Find<QComboBox>("bookmarksCombo");
    EXPECT_TRUE(combo->isEditable());
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "None");
    EXPECT_EQ(combo->itemText(1), "Page Number");
    EXPECT_EQ(combo->itemText(2), "File Name");
    EXPECT_EQ(dialog->BookmarkIndex(), 0);
    combo->setCurrentIndex(1);
    EXPECT_EQ(dialog->BookmarkIndex(), 1);
    combo->setEditText("Chapters");
    EXPECT_EQ(dialog->BookmarkIndex(), -1);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->count(), 3);  // typed text never becomes an entry
}

TEST_F(DialogLayoutTest, EnterAndEscapeDoNotEndTheProgram) {
    Open();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    Edit("titleEdit")->setText("typed");
    QWidget* targets[] = {Edit("titleEdit"), &List(), Find<QComboBox>("bookmarksCombo")->lineEdit()};
    for (QWidget* target : targets) {
        // A button that had the focus before must not become the target of Enter.
        Button("addFilesButton")->setFocus();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    QTest::qWait(300);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompts.PromptCount(), 0);
    EXPECT_FALSE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").contains("Title"));

    // Enter on a focused button presses that button.
    Button("addFilesButton")->setFocus();
    QTest::keyClick(Button("addFilesButton"), Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return prompts.openTitles.size() == 1; }, 2000));
}

#ifndef Q_OS_WIN  // Windows builds put About in the system menu instead
// Opens `trigger`'s modal window, notes its class and closes it.
QString ModalOpenedBy(const std::function<void()>& trigger) {
    QString found;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) found = modal->metaObject()->className();
        if (modal) modal->close();
    });
    trigger();
    return found;
}

TEST_F(DialogLayoutTest, AboutIsInTheContextMenuAndOnF1) {
    Open();
    QAction* about = dialog->AboutAction();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "&About Quorvel");
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(dialog->actions().contains(about));
    EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(ModalOpenedBy([&] { about->trigger(); }), "quorvel::app::CAboutDlg");

    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(ModalOpenedBy([&] { QTest::keyClick(Edit("titleEdit"), Qt::Key_F1); }), "quorvel::app::CAboutDlg");
    EXPECT_TRUE(dialog->isVisible());
}
#endif

TEST_F(DialogLayoutTest, MnemonicsPressTheIconOnlyButtons) {
    Open();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    TempDir temp;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        WriteSized(QString::fromStdString(temp.File(name)), 10);
        List().AddFile(QString::fromStdString(temp.File(name)));
    }
    auto press = [&](Qt::Key key) {
        QTest::keyClick(dialog.get(), key, Qt::AltModifier);
        // A mnemonic presses the button visibly before it clicks.
        QTest::qWait(300);
    };

    press(Qt::Key_A);
    EXPECT_EQ(prompts.openTitles.size(), 1u);
    press(Qt::Key_F);
    EXPECT_EQ(prompts.folderTitles.size(), 1u);
    press(Qt::Key_B);
    EXPECT_EQ(prompts.saveOffers.size(), 1u);  // Build PDF asks for the file; cancelled
    List().SelectRow(0, true);
    press(Qt::Key_R);
    EXPECT_EQ(List().RowCount(), 2);
    press(Qt::Key_C);
    EXPECT_EQ(List().RowCount(), 0);
}

}  // namespace
}  // namespace quorvel::test
