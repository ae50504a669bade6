#pragma once
// What the document asks of whoever prepares its pages ahead (a one-PDF run with several
// threads): a page that is ready to be written, or "no" — the document then prepares the page
// itself, with the same code, so the PDF is the same bytes either way. The document knows nothing
// of how or where pages are prepared.
#include <cstddef>
#include <string>

#include "pdf/PreparedPage.h"

namespace quorvel {

class PageSupplier {
public:
    virtual ~PageSupplier() = default;

    // Page `page` of the file at place `listIndex` of the run's list, which must still be `path`:
    // waits until it is prepared and hands it over. False when the supplier does not have it: the
    // caller prepares it. Every page before it is given up.
    virtual bool Take(std::size_t listIndex, const std::string& path, int page, PreparedPage& prepared) = 0;
};

}  // namespace quorvel
