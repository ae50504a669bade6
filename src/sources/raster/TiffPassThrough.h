#pragma once
// TIFF pages whose coded data a PDF filter reads as it is: copied into the PDF instead of being
// decoded and coded again.
//
//  * Group 4 bilevel pages in Group 4 mode — one strip (or one tile as wide as the page), bits
//    most significant first, no uncompressed mode, Orientation 1 — become the same image mask
//    the coder writes, with the strip's bytes as its stream.
//  * JPEG pages (gray, RGB or YCbCr, 8 bits, Orientation 1) of one strip or tile covering the
//    page, or of strips of whole MCU rows that share their tables and frame, become a DCT image
//    whose stream is one JPEG: the file's JPEGTables merged in, several strips joined with
//    restart markers.
//
// Only the tags and the structure around the coded data are checked (strips inside the file,
// JPEG markers up to the scan); nothing is decoded, so damage inside the coded data reaches the
// viewer. Every other page takes CtImageTIF's decoding and PdfPage::AddTiffPage's routes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/CopyVerdict.h"
#include "pdf/PreparedPage.h"

namespace quorvel {

class CtImageTIF;
class PdfOutputStream;
class PdfPage;

class TiffPassThrough {
public:
    // Examines page `page` of the reader's open file, which becomes the file's current directory
    // (the raster is left as it is). `group4Mode`: bilevel pages are stored as Group 4. `ahead`:
    // the check of the page's Group 4 strip, when a worker runs it (CheckedGroup4 there); its
    // verdict is taken instead of checking the strip here when it is on this very file.
    TiffPassThrough(CtImageTIF& reader, int page, bool group4Mode, const CheckAhead& ahead = {});

    bool Applies() const { return route_ != Route::kNone; }
    // A quick look at page `page` (its compression only): false when the page is certainly not
    // copied. What this lets through may still be decoded when examined in full.
    static bool MayApply(CtImageTIF& reader, int page, bool group4Mode);
    // A quick look as well: whether page `page` is Group 4 data that are copied once their strip
    // passes the check (in Group 4 mode), the check a worker may run ahead.
    static bool HasGroup4Check(CtImageTIF& reader, int page, bool group4Mode);
    // The verdict of the strip's check, on the file that was examined: the strip fails with the
    // check's reason. A verdict of no file (size -1) when the examination did not come to it.
    const CopyVerdict& CheckedGroup4() const { return checked_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::int32_t XDpi() const { return xDpi_; }
    std::int32_t YDpi() const { return yDpi_; }

    // The page for the document to write at once: its write step writes the image XObject with
    // the coded data copied from the file straight into the PDF, its length object and the page
    // (nothing is held in memory; a file that ends first fails the page then, and the document
    // takes back what it wrote). It reads through this object, so it must be written while this
    // object lives.
    PreparedPage CopiedWhenWritten() const;

private:
    enum class Route { kNone, kGroup4, kJpeg };
    // A piece of the stream: `bytes` as they are, then `count` bytes of the file from `offset`.
    struct Piece {
        std::string bytes;
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
    };
    struct Strile {
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
    };

    bool ExamineGroup4(std::uint16_t photometric);
    bool ExamineJpeg(std::uint16_t photometric, std::uint16_t samples);
    // The page's one strip or tile of coded data that covers `coveredWidth` x `coveredHeight` or
    // more (see the callers); false when the page has more, or its bytes lie outside the file.
    bool SingleStrile(std::uint32_t& coveredWidth, std::uint32_t& coveredHeight, Strile& strile) const;
    bool InsideFile(const Strile& strile) const;
    // `count` bytes of the file from `offset`, through the read buffer: valid until the next
    // call; null when the file ends first (or `count` exceeds the buffer).
    const std::uint8_t* Bytes(std::uint64_t offset, std::size_t count) const;
    bool CopyPieces(PdfOutputStream& out, std::uint64_t& copied) const;

    CtImageTIF& reader_;
    Route route_ = Route::kNone;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint64_t spanEnd_ = 0;  // the end of the page's last strip in the file
    mutable std::unique_ptr<std::uint8_t[]> buffer_;  // bufferBytes_ file bytes from bufferOffset_
    mutable std::size_t bufferCapacity_ = 0;
    mutable std::size_t bufferBytes_ = 0;
    mutable std::uint64_t bufferOffset_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::int32_t xDpi_ = 0;  // the resolution the file states, 0 where it gives none
    std::int32_t yDpi_ = 0;
    bool blackIs1_ = false;   // Group 4: the mask paints decoded 1 bits
    int components_ = 0;      // JPEG: colour components
    std::string decodeParms_;  // JPEG: the colour transform, for three components
    std::vector<Piece> pieces_;
    CheckAhead ahead_;
    CopyVerdict checked_;
};

}  // namespace quorvel
