// The seven stored values: defaults at a first start, the round trip through a close and a new
// start, and the two repairs: an emptied field stays empty, a long text loads back.
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "DialogFixture.h"

namespace quorvel::test {
namespace {

using SettingsTest = DialogTest;

QVariant Stored(const char* name) {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common").value(name);
}

TEST_F(SettingsTest, FirstStartShowsTheDefaults) {
    Open();
    for (const char* name : {"titleEdit", "subjectEdit", "authorEdit", "creatorEdit"}) {
        EXPECT_TRUE(Edit(name)->text().isEmpty()) << name;
    }
    EXPECT_TRUE(Find<QRadioButton>("onePdfRadio")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("pdfPerImageRadio")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("jbig2Check")->isChecked());
    EXPECT_EQ(Find<QComboBox>("bookmarksCombo")->currentText(), "None");
}

// "Save PDF to" starts in the Documents folder where there is one, else in the home folder.
TEST_F(SettingsTest, TheFirstFolderIsDocumentsOnlyWhereItExists) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    QDir(documents).removeRecursively();
    Open();
    EXPECT_EQ(Edit("outputFolderEdit")->text(), QDir::homePath());
    dialog.reset();
    ASSERT_TRUE(QDir().mkpath(documents));
    Open();
    EXPECT_EQ(Edit("outputFolderEdit")->text(), documents);
    QDir(documents).removeRecursively();
}

TEST_F(SettingsTest, TheValuesAndTheBookmarksChoiceSurviveACloseAndANewStart) {
    Open();
    Edit("titleEdit")->setText("Scans of 2009");
    Edit("subjectEdit")->setText("Invoices, \"paid\"; 100%");
    Edit("authorEdit")->setText("Zoë Ångström");
    Edit("creatorEdit")->setText("Scanner 3000");
    Edit("outputFolderEdit")->setText("/srv/pdf out");
    Find<QRadioButton>("pdfPerImageRadio")->setChecked(true);
    Find<QCheckBox>("jbig2Check")->setChecked(true);
    Find<QComboBox>("bookmarksCombo")->setCurrentIndex(2);
    ASSERT_TRUE(CloseWindow());
    EXPECT_FALSE(dialog->isVisible());

    // Stored under their names, the two numbers as numbers.
    EXPECT_EQ(Stored("Title").toString(), "Scans of 2009");
    EXPECT_EQ(Stored("Option").toInt(), 1);
    EXPECT_EQ(Stored("JBIG2").toInt(), 1);
    EXPECT_EQ(Stored("Path").toString(), "/srv/pdf out");

    Open();
    EXPECT_EQ(Edit("titleEdit")->text(), "Scans of 2009");
    EXPECT_EQ(Edit("subjectEdit")->text(), "Invoices, \"paid\"; 100%");
    EXPECT_EQ(Edit("authorEdit")->text(), "Zoë Ångström");
    EXPECT_EQ(Edit("creatorEdit")->text(), "Scanner 3000");
    EXPECT_EQ(Edit("outputFolderEdit")->text(), "/srv/pdf out");
    EXPECT_TRUE(Find<QRadioButton>("pdfPerImageRadio")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("jbig2Check")->isChecked());
    EXPECT_EQ(Find<QComboBox>("bookmarksCombo")->currentText(), "File Name");
    EXPECT_EQ(Stored("Bookmarks").toInt(), 2);
}

TEST_F(SettingsTest, AnEmptiedTitleStaysEmpty) {
    Open();
    Edit("titleEdit")->setText("Old title");
    ASSERT_TRUE(CloseWindow());
    Open();
    ASSERT_EQ(Edit("titleEdit")->text(), "Old title");
    Edit("titleEdit")->clear();
    ASSERT_TRUE(CloseWindow());
    Open();
    EXPECT_TRUE(Edit("titleEdit")->text().isEmpty());
}

TEST_F(SettingsTest, ATitleOf300CharactersLoadsBack) {
    QString title;
    for (int i = 0; i < 300; ++i) title += QChar(i % 10 == 9 ? u'é' : u'a' + i % 26);
    ASSERT_EQ(title.size(), 300);
    Open();
    Edit("titleEdit")->setText(title);
    ASSERT_TRUE(CloseWindow());
    Open();
    EXPECT_EQ(Edit("titleEdit")->text(), title);
}

// Values written by something else: only a value of the right kind is taken.
TEST_F(SettingsTest, StoredValuesOfTheWrongKindKeepTheirDefaults) {
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
        store.setValue("Option", 7);        // neither radio button
        store.setValue("JBIG2", "yes");     // not a number
        store.setValue("Title", QStringList{"a", "b"});
        store.sync();
    }
    Open();
    EXPECT_FALSE(Find<QRadioButton>("onePdfRadio")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("pdfPerImageRadio")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("jbig2Check")->isChecked());
    EXPECT_TRUE(Edit("titleEdit")->text().isEmpty());
}

TEST_F(SettingsTest, TheArchivalPdfChoiceIsKept) {
    Open();
    EXPECT_FALSE(Find<QCheckBox>("pdfaCheck")->isChecked());  // off at the first start
    Find<QCheckBox>("pdfaCheck")->setChecked(true);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(Stored("PdfA").toInt(), 1);
    Open();
    EXPECT_TRUE(Find<QCheckBox>("pdfaCheck")->isChecked());
}

}  // namespace
}  // namespace quorvel::test
