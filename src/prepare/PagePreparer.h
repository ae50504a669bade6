#pragma once
// Workers that prepare the pages of a one-PDF run ahead of the document that writes them.
//
// The run offers its files in list order. The workers look at them in that order, list the
// pages each has to prepare (the pages of TIFF, BMP and PNG files that are decoded and coded
// again, and a compact document's JPEG files, which are re-coded) or to check (the routes that copy their data as they are: the document copies those
// itself, file to file, and a worker checks the same data meanwhile — see CopyVerdict), and
// prepare or check those pages in list order, several at once. The document takes each
// page when it comes to it, in list order, and writes it. A page is prepared by the same code
// whether a worker or the document does it, so the PDF is the same bytes as a run without
// workers, whatever the workers' timing.
//
// A page prepared in two steps (read, then code) waits between them; a free worker starts a new
// page before it codes a waiting one, so the last pages of a list are coded side by side.
//
// Memory stays bounded: at most workers + 1 pages are being prepared or are waiting to be taken;
// the workers wait while that many are (back-pressure). Pages the document passes without
// taking them (after a stop, or when the list changed under the run) are dropped. Destroying the
// preparer lets the pages in progress end and joins the workers.
//
// When the run reads text (a PageReader is given), every page of every file is the workers' to
// read: a page whose image they prepare carries its words along, and a page whose image the
// document copies itself is prepared as its words alone (PreparedPage::ReadingOnly), which the
// document takes when it writes that page. Reading is by far the heaviest step of such a run, so
// it is what the workers spend their time on.
//
// It lives between the job and the sources: it schedules the sources' work (which pages of which
// file are decoded where), while the document sees it only as its PageSupplier.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf/CopyVerdict.h"
#include "pdf/PageSupplier.h"
#include "pdf/PreparedPage.h"

namespace quorvel {

class PageReader;

class PagePreparer final : public PageSupplier {
public:
    // `reader`, when given, reads the text of every page (it must outlive the preparer).
    PagePreparer(unsigned workers, const PageOptions& options, PageReader* reader = nullptr);
    ~PagePreparer() override;
    PagePreparer(const PagePreparer&) = delete;
    PagePreparer& operator=(const PagePreparer&) = delete;

    // The file at place `listIndex` of the run's list; called for 0, 1, 2, ... in turn.
    void Offer(std::size_t listIndex, const std::string& path);
    // Files offered so far.
    std::size_t Offered();

    // Page `page` of the file at `listIndex`, which must still be `path`: waits until it is
    // prepared and hands it over (the first call starts the workers, so a run that copies every
    // page never starts them). False when the workers do not have it (a route they leave to
    // the document, a page they did not count, a file that changed): the caller prepares it.
    // Every page before it is given up.
    bool Take(std::size_t listIndex, const std::string& path, int page, PreparedPage& prepared) override;
    // The check of the copied data of that page, once a worker has started it: waits while the
    // file is still to be counted or the check still to be started. Not valid() when the workers
    // do not check it (a route without a check, a file that changed, no worker).
    CheckAhead TakeCheck(std::size_t listIndex, const std::string& path, int page) override;

    // For tests: a check's verdict is given only once the document has asked for it, as when
    // the writer has copied the data before the worker is through with them.
    void HoldVerdictsUntilAsked() { holdVerdicts_ = true; }
    // Checks handed to the document before their verdict was given.
    std::size_t VerdictsAfterAsking();

private:
    using Key = std::pair<std::size_t, int>;  // (list place, page)
    struct File {
        std::size_t listIndex;
        std::string path;
    };
    struct Task {
        Key key;
        std::string path;
        bool check = false;  // the data are copied by the document; a worker checks them
    };
    struct Slot {
        enum class State { Running, Waiting, Done };
        std::string path;
        State state = State::Running;
        PreparedPage page;  // Waiting: its rest is still to run; Done: ready to be taken
        bool check = false;
        bool handedOver = false;  // a check the document has taken (the worker drops the slot)
        CheckAhead verdict;       // of a check: given when the check is through
    };
    class Workshop;

    void Work();
    // Files a page that a worker has run a step of: done, waiting for its rest, or dropped.
    void Settle(const Key& key, PreparedPage page);
    // Whether page `key` is still to come from the workers (counted and waiting, or in a file
    // that is still to be counted).
    bool Pending(const Key& key) const;
    void DropPassed();
    // Starts the workers when none run yet; false when the system gives no thread.
    bool StartWorkers();
    // Slots of pages being prepared or waiting (checks hold no page and are not counted).
    std::size_t PagesHeld() const;

    const PageOptions options_;
    PageReader* const reader_;
    const std::size_t workerCount_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<File> offered_;     // files not yet counted
    std::size_t offeredCount_ = 0;
    std::size_t countedThrough_ = 0;  // files before this place are counted
    bool counting_ = false;
    std::deque<Task> tasks_;       // counted pages not yet started, in list order
    std::map<Key, Slot> slots_;    // pages being prepared or waiting to be taken
    Key taken_{0, 0};              // the document has passed every page before this
    bool stopping_ = false;
    bool holdVerdicts_ = false;
    std::size_t verdictsAfterAsking_ = 0;
    std::vector<std::thread> workers_;  // started by the first Take
};

}  // namespace quorvel
