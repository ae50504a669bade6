#pragma once
// Where a conversion tells how far it is. The calls come from the converting threads (with
// several jobs, from more than one, but never two at once), so an implementation that updates a
// window hands them over to its own thread. They should return quickly: the conversion waits.
#include <cstddef>

#include "quorvel/Export.h"

namespace quorvel {

class QUORVEL_API Progress {
public:
    virtual ~Progress();
    // Before each page: the input's place in the list, the page's index in it and its page count
    // (1 for single-image files).
    virtual void PageStarted(std::size_t input, int page, int pageCount);
    // After each input the run reached, whether or not it gave a page: `done` counts 1..total in
    // the order inputs finish (list order, unless several files are converted at once).
    virtual void InputDone(std::size_t done, std::size_t total, std::size_t input);
};

}  // namespace quorvel
