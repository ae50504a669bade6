#pragma once
// The worker of one Build PDF run. It runs the conversion job off the user-interface thread over
// the files and options taken when Build PDF was pressed (a snapshot: nothing the user does to the
// list or the options afterwards changes what this run writes), and reaches the dialog only
// through synchronous requests that the user-interface thread carries out (blocking queued calls):
// the progress bar, the error box of a file that cannot be created, and enabling the run commands
// when the run is over. The user-interface thread never waits for the worker.
#include <QString>
#include <QStringList>
#include <QThread>

#include "app/RunReport.h"
#include "job/ConversionJob.h"
#include "job/ConversionOptions.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"

namespace quorvel::app {

// What the worker asks of the dialog; every call arrives on the user-interface thread.
class BuildHost {
public:
    virtual ~BuildHost() = default;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Page `page` (from 0) of the `pages` of entry `index` of the run's files is about to be
    // converted.
    virtual void PageProgress(int index, int page, int pages) = 0;
    virtual void ShowRunError(const QString& text, const QString& caption) = 0;
    virtual void EnableRunCommands(bool enable) = 0;
};

class BuildThread : public QThread {
    Q_OBJECT
public:
    // Converts `files` (in their order) as `options` say. `context` lives on the user-interface
    // thread and outlives the thread; `host` is called in its thread.
    BuildThread(QStringList files, ConversionOptions options, QObject* context, BuildHost& host);

    const QStringList& Files() const { return files_; }

    // Any thread: the run ends after the page being converted; a single PDF is finished with
    // the pages so far.
    void RequestStop() { job_.RequestStop(); }

    // Once the thread has finished: what the run did, and whether it ended because its one PDF
    // could not be created or written (the error box has said so then).
    RunReport Report() const;
    bool OutputFailed() const { return outputFailed_; }

protected:
    void run() override;

private:
    class ProgressRelay : public ProgressSink {
    public:
        explicit ProgressRelay(BuildThread& thread) : thread_(thread) {}
        void SetRange(std::int16_t min, std::int16_t max) override;
        void SetPosition(int position) override;
        void PageProgress(std::size_t fileIndex, int pageIndex, int pageCount) override;

    private:
        BuildThread& thread_;
    };
    class ErrorRelay : public Reporter {
    public:
        explicit ErrorRelay(BuildThread& thread) : thread_(thread) {}
        void ShowError(const std::string& text, const std::string& caption) override;
        // Inputs that give no page are told in the summary at the end (from the job's summary).
        void FileWithoutPage(const std::string&, const std::string&) override {}
        void PageSkipped(const std::string&, int, const std::string&) override {}

    private:
        BuildThread& thread_;
    };

    template <class Function>
    void OnUiThread(Function function);

    const QStringList files_;
    const ConversionOptions options_;
    QObject* const context_;
    BuildHost& host_;
    VectorFileList list_;
    ProgressRelay progress_{*this};
    ErrorRelay reporter_{*this};
    ConversionJob job_;
    bool outputFailed_ = false;
};

}  // namespace quorvel::app
