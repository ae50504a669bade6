#pragma once
// Helpers for the desktop application's tests: scripted answers to the dialog's prompts, waiting
// for the event loop, and small input files.
#include <QDateTime>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "app/Prompts.h"
#include "app/RunReport.h"

// Readable texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}

namespace quorvel::test {

// Answers every prompt from queues filled by the test and records what was asked. A prompt with
// no answer queued is cancelled.
class FakePrompts : public app::Prompts {
public:
    struct MessageCall {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    std::deque<QMessageBox::StandardButton> messageAnswers;
    std::function<void()> onMessage;  // called while a message box would be open
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;
    std::deque<app::ReplaceAnswer> replaceAnswers;
    bool openSucceeds = true;  // what OpenUrl and ShowInFolder report

    std::vector<MessageCall> messages;
    std::vector<QString> openTitles;
    std::vector<QString> openFilters;
    std::vector<QString> saveOffers;  // the path each save dialog was opened with
    std::vector<QString> folderTitles;
    std::vector<QString> folderStarts;
    struct ReplaceQuestion {
        QStringList existing;
        int total = 0;
    };
    std::vector<ReplaceQuestion> replaceQuestions;
    struct PathShown {
        QString text;
        QString path;
    };
    std::vector<PathShown> pathsShown;
    std::vector<app::RunReport> reports;
    std::function<void(const app::RunReport&)> onReport;  // called while the summary would be open
    std::vector<QUrl> openedUrls;
    std::vector<QString> shownInFolder;

    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
    QStringList ChooseFilesToOpen(QWidget*, const QString& title, const QString& filter) override;
    QString ChooseFileToSave(QWidget*, const QString& path, const QString& filter) override;
    QString ChooseFolder(QWidget*, const QString& title, const QString& start) override;
    app::ReplaceAnswer AskReplaceExisting(QWidget*, const QStringList& existing, int total) override;
    void ShowPath(QWidget*, const QString& text, const QString& path) override { pathsShown.push_back({text, path}); }
    void ShowRunReport(QWidget*, const app::RunReport& report) override {
        reports.push_back(report);
        if (onReport) onReport(report);
    }
    bool OpenUrl(const QUrl& url) override {
        openedUrls.push_back(url);
        return openSucceeds;
    }
    bool ShowInFolder(const QString& path) override {
        shownInFolder.push_back(path);
        return openSucceeds;
    }

    int PromptCount() const {
        return static_cast<int>(messages.size() + openTitles.size() + saveOffers.size() + folderTitles.size() +
                                replaceQuestions.size() + pathsShown.size());
    }
};

// Runs the event loop until `condition` holds or `milliseconds` pass; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000);

// Writes a JPEG of the given size with a simple pattern.
void WriteJpeg(const QString& path, int width, int height);
// Writes `size` bytes and sets the modification time.
void WriteSized(const QString& path, qint64 size, const QDateTime& modified = QDateTime());

// Wipes the stored settings of the test run.
void ClearStoredSettings();

}  // namespace quorvel::test
