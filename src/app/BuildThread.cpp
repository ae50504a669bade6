/*
 * Runs one conversion job on a worker thread and passes its progress and errors to the dialog. The
 * job calls the two relays, whose calls go through OnUiThread and hold the calling thread until
 * the user-interface thread has handled them. When the job ends, run gives the commands back, and
 * Report turns the job's summary into Qt types.
 */
#include "app/BuildThread.h"

#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/Trace.h"

namespace quorvel::app {

namespace {

// Keeps the order and count of `files`, so the file index the job reports is also the index in
// Files().
std::vector<std::string> EncodedNames(const QStringList& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const QString& file : files) names.push_back(QFile::encodeName(file).toStdString());
    return names;
}

}  // namespace

// Members are initialized in the order the class declares them: files_ is filled before list_ is
// made from it, and the relays exist before job_ takes the reporter.
BuildThread::BuildThread(QStringList files, ConversionOptions options, QObject* context, BuildHost& host)
    : files_(std::move(files)),
      options_(std::move(options)),
      context_(context),
      host_(host),
      list_(EncodedNames(files_)),
      job_(reporter_, SilentTrace()) {
    // One PDF: every processor prepares pages while this thread writes them in list order (the
    // same PDF as one thread makes). A PDF per image stays one file after another, so the list
    // follows the run row by row.
    if (options_.outputMode == OutputMode::OnePdf) job_.SetParallelism(std::max(1u, std::thread::hardware_concurrency()));
}

// The caller sleeps until `function` has run in the thread of context_. That thread must not wait
// for this worker meanwhile, or neither would go on.
template <class Function>
void BuildThread::OnUiThread(Function function) {
    QMetaObject::invokeMethod(context_, std::move(function), Qt::BlockingQueuedConnection);
}

void BuildThread::run() {
    try {
        // Run returns false when the output failed; after an exception the flag keeps its initial
        // false.
        outputFailed_ = !job_.Run(options_, list_, progress_);
    } catch (...) {
        // The run is over however it ended; the commands come back below.
    }
    // Outside the try block, so it is reached after an exception too. The thread is still running
    // while the host handles this call.
    OnUiThread([this] { host_.EnableRunCommands(true); });
}

void BuildThread::ProgressRelay::SetRange(std::int16_t min, std::int16_t max) {
    // The bar takes both ends as 16-bit unsigned numbers.
    const int low = static_cast<std::uint16_t>(min);
    // Going through the unsigned type keeps large values: a max of -25536 becomes 40000 instead of
    // a negative end.
    const int high = static_cast<std::uint16_t>(max);
    thread_.OnUiThread([this, low, high] { thread_.host_.SetProgressRange(low, high); });
}

void BuildThread::ProgressRelay::SetPosition(int position) {
    thread_.OnUiThread([this, position] { thread_.host_.SetProgressPosition(position); });
}

void BuildThread::ProgressRelay::PageProgress(std::size_t fileIndex, int pageIndex, int pageCount) {
    const int index = static_cast<int>(fileIndex);
    thread_.OnUiThread([this, index, pageIndex, pageCount] { thread_.host_.PageProgress(index, pageIndex, pageCount); });
}

void BuildThread::ProgressRelay::ReadingText(std::size_t fileIndex, int pageIndex, int pageCount) {
    const int index = static_cast<int>(fileIndex);
    thread_.OnUiThread([this, index, pageIndex, pageCount] { thread_.host_.ReadingText(index, pageIndex, pageCount); });
}

// Reads the job's summary without a lock, so it is for use after the thread has finished. Paths
// are decoded with decodeName, the reverse of the encoding in EncodedNames, while reasons are read
// as UTF-8.
RunReport BuildThread::Report() const {
    const RunSummary& summary = job_.Summary();
    RunReport report;
    report.onePdf = options_.outputMode == OutputMode::OnePdf;
    report.outputFolder = QFile::decodeName(QByteArray::fromStdString(options_.outputFolder));
    for (const std::string& path : summary.outputsWritten) {
        report.outputsWritten << QFile::decodeName(QByteArray::fromStdString(path));
    }
    for (const std::string& path : summary.outputsKept) {
        report.outputsKept << QFile::decodeName(QByteArray::fromStdString(path));
    }
    report.pagesWritten = static_cast<int>(summary.pagesWritten);
    report.inputsVisited = static_cast<int>(summary.inputsVisited);
    report.filesWithoutPage = static_cast<int>(summary.filesWithoutPage);
    for (const RunSummary::Problem& problem : summary.problems) {
        report.problems.append({QFile::decodeName(QByteArray::fromStdString(problem.path)), problem.pageIndex,
                                QString::fromStdString(problem.reason)});
    }
    report.stopped = summary.stopped;
    report.archival = options_.pdfa;
    // Taken from the options of the run, not from whether text was found.
    report.searchable = !options_.ocrLanguages.empty();
    report.ocrLanguages = QString::fromStdString(options_.ocrLanguages);
    return report;
}

// The worker stays blocked until the host's ShowRunError returns, so the run goes no further on
// this thread before then.
void BuildThread::ErrorRelay::ShowError(const std::string& text, const std::string& caption) {
    const QString message = QString::fromUtf8(text);
    const QString title = QString::fromUtf8(caption);
    thread_.OnUiThread([this, message, title] { thread_.host_.ShowRunError(message, title); });
}

}  // namespace quorvel::app
