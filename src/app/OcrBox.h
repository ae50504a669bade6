#pragma once
// The window's text recognition choices: whether pages get a searchable text layer, the language
// it is read in (the Tesseract languages installed on this system), and whether pages found lying
// on their side or upside down are shown upright. The values are what the settings keep and the
// CLI's --ocr-lang and --rotate-pages take.
#include <QString>
#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;

namespace quorvel::app {

struct OcrValues {
    int enabled = 0;             // 0 or 1
    QString languages = "eng";   // "eng", "deu", or several joined by '+'
    int rotatePages = 0;         // 0 or 1
};

class OcrBox : public QWidget {
    Q_OBJECT
public:
    explicit OcrBox(QWidget* parent = nullptr);

    void SetValues(const OcrValues& values);
    OcrValues Values() const;

    // The languages a run reads in ("" when OCR is off); false with a sentence for the user when
    // a language is not installed.
    static bool RunLanguages(const OcrValues& values, std::string& languages, std::string& error);

    QCheckBox* EnableCheck() const { return enable_; }
    QComboBox* LanguageCombo() const { return language_; }
    QCheckBox* RotateCheck() const { return rotate_; }

private:
    void UpdateEnabled();

    QCheckBox* enable_ = nullptr;
    QComboBox* language_ = nullptr;
    QCheckBox* rotate_ = nullptr;
};

}  // namespace quorvel::app
