#include "app/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace quorvel::app {

namespace {

// The stored values, in the order they are written, with their defaults.
struct SettingsKey {
    const char* name;
    QString SettingsValues::* text;  // set for a string value
    int SettingsValues::* number;    // set for a 32-bit integer value
    QString (*defaultText)();
    int defaultNumber;
};

QString NoText() { return QString(); }
QString IntoPage() { return QStringLiteral("into"); }
QString NoMargin() { return QStringLiteral("0mm"); }
QString English() { return QStringLiteral("eng"); }
// The Documents folder where it exists, else the home folder: a default that names a missing
// folder would only lead to an error at the first build.
QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

const SettingsKey kKeys[] = {
    {"Title", &SettingsValues::title, nullptr, NoText, 0},
    {"Subject", &SettingsValues::subject, nullptr, NoText, 0},
    {"Author", &SettingsValues::author, nullptr, NoText, 0},
    {"Creator", &SettingsValues::creator, nullptr, NoText, 0},
    {"Option", nullptr, &SettingsValues::option, nullptr, 0},
    {"Path", &SettingsValues::path, nullptr, DocumentsFolder, 0},
    {"JBIG2", nullptr, &SettingsValues::jbig2, nullptr, 0},
    {"PageSize", &SettingsValues::pageSize, nullptr, NoText, 0},
    {"PageFit", &SettingsValues::pageFit, nullptr, IntoPage, 0},
    {"PageMargin", &SettingsValues::pageMargin, nullptr, NoMargin, 0},
    {"PageAutoOrient", nullptr, &SettingsValues::pageAutoOrient, nullptr, 0},
    {"IgnoreOrientation", nullptr, &SettingsValues::ignoreOrientation, nullptr, 0},
    {"PdfA", nullptr, &SettingsValues::pdfa, nullptr, 0},
    {"Ocr", nullptr, &SettingsValues::ocr, nullptr, 0},
    {"OcrLanguages", &SettingsValues::ocrLanguages, nullptr, English, 0},
    {"OcrRotatePages", nullptr, &SettingsValues::ocrRotatePages, nullptr, 0},
    {"Bookmarks", nullptr, &SettingsValues::bookmarks, nullptr, 0},
};

}  // namespace

SettingsValues Settings::Defaults() {
    SettingsValues values;
    for (const SettingsKey& key : kKeys) {
        if (key.text) values.*key.text = key.defaultText();
        else values.*key.number = key.defaultNumber;
    }
    return values;
}

SettingsValues Settings::Load(SettingsValues values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
    for (const SettingsKey& key : kKeys) {
        const QVariant stored = store.value(key.name);
        if (!stored.isValid()) continue;
        if (key.text) {
            // Only a text is taken as a text: a number or a list stored under this name is not.
            const int type = stored.metaType().id();
            if (type == QMetaType::QString || type == QMetaType::QByteArray) values.*key.text = stored.toString();
        } else {
            bool ok = false;
            const int number = stored.toInt(&ok);
            if (ok) values.*key.number = number;
        }
    }
    return values;
}

void Settings::Save(const SettingsValues& values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
    for (const SettingsKey& key : kKeys) {
        if (key.text) store.setValue(key.name, values.*key.text);
        else store.setValue(key.name, values.*key.number);
    }
    store.sync();
}

}  // namespace quorvel::app
