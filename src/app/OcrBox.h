#pragma once
// The window's text recognition choices: whether pages get a searchable text layer, the languages
// it is read in (one or several of the Tesseract languages installed on this system, listed by
// name and code; a remembered one that is no longer installed is listed as such), and whether
// pages found lying on their side or upside down are shown upright. The values are what the
// settings keep and the CLI's --ocr-lang and --rotate-pages take.
#include <QString>
#include <QWidget>
#include <string>

class QCheckBox;

namespace quorvel::app {

class CCheckCombo;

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
    CCheckCombo* LanguageCombo() const { return language_; }
    // A Tesseract language code as people read it: "deu" is "Deutsch", "chi_sim" "中文"; the
    // code itself when it names no language known here.
    static QString LanguageName(const QString& code);
    QCheckBox* RotateCheck() const { return rotate_; }

private:
    void UpdateEnabled();

    QCheckBox* enable_ = nullptr;
    CCheckCombo* language_ = nullptr;
    QCheckBox* rotate_ = nullptr;
};

}  // namespace quorvel::app
