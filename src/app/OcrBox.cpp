/*
 * Offers the text recognition choices as one row of controls and carries them to and from
 * OcrValues. The constructor fills the language list from the installed languages, SetValues adds
 * remembered ones that are not in it, and Values reads the controls back. RunLanguages works on
 * the values alone, without the controls, and checks them before a run.
 */
#include "app/OcrBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>

#include "app/controls/CCheckCombo.h"
#include "ocr/OcrEngine.h"

namespace quorvel::app {

QString OcrBox::LanguageName(const QString& code) {
    // Tesseract names a language by its three-letter code, a variant after '_' ("chi_sim").
    const QString base = code.section('_', 0, 0);
    const QLocale::Language language = QLocale::codeToLanguage(base, QLocale::ISO639Part2);
    // An unknown code comes back whole, with its variant, which the constructor uses to tell that
    // there is no name to show.
    if (language == QLocale::AnyLanguage || language == QLocale::C) return code;
    // English's own name is its American variant's ("American English"): the plain name serves.
    QString name = language == QLocale::English ? QStringLiteral("English") : QLocale(language).nativeLanguageName();
    if (name.isEmpty()) name = QLocale::languageToString(language);
    // Many languages write their own name in lower case ("français"); in the list it starts with a
    // capital.
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

OcrBox::OcrBox(QWidget* parent) : QWidget(parent) {
    enable_ = new QCheckBox("Make text &searchable (OCR)", this);
    enable_->setObjectName("ocrCheck");
    enable_->setToolTip("Read the words on each page and lay them as invisible text over the picture, so the PDF "
                        "can be searched and its text copied. The pictures stay as they are.");
    auto* label = new QLabel("La&nguage:", this);
    language_ = new CCheckCombo(this);
    language_->setObjectName("ocrLanguageCombo");
    language_->setToolTip("The languages of the text; tick several for pages that mix them (Tesseract's languages "
                          "installed on this system: Debian packages tesseract-ocr-LANG)");
    label->setBuddy(language_);
    for (const std::string& installed : OcrEngine::InstalledLanguages()) {
        const QString code = QString::fromStdString(installed);
        const QString name = LanguageName(code);
        // The code stays in the text because variants share a name: "chi_sim" and "chi_tra" are
        // both looked up as "chi". An entry without a name shows its code once, not twice.
        language_->AddEntry(name == code ? code : name + " (" + code + ")", name, code);
    }
    rotate_ = new QCheckBox("&Turn pages upright", this);
    rotate_->setObjectName("ocrRotateCheck");
    rotate_->setToolTip("Pages found lying on their side or upside down are shown upright; the picture stays as it is");

    // One row: the window has room across, none downwards.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(enable_);
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    layout->addWidget(label);
    layout->addWidget(language_);
    layout->addWidget(rotate_);
    connect(enable_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // The signal comes only with a change, so the starting state has to be applied by hand.
    UpdateEnabled();
}

void OcrBox::UpdateEnabled() {
    language_->setEnabled(enable_->isChecked());
    rotate_->setEnabled(enable_->isChecked());
}

void OcrBox::SetValues(const OcrValues& values) {
    enable_->setChecked(values.enabled != 0);
    rotate_->setChecked(values.rotatePages != 0);
    // A stored language that is not installed (any more) is still shown, marked, and said at the
    // next run.
    const QStringList wanted = values.languages.split('+', Qt::SkipEmptyParts);
    // "eng+deu" gives two codes, and an empty text gives none, so no language is ticked. A code
    // already in the list is passed over, which keeps a second call from adding the same missing
    // language again.
    for (const QString& code : wanted) {
        if (language_->FindValue(code) >= 0) continue;
        language_->AddEntry(tr("%1 (not installed)").arg(code), code, code, false);
    }
    // Ticked only now, when each wanted code has its entry.
    language_->SetChecked(wanted);
    UpdateEnabled();
}

OcrValues OcrBox::Values() const {
    OcrValues values;
    values.enabled = enable_->isChecked() ? 1 : 0;
    values.languages = language_->Checked().join('+');
    values.rotatePages = rotate_->isChecked() ? 1 : 0;
    return values;
}

bool OcrBox::RunLanguages(const OcrValues& values, std::string& languages, std::string& error) {
    // Cleared first, so a caller finds no languages left from before when OCR is off or the check
    // fails. `error` is written only on failure.
    languages.clear();
    if (values.enabled == 0) return true;
    const std::string wanted = values.languages.toStdString();
    if (wanted.empty()) {
        error = tr("Tick at least one language in the OCR box").toStdString();
        return false;
    }
    // The first missing language ends the check: with two missing, the user is told of one, and of
    // the other at the next try.
    for (const std::string& missing : OcrEngine::MissingLanguages(wanted)) {
        error = "The OCR language '" + missing + "' is not installed (Debian package " +
                OcrEngine::LanguagePackage(missing) + ")";
        return false;
    }
    languages = wanted;
    return true;
}

}  // namespace quorvel::app
