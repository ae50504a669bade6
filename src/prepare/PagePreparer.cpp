#include "prepare/PagePreparer.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <sys/stat.h>

#include "ocr/PageReader.h"
#include "pdf/ImageFileTypes.h"
#include "sources/CopiedDataChecks.h"
#include "sources/JpegSource.h"
#include "sources/FramePageCount.h"
#include "sources/heif/HeifFile.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/TiffPassThrough.h"
#include "sources/raster/TiffSource.h"

namespace quorvel {

// What one worker keeps between pages: the TIFF file it has open, so the pages of a multi-page
// file do not open it again.
class PagePreparer::Workshop {
public:
    Workshop(const PageOptions& options, PageReader* reader) : options_(options), reader_(reader) {}

    struct PageWork {
        int page;
        bool check;  // the page's data are copied by the document: only checked here
    };

    // The pages of the file the workers prepare (those that are decoded and coded again) or
    // check (those whose data the document copies as they are: JPEG files, PNG IDAT data).
    std::vector<PageWork> PagesToPrepare(const std::string& path) {
        // Only regular files are read: opening a pipe or a device could block the worker.
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
        const ImageFileFormat format = ImageFormatOf(path);
        if (reader_) return PagesToRead(path, format);
        // A compact document's JPEGs are re-coded here; otherwise the document copies them.
        if (format == ImageFileFormat::Jpeg) return {{0, !RecodesLosslessly(options_.compact)}};
        if (format == ImageFileFormat::Bmp) return {{0, false}};
        // A compact document's copied PNG data are re-coded here.
        if (format == ImageFileFormat::Png) {
            return {{0, !RecodesLosslessly(options_.compact) && PngIsCopied(path, *options_.trace)}};
        }
        if (format != ImageFileFormat::Tiff) return {};
        CtImageTIF* reader = OpenTiff(path);
        std::vector<PageWork> pages;
        for (int p = 0; reader && p < static_cast<int>(reader->pageCount); ++p) {
            // A page that looks copied but proves not to be is decoded by the document itself.
            // Group 4 strips are checked here (the document copies those that pass and decodes
            // the others); JPEG data are copied with no check beyond their headers.
            if (!TiffPassThrough::MayApply(*reader, p, CopiesGroup4(options_))) {
                pages.push_back({p, false});
            } else if (TiffPassThrough::HasGroup4Check(*reader, p, CopiesGroup4(options_))) {
                pages.push_back({p, true});
            }
        }
        return pages;
    }

    // The check of a copied page's data. A check that cannot run gives a verdict of no file, so
    // the document checks the data itself.
    CopyVerdict Check(const std::string& path, int page) {
        try {
            // The pages of a TIFF already open need not be told apart again.
            const ImageFileFormat format = tiff_ && tiffPath_ == path ? ImageFileFormat::Tiff : ImageFormatOf(path);
            if (format == ImageFileFormat::Jpeg) return CheckCopiedJpeg(path);
            if (format == ImageFileFormat::Png) return CheckCopiedPng(path, *options_.trace);
            if (format == ImageFileFormat::Tiff) {
                // The examination the document makes, which checks the page's Group 4 strip.
                CtImageTIF* reader = OpenTiff(path);
                if (reader) return TiffPassThrough(*reader, page, CopiesGroup4(options_)).CheckedGroup4();
            }
        } catch (const std::exception&) {
        }
        return CopyVerdict{};
    }

    // A page's later step, with the same care.
    static PreparedPage Run(const std::function<PreparedPage()>& rest) {
        try {
            return rest();
        } catch (const std::bad_alloc&) {
            return PreparedPage::Failed("not enough memory to convert the image");
        } catch (const std::exception& error) {
            return PreparedPage::Failed(std::string("the image could not be converted: ") + error.what());
        }
    }

    PreparedPage Prepare(const std::string& path, int page) {
        if (!reader_) return PrepareImage(path, page);
        // The words first: a page the document copies itself gets only them.
        try {
            auto reading = std::make_shared<const PageReading>(reader_->Read(path, page));
            PreparedPage prepared = DecodedHere(path, page) ? PrepareImage(path, page) : PreparedPage{};
            prepared.reading = std::move(reading);
            return prepared;
        } catch (const std::exception&) {
            // Nothing may escape a worker thread; the document prepares and reads the page itself.
            return PreparedPage::Failed("not enough memory to read the text");
        }
    }

private:
    // Every page of the file, when the run reads text.
    std::vector<PageWork> PagesToRead(const std::string& path, ImageFileFormat format) {
        std::size_t count = 1;
        if (format == ImageFileFormat::Tiff) {
            CtImageTIF* reader = OpenTiff(path);
            count = reader ? reader->pageCount : 0;
        } else if (format == ImageFileFormat::Gif || format == ImageFileFormat::Webp || format == ImageFileFormat::Pnm) {
            count = FramePageCount(path);
        } else if (format == ImageFileFormat::Heif) {
            HeifFile heif;
            count = heif.Open(path) ? heif.Images().size() : 0;
        } else if (format == ImageFileFormat::Unknown) {
            count = 0;
        }
        std::vector<PageWork> pages(count);
        for (std::size_t p = 0; p < count; ++p) pages[p] = {static_cast<int>(p), false};
        return pages;
    }

    // Whether the workers prepare the page's image (the rest the document writes itself).
    bool DecodedHere(const std::string& path, int page) {
        const ImageFileFormat format = ImageFormatOf(path);
        if (format == ImageFileFormat::Bmp) return true;
        if (format == ImageFileFormat::Jpeg) return RecodesLosslessly(options_.compact);
        if (format == ImageFileFormat::Png) return RecodesLosslessly(options_.compact) || !PngIsCopied(path, *options_.trace);
        if (format != ImageFileFormat::Tiff) return false;
        CtImageTIF* reader = OpenTiff(path);
        return reader && !TiffPassThrough::MayApply(*reader, page, CopiesGroup4(options_));
    }

    PreparedPage PrepareImage(const std::string& path, int page) {
        try {
            // The pages of a TIFF already open need not be told apart again.
            const ImageFileFormat format = tiff_ && tiffPath_ == path ? ImageFileFormat::Tiff : ImageFormatOf(path);
            if (format == ImageFileFormat::Png) return PreparePng(path, options_);
            if (format == ImageFileFormat::Bmp) return PrepareBmp(path, options_);
            if (format == ImageFileFormat::Jpeg) return PrepareJpeg(path, options_);
            CtImageTIF* reader = OpenTiff(path);
            if (!reader) return PreparedPage::Failed(tiffError_);
            return PrepareTiffPage(*reader, page, options_);
        } catch (const std::bad_alloc&) {
            return PreparedPage::Failed("not enough memory to convert the image");
        } catch (const std::exception& error) {
            // Nothing may escape a worker thread: the run would end on the spot.
            return PreparedPage::Failed(std::string("the image could not be converted: ") + error.what());
        }
    }

    CtImageTIF* OpenTiff(const std::string& path) {
        if (tiff_ && tiffPath_ == path) return tiff_.get();
        tiff_ = std::make_unique<CtImageTIF>(*options_.trace);
        tiffPath_ = path;
        if (tiff_->Open(path)) return tiff_.get();
        tiffError_ = tiff_->LastError();
        tiff_.reset();
        return nullptr;
    }

    const PageOptions& options_;
    PageReader* const reader_;
    std::unique_ptr<CtImageTIF> tiff_;
    std::string tiffPath_;
    std::string tiffError_;
};

PagePreparer::PagePreparer(unsigned workers, const PageOptions& options, PageReader* reader)
    : options_(options), reader_(reader), workerCount_(workers == 0 ? 1 : workers), capacity_(workerCount_ + 1) {}

PagePreparer::~PagePreparer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void PagePreparer::Offer(std::size_t listIndex, const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        offered_.push_back(File{listIndex, path});
        offeredCount_ = listIndex + 1;
    }
    changed_.notify_all();
}

std::size_t PagePreparer::Offered() {
    std::lock_guard lock(mutex_);
    return offeredCount_;
}

void PagePreparer::Work() {
    Workshop workshop(options_, reader_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto waiting = std::find_if(slots_.begin(), slots_.end(),
                                          [](const auto& slot) { return slot.second.state == Slot::State::Waiting; });
        // The page the document waits for is coded before anything new is started.
        const bool wanted = waiting != slots_.end() && waiting->first == taken_;
        const bool room = !wanted && PagesHeld() < capacity_;
        // A new page is started (and the next file counted for it) before a waiting page is
        // coded: the last pages of a list are then read early and coded side by side, instead
        // of one worker coding the last page alone.
        const bool mayCount = tasks_.empty() && !offered_.empty() && !counting_;
        if (!tasks_.empty() && tasks_.front().check && !wanted) {
            // A check holds no page: it needs no room.
            const Task task = std::move(tasks_.front());
            tasks_.pop_front();
            Slot& slot = slots_[task.key];
            slot.path = task.path;
            slot.check = true;
            std::promise<CopyVerdict> promise;
            slot.verdict = promise.get_future().share();
            changed_.notify_all();  // the document may wait for the check to start
            lock.unlock();
            CopyVerdict verdict = workshop.Check(task.path, task.key.second);
            lock.lock();
            if (holdVerdicts_) {
                changed_.wait(lock, [&] {
                    const auto held = slots_.find(task.key);
                    return stopping_ || task.key < taken_ || held == slots_.end() || held->second.handedOver;
                });
            }
            promise.set_value(std::move(verdict));
            const auto done = slots_.find(task.key);
            // Handed over already, or passed: nobody asks for it any more.
            if (done != slots_.end() && (done->second.handedOver || task.key < taken_)) {
                slots_.erase(done);
            } else if (done != slots_.end()) {
                done->second.state = Slot::State::Done;
            }
            changed_.notify_all();
        } else if (room && !tasks_.empty() && !tasks_.front().check) {
            const Task task = std::move(tasks_.front());
            tasks_.pop_front();
            slots_[task.key].path = task.path;
            lock.unlock();
            PreparedPage page = workshop.Prepare(task.path, task.key.second);
            lock.lock();
            Settle(task.key, std::move(page));
        } else if (mayCount && (room || waiting == slots_.end())) {
            // The next file is counted by one worker at a time, so pages queue in list order.
            const File file = std::move(offered_.front());
            offered_.pop_front();
            counting_ = true;
            lock.unlock();
            const std::vector<Workshop::PageWork> pages = workshop.PagesToPrepare(file.path);
            lock.lock();
            counting_ = false;
            countedThrough_ = file.listIndex + 1;
            for (const Workshop::PageWork& work : pages) {
                const Key key{file.listIndex, work.page};
                if (!(key < taken_)) tasks_.push_back(Task{key, file.path, work.check});
            }
            changed_.notify_all();
        } else if (waiting != slots_.end()) {
            const Key key = waiting->first;
            waiting->second.state = Slot::State::Running;
            std::function<PreparedPage()> rest = std::move(waiting->second.page.rest);
            std::shared_ptr<const PageReading> words = waiting->second.page.reading;  // read with its first step
            lock.unlock();
            PreparedPage page = Workshop::Run(rest);
            if (!page.reading) page.reading = std::move(words);
            lock.lock();
            Settle(key, std::move(page));
        } else {
            changed_.wait(lock);
        }
    }
}

void PagePreparer::Settle(const Key& key, PreparedPage page) {
    const auto slot = slots_.find(key);
    if (key < taken_) {
        slots_.erase(slot);  // passed while it was being prepared
    } else {
        slot->second.state = page.rest ? Slot::State::Waiting : Slot::State::Done;
        slot->second.page = std::move(page);
    }
    changed_.notify_all();
}

bool PagePreparer::Pending(const Key& key) const {
    if (!tasks_.empty() && tasks_.front().key == key) return true;
    return key.first >= countedThrough_ && key.first < offeredCount_;
}

void PagePreparer::DropPassed() {
    while (!tasks_.empty() && tasks_.front().key < taken_) tasks_.pop_front();
    for (auto it = slots_.begin(); it != slots_.end() && it->first < taken_;) {
        it = it->second.state != Slot::State::Running ? slots_.erase(it) : std::next(it);
    }
}

std::size_t PagePreparer::PagesHeld() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot.second.check; }));
}

bool PagePreparer::StartWorkers() {
    // The workers start when the document first asks for a page or a check.
    if (workers_.empty()) {
        try {
            for (std::size_t i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The system gives no more threads: fewer workers, or none, and the document
            // prepares its pages and checks its copies itself.
        }
    }
    return !workers_.empty();
}

bool PagePreparer::Take(std::size_t listIndex, const std::string& path, int page, PreparedPage& prepared) {
    const Key key{listIndex, page};
    std::unique_lock lock(mutex_);
    if (taken_ < key) taken_ = key;
    DropPassed();
    changed_.notify_all();
    if (!StartWorkers()) return false;
    for (;;) {
        // A page whose data are copied is the document's (its check stays for TakeCheck).
        if (!tasks_.empty() && tasks_.front().key == key && tasks_.front().check) return false;
        const auto slot = slots_.find(key);
        if (slot != slots_.end()) {
            if (slot->second.check) return false;
            if (slot->second.state == Slot::State::Done) {
                const bool same = slot->second.path == path;
                if (same) prepared = std::move(slot->second.page);
                slots_.erase(slot);
                changed_.notify_all();
                return same;
            }
        } else if (!Pending(key)) {
            return false;
        }
        changed_.wait(lock);
    }
}

CheckAhead PagePreparer::TakeCheck(std::size_t listIndex, const std::string& path, int page) {
    const Key key{listIndex, page};
    std::unique_lock lock(mutex_);
    if (taken_ < key) taken_ = key;
    DropPassed();
    changed_.notify_all();
    if (!StartWorkers()) return {};
    for (;;) {
        const auto slot = slots_.find(key);
        if (slot != slots_.end()) {
            if (!slot->second.check || slot->second.path != path) return {};
            CheckAhead verdict = slot->second.verdict;
            if (verdict.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ++verdictsAfterAsking_;
            if (slot->second.state == Slot::State::Done) {
                slots_.erase(slot);
            } else {
                slot->second.handedOver = true;
            }
            changed_.notify_all();
            return verdict;
        }
        if (!Pending(key)) return {};
        changed_.wait(lock);
    }
}

std::size_t PagePreparer::VerdictsAfterAsking() {
    std::lock_guard lock(mutex_);
    return verdictsAfterAsking_;
}

}  // namespace quorvel
