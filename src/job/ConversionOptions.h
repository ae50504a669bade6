#pragma once
// What a front end hands a run.
#include <string>

#include "pdf/PageLayout.h"
#include "pdf/PdfTypes.h"

namespace quorvel {

// Index of the dialog's radio group.
enum class OutputMode : int { OnePdf = 0, PdfPerImage = 1 };

struct ConversionOptions {
    OutputMode outputMode = OutputMode::OnePdf;
    std::string outputPath;    // the single PDF of OnePdf
    std::string outputFolder;  // the folder of PdfPerImage, taken as typed
    // PdfPerImage: an input whose PDF exists already is skipped and that file kept as it is
    // (RunSummary::outputsKept); otherwise it is replaced.
    bool keepExistingOutputs = false;
    bool useJbig2 = false;     // bilevel pages as JBIG2 instead of CCITT Group 4
    bool verifyJpeg = false;   // decode each JPEG in full before copying it (PdfDocument::verifyJpeg)
    bool ignoreOrientation = false;  // stored pixels as they are (PdfDocument::ignoreOrientation)
    bool pdfa = false;         // archival PDF/A-2 documents (PdfDocument::pdfa)
    CompactMode compact = CompactMode::Off;  // smaller files (PdfDocument::compact)
    BookmarkMode bookmarkMode = BookmarkMode::None;  // OnePdf only
    std::string title;
    std::string subject;
    std::string author;
    std::string creator;
    PageLayout pageLayout;  // the default: every page the image's own size
    // A text layer on every page: the words read by OCR in these languages ("eng", "eng+deu");
    // empty: none. Pages found lying on their side or upside down are shown upright when
    // turnPagesUpright is set. The text also goes to sidecarPath (OnePdf mode; "-" for
    // standard output) when it is not empty: UTF-8, pages separated by form feeds.
    std::string ocrLanguages;
    bool turnPagesUpright = false;
    std::string sidecarPath;
};

}  // namespace quorvel
