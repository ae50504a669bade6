#include "sources/raster/TiffPassThrough.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <tiffio.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfOutputStream.h"
#include "pdf/PdfPage.h"
#include "platform/Trace.h"
#include "sources/JpegSource.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/Group4Check.h"
#include "sources/raster/JpegMarkers.h"
#include "sources/raster/RasterEncoders.h"
#include "sources/raster/TiffBlockReader.h"

namespace quorvel {

namespace {

// The file is read through a buffer of this size: the strips of a page usually follow one
// another, so their headers, their ends and their data come from few reads.
constexpr std::size_t kReadBuffer = 1 << 20;
// The start of a strip read to find its JPEG header at first, and the most read for it.
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::size_t kMaxHeader = kReadBuffer;

// The two colours of a bilevel palette page as the reader builds them (blue, green, red, 0):
// a colour map of 8-bit values is taken as it is, one of 16-bit values scaled down.
void BilevelPaletteEntries(TIFF* tif, std::uint8_t entries[8]) {
    std::fill(entries, entries + 8, 0);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
    bool wide = false;
    for (int i = 0; i < 2; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    auto component = [wide](std::uint16_t v) { return static_cast<std::uint8_t>(wide ? v * 255u / 65535u : v & 0xFF); };
    for (int i = 0; i < 2; ++i) {
        entries[4 * i] = component(blue[i]);
        entries[4 * i + 1] = component(green[i]);
        entries[4 * i + 2] = component(red[i]);
    }
}

std::string Big16(unsigned value) {
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

}  // namespace

bool TiffPassThrough::MayApply(CtImageTIF& reader, int page, bool group4Mode) {
    if (!reader.handle || !reader.SelectPage(page)) return false;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(reader.handle, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_JPEG || (group4Mode && compression == COMPRESSION_CCITTFAX4);
}

bool TiffPassThrough::HasGroup4Check(CtImageTIF& reader, int page, bool group4Mode) {
    if (!group4Mode || !reader.handle || !reader.SelectPage(page)) return false;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(reader.handle, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_CCITTFAX4;
}

TiffPassThrough::TiffPassThrough(CtImageTIF& reader, int page, bool group4Mode, const CheckAhead& ahead)
    : reader_(reader), ahead_(ahead) {
    TIFF* tif = reader.handle;
    if (!tif || !reader.SelectPage(page)) return;
    fd_ = TIFFFileno(tif);
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0 || info.st_size <= 0) return;
    fileSize_ = static_cast<std::uint64_t>(info.st_size);

    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, photometric = 0, orientation = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width_);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height_);
    // Sizes go into the image dictionary as signed numbers. The reader takes an Orientation
    // out of range as upright too.
    if (orientation == 0 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
    if (orientation != ORIENTATION_TOPLEFT || width_ == 0 || height_ == 0 || width_ > INT_MAX || height_ > INT_MAX) {
        return;
    }
    const bool group4 = compression == COMPRESSION_CCITTFAX4 && bits == 1 && samples == 1 && group4Mode;
    const bool jpeg = compression == COMPRESSION_JPEG && bits == 8;
    if (!group4 && !jpeg) return;
    // Data that cannot possibly fill the page it declares is left to the decoding route, which
    // refuses it with its reason.
    std::uint32_t rowsPerStrip = height_;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height_) rowsPerStrip = height_;
    const auto rowBytes = static_cast<std::uint64_t>(TIFFScanlineSize64(tif));
    if (rowBytes == 0 || !TiffBlockReader::CheckDataCanFill(tif, height_, rowsPerStrip, rowBytes).empty()) return;
    reader.PageResolution(xDpi_, yDpi_);

    if (!(group4 ? ExamineGroup4(photometric) : ExamineJpeg(photometric, samples))) pieces_.clear();
}

bool TiffPassThrough::ExamineGroup4(std::uint16_t photometric) {
    TIFF* tif = reader_.handle;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint32_t options = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &options);
    if (fillOrder != FILLORDER_MSB2LSB || (options & GROUP4OPT_UNCOMPRESSED) != 0) return false;

    // The mask paints the decoded bits the photometric interpretation calls dark, as the coder's
    // route decides it from the reader's palette.
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: blackIs1_ = false; break;
        case PHOTOMETRIC_MINISBLACK: blackIs1_ = true; break;
        case PHOTOMETRIC_PALETTE: {
            std::uint8_t entries[8];
            BilevelPaletteEntries(tif, entries);
            blackIs1_ = DarkEntryFirst(entries);
            break;
        }
        default: return false;
    }
    // A tile codes rows of its own width: it must be as wide as the page. Rows past the page's
    // height are never read, as /Rows ends the decoding.
    std::uint32_t codedWidth = 0, codedHeight = 0;
    Strile strile;
    if (!SingleStrile(codedWidth, codedHeight, strile) || codedWidth != width_ || codedHeight < height_) return false;
    spanEnd_ = strile.offset + strile.count;
    // libtiff forgives coded rows that PDF readers do not draw (a row past the page width, say):
    // such a strip is decoded and coded anew.
    std::uint64_t done = 0;
    const Group4ByteSource read = [this, &strile, &done](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, strile.count - done));
        if (n == 0) return 0;
        const std::uint8_t* bytes = Bytes(strile.offset + done, n);
        if (!bytes) return 0;
        std::memcpy(buffer, bytes, n);
        done += n;
        return n;
    };
    // A worker's verdict on this file stands for the check; any other is not trusted.
    const FileIdentity file = FileIdentity::Of(fd_);
    Group4Verdict verdict;
    if (ahead_.valid() && ahead_.get().file.size >= 0 && ahead_.get().file == file) {
        verdict.reason = ahead_.get().failure;
        verdict.copyable = verdict.reason.empty();
    } else {
        verdict = CheckGroup4Strip(read, width_, height_);
    }
    if (!verdict.copyable && verdict.reason.empty()) verdict.reason = "the strip fails the check";
    checked_ = CopyVerdict{file, verdict.copyable ? std::string() : verdict.reason};
    if (!verdict.copyable) {
        reader_.TraceSink().Write("Group 4 data coded anew: " + verdict.reason + "\n");
        return false;
    }
    pieces_.push_back(Piece{{}, strile.offset, strile.count});
    route_ = Route::kGroup4;
    return true;
}

bool TiffPassThrough::ExamineJpeg(std::uint16_t photometric, std::uint16_t samples) {
    TIFF* tif = reader_.handle;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    const bool colour = (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR) && samples == 3 &&
                        planar == PLANARCONFIG_CONTIG;
    if (!gray && !colour) return false;
    // Viewers convert three components from YCbCr unless told otherwise (or an Adobe marker
    // says so): the transform is stated either way.
    components_ = samples;
    if (colour) decodeParms_ = photometric == PHOTOMETRIC_YCBCR ? "/DecodeParms<</ColorTransform 1>>\r"
                                                                : "/DecodeParms<</ColorTransform 0>>\r";

    std::string tables;
    bool tablesRestart = false;
    std::uint32_t tablesSize = 0;
    void* tablesData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tablesData) && tablesData && tablesSize > 0 &&
        !WalkJpegTables(static_cast<const std::uint8_t*>(tablesData), tablesSize, tables, tablesRestart)) {
        return false;
    }

    // The pieces of coded data, and the rows each holds.
    std::vector<Strile> striles;
    std::uint32_t stripRows = height_;
    if (TIFFIsTiled(tif)) {
        std::uint32_t tileWidth = 0, tileLength = 0;
        Strile strile;
        if (!SingleStrile(tileWidth, tileLength, strile) || tileWidth != width_ || tileLength != height_) return false;
        striles.push_back(strile);
    } else {
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
        if (stripRows == 0 || stripRows > height_) stripRows = height_;
        const std::uint32_t count = (height_ - 1) / stripRows + 1;
        if (TIFFNumberOfStrips(tif) != count) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            int error = 0;
            Strile strile{TIFFGetStrileOffsetWithErr(tif, i, &error), 0};
            if (!error) strile.count = TIFFGetStrileByteCountWithErr(tif, i, &error);
            if (error || !InsideFile(strile)) return false;
            striles.push_back(strile);
        }
    }
    const std::size_t count = striles.size();
    const bool joined = count > 1;
    spanEnd_ = 0;
    for (const Strile& strile : striles) spanEnd_ = std::max(spanEnd_, strile.offset + strile.count);
    if (joined && tablesRestart) return false;

    std::string firstHeader;  // strip 0 from SOI to the scan data
    JpegStripHeader first;
    for (std::size_t i = 0; i < count; ++i) {
        const Strile& strile = striles[i];
        if (strile.count < 4) return false;
        // The header is read from the strip's start, a larger piece at a time while it runs on.
        JpegStripHeader header;
        JpegWalk walk = JpegWalk::kNeedMore;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(strile.count, kHeaderWindow));
        for (;;) {
            bytes = Bytes(strile.offset, size);
            if (!bytes) return false;
            walk = WalkStripHeader(bytes, size, header);
            if (walk != JpegWalk::kNeedMore || size == strile.count || size >= kMaxHeader) break;
            size = static_cast<std::size_t>(std::min<std::uint64_t>(strile.count, std::min(size * 8, kMaxHeader)));
        }
        if (walk != JpegWalk::kDone) return false;
        const std::uint32_t rows = joined && i + 1 == count ? height_ - stripRows * static_cast<std::uint32_t>(i)
                                                            : stripRows;
        if (header.precision != 8 || header.components != components_ || header.width != width_ ||
            header.height != rows) {
            return false;
        }
        if (!joined) break;

        // Joined strips: one interleaved baseline scan each, without restarts of their own, the
        // same segments as the first strip but for the frame's height, and an EOI at the end.
        if (header.frameType == 0xC2 || header.scanComponents != header.components || header.restartInterval ||
            strile.count - header.dataAt < 2) {
            return false;
        }
        std::string headerBytes(reinterpret_cast<const char*>(bytes), header.dataAt);
        headerBytes[header.frameHeightAt] = headerBytes[header.frameHeightAt + 1] = 0;
        if (i == 0) {
            first = header;
            firstHeader = std::move(headerBytes);
        } else if (headerBytes != firstHeader || header.frameHeightAt != first.frameHeightAt) {
            return false;
        }
        const std::uint8_t* tail = Bytes(strile.offset + strile.count - 2, 2);
        if (!tail || tail[0] != 0xFF || tail[1] != 0xD9) return false;
    }

    if (!joined) {
        // SOI, the shared tables, then the strip after its own SOI, to its last byte.
        pieces_.push_back(Piece{"\xFF\xD8" + tables, striles[0].offset + 2, striles[0].count - 2});
        route_ = Route::kJpeg;
        return true;
    }

    // Each strip's scan becomes one restart interval of the joined scan: its MCU rows must be
    // whole, and the interval must fit the DRI segment.
    const std::uint32_t mcuWidth = 8u * static_cast<std::uint32_t>(first.components > 1 ? first.maxH : 1);
    const std::uint32_t mcuHeight = 8u * static_cast<std::uint32_t>(first.components > 1 ? first.maxV : 1);
    if (stripRows % mcuHeight != 0 || height_ > 0xFFFF) return false;
    const std::uint64_t interval =
        std::uint64_t{(width_ + mcuWidth - 1) / mcuWidth} * (stripRows / mcuHeight);
    if (interval == 0 || interval > 0xFFFF) return false;

    std::string head = "\xFF\xD8" + tables;
    head += firstHeader.substr(2, first.scanAt - 2);
    head.replace(tables.size() + first.frameHeightAt, 2, Big16(height_));
    head += "\xFF\xDD" + Big16(4) + Big16(static_cast<unsigned>(interval));
    head += firstHeader.substr(first.scanAt);
    for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        std::string bytes = i == 0 ? std::move(head) : std::string{'\xFF', static_cast<char>(0xD0 + (i - 1) % 8)};
        // The scan data without the strip's EOI, except for the last strip's, which ends the JPEG.
        pieces_.push_back(Piece{std::move(bytes), striles[i].offset + first.dataAt,
                                striles[i].count - first.dataAt - (last ? 0 : 2)});
    }
    route_ = Route::kJpeg;
    return true;
}

bool TiffPassThrough::SingleStrile(std::uint32_t& coveredWidth, std::uint32_t& coveredHeight, Strile& strile) const {
    TIFF* tif = reader_.handle;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &coveredWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &coveredHeight);
        if (TIFFNumberOfTiles(tif) != 1) return false;
    } else {
        coveredWidth = width_;
        coveredHeight = height_;
        if (TIFFNumberOfStrips(tif) != 1) return false;
    }
    int error = 0;
    strile.offset = TIFFGetStrileOffsetWithErr(tif, 0, &error);
    if (!error) strile.count = TIFFGetStrileByteCountWithErr(tif, 0, &error);
    return !error && InsideFile(strile);
}

bool TiffPassThrough::InsideFile(const Strile& strile) const {
    return strile.count > 0 && strile.offset >= 8 && strile.offset <= fileSize_ && strile.count <= fileSize_ - strile.offset;
}

const std::uint8_t* TiffPassThrough::Bytes(std::uint64_t offset, std::size_t count) const {
    if (count > kReadBuffer || offset > fileSize_ || count > fileSize_ - offset) return nullptr;
    if (offset >= bufferOffset_ && offset - bufferOffset_ + count <= bufferBytes_) {
        return buffer_.get() + (offset - bufferOffset_);
    }
    // Refilled from `offset`, as far as the page's coded data reach (never less than asked).
    const std::uint64_t reach = spanEnd_ > offset ? spanEnd_ - offset : 0;
    const auto size = static_cast<std::size_t>(std::max<std::uint64_t>(count, std::min<std::uint64_t>(kReadBuffer, reach)));
    if (size > bufferCapacity_) {
        buffer_.reset(new std::uint8_t[size]);  // not cleared: only what is read is used
        bufferCapacity_ = size;
    }
    bufferOffset_ = offset;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd_, buffer_.get() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bufferBytes_ = done;
    return done >= count ? buffer_.get() : nullptr;
}

bool TiffPassThrough::CopyPieces(PdfOutputStream& out, std::uint64_t& copied) const {
    copied = 0;
    for (const Piece& piece : pieces_) {
        if (!piece.bytes.empty()) out.Write(piece.bytes);
        copied += piece.bytes.size();
        for (std::uint64_t done = 0; done < piece.count;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBuffer, piece.count - done));
            const std::uint8_t* bytes = Bytes(piece.offset + done, n);
            if (!bytes) return false;
            out.Write(bytes, n);
            done += n;
        }
        copied += piece.count;
    }
    return true;
}

PreparedPage TiffPassThrough::CopiedWhenWritten() const {
    if (route_ == Route::kNone) return PreparedPage::Failed("the page's coded data cannot be copied");
    const ImageExtent extent{width_, height_, static_cast<double>(xDpi_), static_cast<double>(yDpi_)};
    return PreparedPage::Ready([this, extent](PdfPage& page) {
        const std::int32_t length =
            route_ == Route::kGroup4
                ? BeginGroup4Mask(page, extent.widthPixels, extent.heightPixels, blackIs1_)
                : BeginJpegImage(page, extent.widthPixels, extent.heightPixels, JpegColourSpace(components_), decodeParms_);
        std::uint64_t copied = 0;
        if (!CopyPieces(page.document.Stream(), copied)) {
            return page.Fail("cannot be read: the page's coded data ends early");
        }
        if (route_ == Route::kGroup4) EndGroup4Mask(page.document, length, copied);
        else EndJpegImage(page.document, length, static_cast<std::int64_t>(copied));
        return page.WritePage(extent);
    });
}

}  // namespace quorvel
