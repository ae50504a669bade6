#pragma once
// Where a run sends its progress: a range once, then positions. Both calls are synchronous; a
// front end that shows them on another thread must deliver them before returning.
#include <cstddef>
#include <cstdint>

namespace quorvel {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Minimum and maximum travel as 16-bit values, as a progress bar control takes them.
    virtual void SetRange(std::int16_t min, std::int16_t max) = 0;
    virtual void SetPosition(int position) = 0;
    // Told before each page is converted: the list index of its file, the page's index within the
    // file and the file's page count (1 for single-image files). Front ends that show pages use it.
    virtual void PageProgress(std::size_t /*fileIndex*/, int /*pageIndex*/, int /*pageCount*/) {}
    // Told after each file the run reached, whether or not it gave a page: its list index. With
    // several files converted at once, in the order they finish (never two calls at once).
    virtual void FileDone(std::size_t /*fileIndex*/) {}
};

class NullProgressSink : public ProgressSink {
public:
    void SetRange(std::int16_t, std::int16_t) override {}
    void SetPosition(int) override {}
};

}  // namespace quorvel
