/*
 * Stands in for the desktop prompts with scripted ones and supplies the event-loop wait, input
 * files and settings reset that the dialog tests need. Each prompt here first records its
 * arguments, then takes the front of its own answer queue, so answers are used in the order the
 * test queued them. An empty queue yields the cancelled result instead of blocking. The file
 * writers throw on failure, so a test does not go on without its input.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QTest>

namespace quorvel::test {

QMessageBox::StandardButton FakePrompts::Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                                 const QString& text, QMessageBox::StandardButtons buttons) {
    messages.push_back({icon, caption, text, buttons});
    // Runs before the queue is looked at, so the callback can still queue the answer to this very
    // box.
    if (onMessage) onMessage();
    // Without a queued answer a box lacking Cancel gets Ok, even a Yes/No box that does not offer
    // it.
    if (messageAnswers.empty()) return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok;
    const auto answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

QStringList FakePrompts::ChooseFilesToOpen(QWidget*, const QString& title, const QString& filter) {
    openTitles.push_back(title);
    openFilters.push_back(filter);
    if (openAnswers.empty()) return {};
    const QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

QString FakePrompts::ChooseFileToSave(QWidget*, const QString& path, const QString&) {
    saveOffers.push_back(path);
    if (saveAnswers.empty()) return {};
    const QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

QString FakePrompts::ChooseFolder(QWidget*, const QString& title, const QString& start) {
    folderTitles.push_back(title);
    folderStarts.push_back(start);
    if (folderAnswers.empty()) return {};
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

app::ReplaceAnswer FakePrompts::AskReplaceExisting(QWidget*, const QStringList& existing, int total) {
    replaceQuestions.push_back({existing, total});
    if (replaceAnswers.empty()) return app::ReplaceAnswer::Cancel;
    const app::ReplaceAnswer answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Checked only after the condition has failed, so the condition is tested at least once,
        // even with a limit of 0.
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives worker threads time to run between rounds instead of spinning.
        QTest::qSleep(2);
    }
    return true;
}

void WriteJpeg(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 230));
    QPainter painter(&image);
    // Integer division: a 40 x 30 image gets a 20 x 15 rectangle at (10, 7).
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(30, 90, 200));
    painter.end();
    if (!image.save(path, "JPEG", 90)) throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteSized(const QString& path, qint64 size, const QDateTime& modified) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    file.write(QByteArray(size, 'x'));
    file.flush();  // a later flush would set the time again
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime)) {
        throw std::runtime_error("cannot set the time of " + path.toStdString());
    }
    file.close();
}

void ClearStoredSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Common");
    store.clear();
    // Writes the removal out now rather than at some later sync.
    store.sync();
}

}  // namespace quorvel::test
