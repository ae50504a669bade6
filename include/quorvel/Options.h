#pragma once
// What a conversion makes of its inputs: the document information, the page layout, how bilevel
// pages are coded, and how many processors it uses. A default Options gives what `quorvel-cli`
// gives without options: every page the image's own size, the picture upright as its file says,
// bilevel pages as CCITT Group 4, no bookmarks, every processor.
//
// The text setters read the words the command line takes ("A4", "210x297mm", "10mm",
// "10mm,5mm,10mm,5mm", "fill"), through the same code. Check() says, before anything is written,
// whether the options can make a page at all; Converter checks them again and refuses a run with
// unusable options.
//
// Options is a plain value. A member added in a later release comes with a new SONAME, so a program
// always runs with the layout it was compiled with.
#include <string>

#include "quorvel/Export.h"

namespace quorvel {

struct QUORVEL_API Options {
    enum class Bookmarks { None, PageNumber, FileName };
    enum class Bilevel { Group4, Jbig2 };
    enum class Compact {
        Off,       // every image copied or coded as always
        Lossless,  // images re-coded into fewer bytes; every page shows exactly the same pixels
        Mrc,       // colour scans split into layers (mixed raster content)
    };
    enum class Orientation {
        AsGiven,    // the page size as given
        Portrait,   // the longer side upright
        Landscape,  // the longer side across
        Auto,       // as each image: a landscape picture on a landscape page
    };
    enum class Fit {
        Into,    // as large as fits whole, aspect kept
        Fill,    // covers the area inside the margins, aspect kept; what sticks out is cut off
        Exact,   // stretched to the area
        Shrink,  // like Into, but never larger than the image's own size
    };
    struct Margins {  // points
        double top = 0;
        double right = 0;
        double bottom = 0;
        double left = 0;
    };

    // Document information (UTF-8); empty: not written.
    std::string title;
    std::string subject;
    std::string author;
    std::string creator;

    // Bookmarks of one PDF: "Page 1", "Page 2", ... or each input's file name up to its first ".".
    // Converter::ConvertEach refuses any but None.
    Bookmarks bookmarks = Bookmarks::None;
    // Bilevel pages that are coded anew: CCITT Group 4 or (lossless) JBIG2.
    Bilevel bilevel = Bilevel::Group4;
    // Decode every JPEG in full before copying it, and refuse one whose data are corrupt.
    bool verify = false;
    // Show each picture upright as its file says (EXIF in JPEG, eXIf in PNG, HEIF transforms);
    // false: the stored pixels as they are.
    bool autoOrient = true;
    // Archival PDF/A-2 documents (level B; U with a text layer): XMP metadata, an sRGB output
    // intent, a file identifier.
    bool pdfa = false;
    // Smaller files: Lossless re-codes images into fewer bytes wherever that gains something,
    // and never changes a pixel; Off keeps every byte as it always was.
    Compact compact = Compact::Off;

    // A searchable text layer on every page, read by OCR in these Tesseract languages ("eng",
    // "eng+deu"); empty: no OCR. turnPagesUpright shows pages found lying on their side or upside
    // down upright. sidecarPath, when not empty, also gets the text (UTF-8, pages separated by form
    // feeds); Converter::ConvertEach refuses it. Both need OCR.
    std::string ocrLanguages;
    bool turnPagesUpright = false;
    std::string sidecarPath;

    // Page size in points; both 0: each page is the image's own size (margins then go around it).
    double pageWidth = 0;
    double pageHeight = 0;
    Orientation orientation = Orientation::AsGiven;  // only with a page size
    Fit fit = Fit::Into;                             // only with a page size
    Margins margins;
    // Resolution for images whose file gives none (0: one point per pixel); with forceDpi, for
    // every image.
    double dpi = 0;
    bool forceDpi = false;

    // Replace files that exist already at the outputs: Convert's file, ConvertEach's PDFs, the
    // sidecar text file. False (the default): a run that would replace any is refused before it
    // writes anything (Report::Error::OutputExists).
    bool overwrite = false;

    // Processors to use (0: all of them). One PDF has this many pages prepared at once;
    // ConvertEach converts this many files at once. The files written are the same for every value.
    unsigned jobs = 0;

    // "A3", "A4", "A5", "Letter", "Legal" (any letter case), or "WxH" with a unit: "210x297mm",
    // "8.5x11in", "595x842pt". False, with what was expected in `error`, for anything else.
    bool SetPageSize(const std::string& text, std::string* error = nullptr);
    // One length for every side or four, "top,right,bottom,left": "10mm", "0.5in,1cm,0.5in,1cm".
    bool SetMargins(const std::string& text, std::string* error = nullptr);
    // "into", "fill", "exact" or "shrink".
    bool SetFit(const std::string& text, std::string* error = nullptr);
    // A length with its unit (mm, cm, in, pt; a plain 0 needs none), in points.
    static bool ReadLength(const std::string& text, double& points, std::string* error = nullptr);

    // False, with a sentence naming the wrong value, when these options cannot make a page: a page
    // side outside 1 pt .. 14400 pt, a margin that is negative or leaves no room, a resolution that
    // is not a positive number, forceDpi without dpi, more than 256 jobs, turnPagesUpright or a
    // sidecarPath without OCR, an OCR language that is not a language name or is not installed
    // ("OCR language 'deu' is not installed (Debian package tesseract-ocr-deu)").
    bool Check(std::string* error = nullptr) const;
};

}  // namespace quorvel
