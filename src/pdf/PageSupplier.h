#pragma once
// What the document asks of whoever prepares its pages ahead (a one-PDF run with several
// threads): a page that is ready to be written, or the check of a copied page's data, or "no" —
// the document then prepares the page or checks the data itself, with the same code, so the PDF
// is the same bytes either way. The document knows nothing
// of how or where pages are prepared.
#include <cstddef>
#include <string>

#include "pdf/CopyVerdict.h"
#include "pdf/PreparedPage.h"

namespace quorvel {

class PageSupplier {
public:
    virtual ~PageSupplier() = default;

    // Page `page` of the file at place `listIndex` of the run's list, which must still be `path`:
    // waits until it is prepared and hands it over. False when the supplier does not have it: the
    // caller prepares it. Every page before it is given up.
    virtual bool Take(std::size_t listIndex, const std::string& path, int page, PreparedPage& prepared) = 0;

    // The check of the copied data of page `page` of that file, when the supplier runs it: waits
    // until it has started (not until it has ended) and hands over its verdict to come. Not
    // valid() when the supplier does not run it: the caller checks the data itself. Every page
    // before it is given up.
    virtual CheckAhead TakeCheck(std::size_t listIndex, const std::string& path, int page) = 0;
};

}  // namespace quorvel
