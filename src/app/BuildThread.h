#pragma once
// The worker of one Build PDF run. It runs the conversion job off the user-interface thread and
// reaches the dialog only through synchronous requests that the user-interface thread carries
// out (blocking queued calls): the number of list entries and entry i, read live as the job
// comes to them, the progress bar, the error box of a file that cannot be created, and enabling
// the run commands when the run is over. The user-interface thread never waits for the worker.
#include <QString>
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
    virtual int ListCount() = 0;
    virtual QString ListEntry(int index) = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Page `page` (from 0) of the `pages` of list entry `index` is about to be converted.
    virtual void PageProgress(int index, int page, int pages) = 0;
    // The text of that page is being read.
    virtual void ReadingText(int /*index*/, int /*page*/, int /*pages*/) {}
    virtual void ShowRunError(const QString& text, const QString& caption) = 0;
    virtual void EnableRunCommands(bool enable) = 0;
};

class BuildThread : public QThread {
    Q_OBJECT
public:
    // `context` lives on the user-interface thread and outlives the thread; `host` is called in
    // its thread.
    BuildThread(ConversionOptions options, QObject* context, BuildHost& host);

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
    class ListReader : public FileList {
    public:
        explicit ListReader(BuildThread& thread) : thread_(thread) {}
        std::size_t Count() override;
        std::string At(std::size_t i) override;

    private:
        BuildThread& thread_;
    };
    class ProgressRelay : public ProgressSink {
    public:
        explicit ProgressRelay(BuildThread& thread) : thread_(thread) {}
        void SetRange(std::int16_t min, std::int16_t max) override;
        void SetPosition(int position) override;
        void PageProgress(std::size_t fileIndex, int pageIndex, int pageCount) override;
        void ReadingText(std::size_t fileIndex, int pageIndex, int pageCount) override;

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
    template <class Result, class Function>
    Result OnUiThread(Function function);

    const ConversionOptions options_;
    QObject* const context_;
    BuildHost& host_;
    ListReader list_{*this};
    ProgressRelay progress_{*this};
    ErrorRelay reporter_{*this};
    ConversionJob job_;
    bool outputFailed_ = false;
};

}  // namespace quorvel::app
