#pragma once
// A page whose heavy part — reading and decoding the image, coding its streams into memory — is
// done apart from the document, possibly on another thread while earlier pages are still being
// written. What is left for the document is short: writing takes the object numbers in list
// order and writes the objects' texts around the coded bytes (the routes' own object writers),
// then the page. A page prepared ahead on a worker therefore gives the same bytes as one prepared
// right before it is written.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pdf/PageText.h"
#include "pdf/PdfTypes.h"

namespace quorvel {

class PdfPage;
class Trace;

// What preparing a page needs of the run: the document's settings, not the document.
struct PageOptions {
    bool ccittForBilevel = true;     // bilevel images as Group 4 (else JBIG2)
    bool ignoreOrientation = false;  // stored pixels as they are
    Trace* trace = nullptr;          // the coders' and libraries' messages; must not be null
    bool pdfa = false;               // an archival document (PdfDocument::pdfa)
    CompactMode compact = CompactMode::Off;  // smaller files (PdfDocument::compact)
};

// Whether bilevel TIFF pages stored as Group 4 are copied as they are: in Group 4 mode, unless
// the document is compact (its bilevel pages are then coded by symbol where that is smaller).
inline bool CopiesGroup4(const PageOptions& options) {
    return options.ccittForBilevel && !RecodesLosslessly(options.compact);
}

struct PreparedPage {
    // Why the image gives no page; empty when it can be written.
    std::string failure;
    // Writes the image objects and the page. It may still refuse (through PdfPage::Fail), as a
    // page layout with no room for the image does; the document then rolls it back.
    std::function<bool(PdfPage&)> write;
    // The rest of the preparation, when it comes in two steps (reading the image, then coding
    // it): a worker may run it later, after reading the next image, so that the last images of a
    // list are coded side by side instead of one after the other.
    std::function<PreparedPage()> rest;
    // The page's words, when its text was read ahead with it (the run's OCR step). A page that
    // carries only its words (ReadingOnly) is one whose image the document writes itself.
    std::shared_ptr<const PageReading> reading;

    bool ReadingOnly() const { return !write && !rest && failure.empty() && reading; }

    static PreparedPage Failed(std::string reason) { return PreparedPage{std::move(reason), nullptr, nullptr, nullptr}; }
    static PreparedPage Ready(std::function<bool(PdfPage&)> write) { return PreparedPage{{}, std::move(write), nullptr, nullptr}; }
    static PreparedPage Later(std::function<PreparedPage()> rest) { return PreparedPage{{}, nullptr, std::move(rest), nullptr}; }

    // Runs what is left of the preparation.
    void Complete() {
        while (rest) {
            std::function<PreparedPage()> next = std::move(rest);
            std::shared_ptr<const PageReading> words = std::move(reading);
            *this = next();
            if (!reading) reading = std::move(words);
        }
    }
};

// The routes whose pages are prepared apart from the document. Each returns the page ready to be
// written, or the reason it gives none.
// (TIFF pages are prepared by PrepareTiffPage, declared beside the TIFF source.)
// A BMP file, read whole and coded.
PreparedPage PrepareBmp(const std::string& path, const PageOptions& options);
// A PNG file: decoded and coded on the routes that decode it; a PNG whose IDAT data are copied
// is read and written as the page is written, the copy being no heavier than writing it.
PreparedPage PreparePng(const std::string& path, const PageOptions& options);
// Whether the PNG's IDAT data are copied as they are (its header is read to know).
bool PngIsCopied(const std::string& path, Trace& trace);

}  // namespace quorvel
