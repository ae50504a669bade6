#include "app/OcrBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "ocr/OcrEngine.h"

namespace quorvel::app {

OcrBox::OcrBox(QWidget* parent) : QWidget(parent) {
    enable_ = new QCheckBox("Make text searchable (OCR)", this);
    enable_->setObjectName("ocrCheck");
    enable_->setToolTip("Read the words on each page and lay them as invisible text over the picture, so the PDF "
                        "can be searched and its text copied. The pictures stay as they are.");
    auto* label = new QLabel("&Language:", this);
    language_ = new QComboBox(this);
    language_->setObjectName("ocrLanguageCombo");
    language_->setToolTip("The language of the text (Tesseract's languages installed on this system: Debian "
                          "packages tesseract-ocr-LANG)");
    label->setBuddy(language_);
    for (const std::string& name : OcrEngine::InstalledLanguages()) {
        language_->addItem(QString::fromStdString(name));
    }
    rotate_ = new QCheckBox("Turn pages upright", this);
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
    UpdateEnabled();
}

void OcrBox::UpdateEnabled() {
    language_->setEnabled(enable_->isChecked());
    rotate_->setEnabled(enable_->isChecked());
}

void OcrBox::SetValues(const OcrValues& values) {
    enable_->setChecked(values.enabled != 0);
    rotate_->setChecked(values.rotatePages != 0);
    // A stored choice that is not installed (any more) is still shown, and said at the next run.
    int index = language_->findText(values.languages);
    if (index < 0 && !values.languages.isEmpty()) {
        language_->addItem(values.languages);
        index = language_->count() - 1;
    }
    if (index >= 0) language_->setCurrentIndex(index);
    UpdateEnabled();
}

OcrValues OcrBox::Values() const {
    OcrValues values;
    values.enabled = enable_->isChecked() ? 1 : 0;
    values.languages = language_->currentText();
    if (values.languages.isEmpty()) values.languages = "eng";
    values.rotatePages = rotate_->isChecked() ? 1 : 0;
    return values;
}

bool OcrBox::RunLanguages(const OcrValues& values, std::string& languages, std::string& error) {
    languages.clear();
    if (values.enabled == 0) return true;
    const std::string wanted = values.languages.toStdString();
    for (const std::string& missing : OcrEngine::MissingLanguages(wanted)) {
        error = "The OCR language '" + missing + "' is not installed (Debian package " +
                OcrEngine::LanguagePackage(missing) + ")";
        return false;
    }
    languages = wanted;
    return true;
}

}  // namespace quorvel::app
