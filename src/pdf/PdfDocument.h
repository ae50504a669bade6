#pragma once
// One output PDF while it is being written, front to back in one pass.
//
// The constructor creates the file (a fresh temporary beside the target, renamed over it only by
// a successful Finish, so an existing file survives every failure) and writes the header. A
// target that is a symbolic link is written through: the temporary goes beside the file the link
// finally names and replaces that file, and the link stays. A target that exists and is not a
// regular file (a device, a FIFO, a socket, a folder) is refused. The path kStandardOutput ("-")
// sends the finished document to standard output instead (through a nameless temporary, so
// nothing is sent for a document that is discarded). The
// job sets the information strings and the bookmark mode, adds input files with AddImageFile,
// then calls Finish, which writes the Info dictionary, the page tree with Catalog and outlines,
// the cross-reference table and the trailer. A document that is destroyed unfinished leaves
// nothing behind.
//
// Every page is written between a mark and either its completion or a roll-back to the mark,
// so a source that fails half-way leaves no bytes and no object numbers: the table is always
// exactly the objects 1..N.
//
// A document holds no process-wide state; several may be written at once on different threads.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/GlyphlessFont.h"
#include "pdf/PageLayout.h"
#include "pdf/PageText.h"
#include "pdf/PdfOutputStream.h"
#include "pdf/PdfTypes.h"
#include "pdf/CopyVerdict.h"
#include "pdf/PreparedPage.h"

namespace quorvel {

class Jbig2SymbolDictionary;
class PageSupplier;
class PdfPage;
class Reporter;
class Trace;

class PdfDocument {
public:
    // The output path that means standard output.
    static constexpr const char* kStandardOutput = "-";

    PdfDocument(const std::string& path, bool ccittForBilevel, Reporter& reporter, Trace& trace);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool IsOpen() const { return opened_; }

    // Document information, set before the first file is added. UTF-8.
    std::string title;
    std::string subject;
    std::string author;
    std::string creator;
    BookmarkMode bookmarkMode = BookmarkMode::None;
    // Page size and the image's place on it; the default keeps each image's own size.
    PageLayout pageLayout;
    // Told before each page of the file being added: the page's index and the file's page count.
    std::function<void(int pageIndex, int pageCount)> onPage;
    // When it becomes true, a multi-page file ends after the page being written.
    const std::atomic<bool>* stopFlag = nullptr;
    // JPEGs are decoded in full before they are copied, and refused if libjpeg finds their data
    // corrupt (the marker walk that every copy gets does not look at the pixels). Slower.
    bool verifyJpeg = false;
    // Pages show the stored pixels as they are, whatever orientation the file gives them (EXIF
    // in JPEG, eXIf in PNG, a HEIF image's rotation, mirroring and crop); by default the page
    // shows the picture upright.
    bool ignoreOrientation = false;

    // An archival PDF/A-2 document: XMP metadata equal to the Info dictionary, the sRGB output
    // intent, CMYK images in ICC-based colour spaces, a file identifier, and object texts laid out
    // as PDF/A asks. Level B, or U when a page carries a text layer (NoteTextLayer). Set before
    // the first file is added; without it every byte is what it always was.
    bool pdfa = false;
    // Images re-coded into fewer bytes where that gains something (Lossless), every page showing
    // exactly the pixels it shows without; Off keeps every byte as it always was. Set before the
    // first file is added.
    CompactMode compact = CompactMode::Off;
    // Reads the words of a page for its text layer (the run's OCR step): the file, its place in
    // the run's list and the page's index in the file. Empty: pages get no text layer. A page
    // whose words come turned (PageText::turn) is shown turned so.
    std::function<PageReading(const std::string& path, std::size_t listIndex, int pageIndex)> readText;
    // Whether a page has a text layer (the glyph-less font is then written by Finish).
    // The text of the pages written so far, UTF-8, pages separated by form feeds (with readText).
    const std::string& RecognisedText() const { return recognisedText_; }

    // Workers that prepare pages ahead (a one-PDF run with several threads); null: every page is
    // prepared right before it is written. The document is the same either way.
    PageSupplier* preparer = nullptr;

    // Adds every page of one input file; the route is chosen by the file's format (ImageFormatOf).
    // True when the file gave at least one page, or (multi-page files) when it could be opened.
    // `listIndex` is the file's place in the run's list, under which the preparer has it.
    bool AddImageFile(const std::string& path, std::size_t listIndex = 0);

    // The check of the copied data of page `page` of the file being added, when the preparer runs
    // it (see CopyVerdict); not valid() when the data are to be checked as they are copied.
    CheckAhead CheckedAhead(const std::string& path, int page);

    // The settings pages are prepared with.
    PageOptions Options() const { return PageOptions{ccittForBilevel_, ignoreOrientation, &trace_, pdfa, compact}; }

    // Writes everything after the pages and puts the file in place. False (with the message
    // "Cannot write file " + path) when the file could not be written completely.
    bool Finish();
    // Abandons the document: the temporary file is removed and an existing target is untouched.
    void Discard();

    // --- Used by pages and image sources ---
    std::int32_t NextObjectNumber() { return ++objectCounter_; }
    void RecordOffset(std::int32_t objectNumber);
    PdfOutputStream& Stream() { return *stream_; }
    Trace& GetTrace() { return trace_; }
    bool CcittForBilevel() const { return ccittForBilevel_; }
    bool PdfA() const { return pdfa; }
    CompactMode Compact() const { return compact; }
    // A page carries text (an OCR layer): an archival document then states level U, which asks
    // that every character maps to Unicode. Kept when the page is rolled back (it only raises
    // the level's demands).
    void NoteTextLayer() { textLayer_ = true; }
    bool HasTextLayer() const { return textLayer_ || textFontObject_ != 0; }
    // The number of the object holding the package's CMYK profile (archival documents), taken on
    // first use; the profile is written once, when the document is finished.
    std::int32_t DefaultCmykProfile();
    // The symbol dictionary shared by the JBIG2 pages of the document (compact documents), filled
    // in page order, and the number of the object holding it (JBIG2Globals), taken on first use;
    // the object is written when the document is finished.
    Jbig2SymbolDictionary& SymbolDictionary();
    std::int32_t Jbig2GlobalsObject();
    // Writes object `number` as an ICC profile stream of `components` components.
    void WriteIccProfile(std::int32_t number, const std::vector<std::uint8_t>& profile, int components);
    // Pages added so far; also the index of the page being written (its /Im name).
    std::int32_t ImageCount() const { return imageCount_; }
    std::int32_t ObjectCounter() const { return objectCounter_; }
    const std::string& Path() const { return path_; }
    // The Pages node that the page being written hangs from (Part of the page tree).
    std::int32_t PageParent();
    void AddBookmark(const std::string& path, std::int32_t pageObjectNumber);

    // The words of the page being written, read once per page (nothing without readText).
    const PageReading& PageTextReading();
    // The words of the next page to be written, read ahead (by a page worker): that page then
    // takes them instead of calling readText.
    void PresetPageReading(PageReading reading) {
        pageReading_ = std::move(reading);
        presetReading_ = true;
    }
    // The text layer's font and its object number (taken when a page first uses it).
    GlyphlessFont& TextFont() { return textFont_; }
    std::int32_t TextFontObject();

    bool StopRequested() const { return stopFlag != nullptr && stopFlag->load(); }
    void AnnouncePage(int pageIndex, int pageCount) {
        pageIndex_ = pageIndex;
        if (onPage) onPage(pageIndex, pageCount);
        WriteFileTrace();
    }

    // Records why the current page or file gives no page; returns false for `return Fail(...)`.
    bool Fail(std::string reason);
    // The end of a file of several pages: with a page kept, each skipped (index, reason) is
    // reported as a skipped page; with none, the first reason becomes the file's reason.
    void ReportSkippedPages(const std::string& path, bool anyPage,
                            const std::vector<std::pair<int, std::string>>& skipped);
    const std::string& FailureReason() const { return failureReason_; }

    // Runs `source` on a fresh page. On success the page, its bookmark and the image count are
    // added; on failure everything the source wrote is rolled back. Returns the source's result.
    template <class Source>
    bool TryAddPage(const std::string& path, Source&& source);

    // Where the file stands, to go back to if a page fails.
    struct Mark {
        std::int64_t offset;
        std::int32_t objectCounter;
        std::size_t xrefCount;
        std::size_t leafCount;
    };
    Mark TakeMark() const;
    void RollBack(const Mark& mark);

    const std::vector<XrefEntry>& XrefEntries() const { return xrefEntries_; }
    const std::vector<BookmarkEntry>& Bookmarks() const { return bookmarks_; }
    std::size_t PageCount() const { return pages_.size(); }
    const PdfPage& PageAt(std::size_t i) const { return *pages_[i]; }

    // "D:YYYYMMDDHHMMSS" + sign + "HH'MM'" for a local time that is `utcOffsetSeconds` east of UTC.
    static std::string FormatCreationDate(const std::tm& local, long utcOffsetSeconds);
    // Title of bookmark k: "Page k+1", or the file's base name up to its first "." — followed by
    // " (2)", " (3)", ... for the second, third, ... page of one file.
    static std::string BookmarkTitle(BookmarkMode mode, std::size_t k, const std::string& path, int pageInFile = 0);
    // A PDF literal string body: "(", ")" and "\" escaped; text that is not plain ASCII becomes
    // UTF-16BE with a byte-order mark (bytes outside printable ASCII as octal escapes).
    static std::string PdfTextString(const std::string& utf8);

private:
    void AddPage(std::unique_ptr<PdfPage> page, const std::string& path);
    // After a page is written: its text joins the recognised text, and a page whose text could
    // not be read is reported.
    void PageTextWritten(const std::string& path);
    // Page `page` of the file being added as the preparer has it ready; false when it has not.
    bool TakePrepared(const std::string& path, int page, PreparedPage& prepared);
    // Writes a prepared page (its failure, if any, is the page's) and hands it to the file.
    bool AddPrepared(const std::string& path, PreparedPage& prepared);
    bool AddJpegFile(const std::string& path);
    bool AddTiffFile(const std::string& path);  // the TIFF source
    bool AddHeifFile(const std::string& path);  // the HEIF source: every top-level image a page
    bool RaiseHeaderVersion();
    bool AddPnmFile(const std::string& path);   // every image of a PBM, PGM or PPM file
    bool AddGifFile(const std::string& path);   // every frame of a GIF
    bool AddWebpFile(const std::string& path);  // a WebP picture, or every frame of an animation
    void WriteHeader();
    void WriteInfo();
    // Archival documents: the Info values made XML-safe, the catalog's /Metadata and
    // /OutputIntents entries, and the objects they name.
    void PrepareArchivalInfo();
    void WriteArchivalCatalogEntries();
    void WriteArchivalObjects();
    std::vector<std::int32_t> WriteLeafPagesNodes(std::vector<std::int64_t>& counts);
    void WritePagesLevel(const std::vector<std::int32_t>& children,
                         const std::vector<std::int64_t>& childCounts,
                         const std::vector<std::int32_t>& nodes);
    void WriteCatalog(std::int32_t root);
    void WriteXref();
    void WriteTrailer();
    bool Commit();
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool ccittForBilevel_;
    bool textLayer_ = false;
    std::int32_t cmykProfile_ = 0;     // 0 until a page asks for it
    std::unique_ptr<Jbig2SymbolDictionary> symbols_;  // made when a page first asks for it
    std::int32_t jbig2Globals_ = 0;    // 0 until a page refers to it
    void WriteJbig2Globals();
    std::int32_t metadataObject_ = 0;  // archival documents: the XMP stream
    std::int32_t srgbProfile_ = 0;     // archival documents: the output intent's profile
    std::tm created_{};                // the creation date, local time
    long createdOffset_ = 0;           // its offset east of UTC, in seconds
    std::string createdText_;          // the creation date as the Info dictionary states it
    std::string producer_;
    std::int32_t catalogObject_ = 0;
    std::int32_t infoObject_ = 0;
    std::int64_t xrefOffset_ = 0;
    std::int32_t imageCount_ = 0;
    std::vector<std::int32_t> leafPagesNodes_;
    std::vector<BookmarkEntry> bookmarks_;
    std::size_t fileFirstBookmark_ = 0;  // bookmarks before the file being added
    std::size_t listIndex_ = 0;          // the list place of the file being added
    // A trace about the whole file (how its format was decided), written once its first page is
    // announced, so that a front end names the file it belongs to.
    std::string fileTrace_;
    void WriteFileTrace();
    std::int32_t objectCounter_ = 0;
    std::unique_ptr<PdfOutputStream> stream_;
    std::FILE* file_ = nullptr;
    std::vector<XrefEntry> xrefEntries_;
    std::vector<std::unique_ptr<PdfPage>> pages_;
    bool opened_ = false;

    std::string path_;
    std::string target_;     // path_ with its symbolic links followed
    std::string tempPath_;
    int tempSlot_ = -1;      // the temporary's entry among the files a signal removes
    bool toStandardOutput_ = false;
    Reporter& reporter_;
    Trace& trace_;
    std::string failureReason_;

    // The text layer.
    int pageIndex_ = 0;           // of the page being written, in its file
    std::string pagePath_;        // the file of the page being written
    bool pageRead_ = false;       // pageReading_ holds the page's words
    bool presetReading_ = false;  // pageReading_ holds the next page's words
    PageReading pageReading_;
    GlyphlessFont textFont_;
    std::int32_t textFontObject_ = 0;
    std::string recognisedText_;
    std::size_t pagesWithText_ = 0;  // pages counted into recognisedText_
};

}  // namespace quorvel

#include "pdf/PdfPage.h"

namespace quorvel {

template <class Source>
bool PdfDocument::TryAddPage(const std::string& path, Source&& source) {
    const Mark mark = TakeMark();
    failureReason_.clear();
    pagePath_ = path;
    pageRead_ = presetReading_;
    presetReading_ = false;
    auto page = std::make_unique<PdfPage>(*this);
    if (!source(*page)) {
        RollBack(mark);
        if (failureReason_.empty()) failureReason_ = "the image could not be converted";
        return false;
    }
    AddPage(std::move(page), path);
    PageTextWritten(path);
    return true;
}

}  // namespace quorvel
