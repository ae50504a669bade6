/*
 * Decodes a page into one reused buffer, a block of rows at a time, hiding whether the file stores
 * strips or tiles. CheckDataCanFill keeps no state and is called on its own, ahead of Begin. Begin
 * fixes the block's geometry and allocates the buffers; each Next then overwrites the block, and
 * Row gives pointers into it. Such a pointer is therefore good only until the following Next or
 * Begin. The page must stay the file's current directory throughout, as Next asks libtiff for
 * strips and tiles of whatever directory is current.
 */
#include "sources/raster/TiffBlockReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <tiffio.h>

namespace quorvel {

namespace {

// Our strip and tile buffers stay below this.
constexpr std::uint64_t kMaxBlockBuffer = std::uint64_t{1} << 30;

// The most one byte of compressed data can give once decoded, by compression, with margin.
// CCITT codes are bounded by rows instead (see below). Codecs not listed (ZSTD, LZMA, WebP, ...)
// get a generous bound: still, a file of a kilobyte never claims more than 64 MB.
std::uint64_t MaxExpansion(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;      // two bytes give at most 128
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1100;    // deflate's limit is about 1032 to 1
        case COMPRESSION_LZW: return 2048;        // a full code table gives about 1400 to 1
        case COMPRESSION_JPEG: return 4096;       // at least a bit or two per 8 x 8 block
        default: return std::uint64_t{1} << 16;
    }
}

// In Group 4 a row equal to the one above can take a single bit whatever its width, so a ratio of
// bytes would refuse valid blank pages.
bool IsCcitt(std::uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

}  // namespace

// Stops at the first strip or tile that falls short and returns its reason; an empty string means
// that none did.
std::string TiffBlockReader::CheckDataCanFill(tiff* tif, std::uint32_t height, std::uint32_t rowsPerStrip,
                                              std::uint64_t planeRowBytes) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Old-style JPEG pages may keep their data outside the strips (JPEGInterchangeFormat).
    if (compression == COMPRESSION_OJPEG) return "";
    const std::uint64_t fileSize = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    const bool tiled = TIFFIsTiled(tif);
    std::uint32_t tileLength = 0;
    if (tiled) TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const std::uint64_t tileSize = tiled ? static_cast<std::uint64_t>(TIFFTileSize64(tif)) : 0;
    const std::uint32_t strips = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // Separate planes store their strips one plane after another, so the strip index is reduced to
    // its place within a plane. For 1000 rows in strips of 300 that is (1000 + 299) / 300 = 4
    // strips a plane; a rowsPerStrip of 0 gives 1, which keeps the remainder below from dividing
    // by zero.
    const std::uint32_t stripsPerPlane = rowsPerStrip ? (height + rowsPerStrip - 1) / rowsPerStrip : 1;
    for (std::uint32_t s = 0; s < strips; ++s) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, s, &error);
        if (error) return "the page's data cannot be located";
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif, s, &error);
        if (error) return "the page's data cannot be located";
        // Written as a subtraction so that a huge offset plus count cannot wrap. In a file of
        // 10000 bytes, a strip at 9000 claiming 5000 has 1000.
        const std::uint64_t available = offset < fileSize ? std::min(count, fileSize - offset) : 0;
        // Rows this strip or tile decodes to, and their bytes.
        std::uint64_t rows = tiled ? tileLength : rowsPerStrip;
        if (!tiled) {
            const std::uint32_t inPlane = s % stripsPerPlane;
            // The last strip of a plane may be short: with 1000 rows in strips of 300, strips 3
            // and 7 are both fourth in their plane and hold 1000 - 900 = 100 rows.
            rows = std::min<std::uint64_t>(rowsPerStrip, height - std::min<std::uint64_t>(height, std::uint64_t{inPlane} * rowsPerStrip));
        }
        // Tiles at the page's edges are padded to full size in the file, so a tile counts whole.
        const std::uint64_t decoded = tiled ? tileSize : rows * planeRowBytes;
        bool fits;
        if (IsCcitt(compression)) {
            fits = rows <= available * 8 + 8;  // every coded row takes at least one bit
        } else {
            // The division is rounded up without adding to `decoded` first, which could overflow.
            // A Deflate strip of 1200000 bytes needs 1200000 / 1100 = 1090, and 1 more for the
            // remainder: 1091 bytes.
            fits = available >= decoded / MaxExpansion(compression) + (decoded % MaxExpansion(compression) ? 1 : 0) ||
                   decoded == 0;
        }
        if (!fits) {
            return "the page's compressed data (" + std::to_string(available) + " bytes in " +
                   (tiled ? "tile " : "strip ") + std::to_string(s + 1) +
                   ") is far too short for the size it declares";
        }
    }
    return "";
}

// Sets every field anew, so one reader can serve several pages in turn. After a false return Next
// must not be called, as the buffers may be missing.
bool TiffBlockReader::Begin(tiff* tif, std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip,
                            std::uint16_t planes, std::uint64_t planeRowBytes, std::string& error) {
    tif_ = tif;
    width_ = width;
    height_ = height;
    planes_ = planes;
    rowBytes_ = planeRowBytes;
    nextRow_ = 0;
    tiled_ = TIFFIsTiled(tif);
    std::uint64_t tileSize = 0;
    blockRows_ = rowsPerStrip;
    tileColumns_ = 0;
    tileRowSize_ = 0;
    if (tiled_) {
        std::uint32_t tileLength = 0;
        tileWidth_ = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        tileRowSize_ = static_cast<std::uint64_t>(TIFFTileRowSize64(tif));
        tileSize = static_cast<std::uint64_t>(TIFFTileSize64(tif));
        // Next copies rows out of the decoded tile at steps of tileRowSize_, so the tile must hold
        // tileLength of them.
        if (tileWidth_ == 0 || tileLength == 0 || tileRowSize_ == 0 || tileSize < tileRowSize_ * tileLength) {
            error = "the page's tiles have an impossible size";
            return false;
        }
        // Rounded up to take in a partly used last column: 1000 pixels in tiles of 256 give 1255 /
        // 256 = 4.
        tileColumns_ = (width + std::uint64_t{tileWidth_} - 1) / tileWidth_;
        blockRows_ = tileLength;
    }
    // A tile longer than the page needs only the page's rows in the block; tile_ still takes the
    // whole tile.
    blockRows_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockRows_, height));
    // For strips the tile product is 0 and the pitch is the row size.
    const std::uint64_t pitch = std::max(rowBytes_, tileColumns_ * tileRowSize_);
    if (pitch > kMaxBlockBuffer || std::uint64_t{blockRows_} * pitch * planes > kMaxBlockBuffer ||
        tileSize > kMaxBlockBuffer) {
        error = "the page's strips or tiles are too large to decode (over 1 GiB)";
        return false;
    }
    pitch_ = static_cast<std::size_t>(pitch);
    // The trailing () clears the memory, so bytes no decoder has filled read as zeros. Failed
    // allocations give null and are reported below instead of thrown.
    buffer_.reset(new (std::nothrow) std::uint8_t[std::size_t{blockRows_} * pitch_ * planes]());
    tile_.reset();
    tileBytes_ = static_cast<std::size_t>(tileSize);
    if (tiled_) tile_.reset(new (std::nothrow) std::uint8_t[tileBytes_]());
    if (!buffer_ || (tiled_ && !tile_)) {
        error = "the page's strips or tiles are too large to decode (over 1 GiB)";
        return false;
    }
    return true;
}

// `count` and nextRow_ change only once all planes are decoded, so a failure leaves count at 0.
bool TiffBlockReader::Next(std::uint32_t& first, std::uint32_t& count, std::string& error) {
    first = nextRow_;
    count = 0;
    if (nextRow_ >= height_) return false;
    // The last block may be short: 1000 rows in blocks of 300 end with first 900 and count 100.
    const std::uint32_t nrow = std::min(blockRows_, height_ - nextRow_);
    for (std::uint16_t plane = 0; plane < planes_; ++plane) {
        // Planes lie blockRows_ apart even when the block is short, because Row computes its
        // address that way.
        std::uint8_t* block = buffer_.get() + static_cast<std::size_t>(plane) * blockRows_ * pitch_;
        if (tiled_) {
            for (std::uint64_t c = 0; c < tileColumns_; ++c) {
                const auto col = static_cast<std::uint32_t>(c * tileWidth_);
                if (TIFFReadTile(tif_, tile_.get(), col, nextRow_, 0, plane) < 0) {
                    error = "a tile of the page cannot be decoded";
                    return false;
                }
                const std::uint64_t byteColumn = c * tileRowSize_;
                // The last column's padding is cut off. With 1000 one-byte pixels in tiles of 256,
                // column 3 starts at byte 768 and gives min(256, 232) = 232 bytes.
                if (byteColumn >= rowBytes_) continue;
                const auto n = static_cast<std::size_t>(std::min(tileRowSize_, rowBytes_ - byteColumn));
                for (std::uint32_t r = 0; r < nrow; ++r) {
                    std::memcpy(block + r * pitch_ + byteColumn, tile_.get() + r * tileRowSize_, n);
                }
            }
        } else {
            const tstrile_t index = TIFFComputeStrip(tif_, nextRow_, plane);
            // Rows are pitch_ apart in the buffer; for strips pitch_ is the row size itself.
            if (TIFFReadEncodedStrip(tif_, index, block, static_cast<tmsize_t>(nrow * rowBytes_)) < 0) {
                error = "a strip of the page cannot be decoded";
                return false;
            }
        }
    }
    count = nrow;
    nextRow_ += nrow;
    return true;
}

}  // namespace quorvel
