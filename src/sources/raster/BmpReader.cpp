#include "sources/raster/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

// biCompression values.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;  // OS/2 2.x: Huffman 1D
constexpr std::uint32_t kJpeg = 4;       // OS/2 2.x: RLE24
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

bool Fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

// Bytes [offset, offset + count) of the file; false when they are not all there.
bool ReadAt(std::FILE* file, std::uint64_t fileSize, std::uint64_t offset, void* bytes, std::size_t count) {
    if (offset > fileSize || count > fileSize - offset) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(bytes, 1, count, file) == count;
}

// What the headers say, after the checks that need nothing but the headers.
struct Layout {
    std::uint32_t headerSize = 0;
    bool os2 = false;  // OS/2 1.x or 2.x header: compression codes 3 and 4 mean other things
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue (16 and 32 bits)
    std::uint32_t alphaMask = 0;
    std::uint64_t paletteOffset = 0;  // also where the data after the header ends
    int paletteEntrySize = 4;
    std::uint64_t pixelOffset = 0;
};

bool ReadHeaders(std::FILE* file, std::uint64_t fileSize, Layout& layout, std::string& reason) {
    std::uint8_t head[kFileHeaderSize + 124] = {};
    if (!ReadAt(file, fileSize, 0, head, 18)) return Fail(reason, "not a BMP file (too short)");
    if (head[0] == 'B' && head[1] == 'A') return Fail(reason, "OS/2 bitmap arrays are not supported");
    if (head[0] != 'B' || head[1] != 'M') return Fail(reason, "not a BMP file");
    layout.pixelOffset = U32(head + 10);
    layout.headerSize = U32(head + 14);
    const std::uint32_t size = layout.headerSize;
    switch (size) {
        case 12: case 16: case 64: layout.os2 = true; break;
        case 40: case 52: case 56: case 108: case 124: break;
        default: return Fail(reason, Format("unknown BMP header size %lu", static_cast<unsigned long>(size)));
    }
    if (!ReadAt(file, fileSize, kFileHeaderSize, head + kFileHeaderSize, size)) {
        return Fail(reason, "the file ends inside its header");
    }
    const std::uint8_t* h = head + kFileHeaderSize;
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    if (size == 12) {
        width = U16(h + 4);
        height = U16(h + 6);
        planes = U16(h + 8);
        layout.bits = U16(h + 10);
        layout.paletteEntrySize = 3;
    } else {
        width = S32(h + 4);
        height = S32(h + 8);
        planes = U16(h + 12);
        layout.bits = U16(h + 14);
        if (size >= 40) {
            layout.compression = U32(h + 16);
            layout.colorsUsed = U32(h + 32);
        }
    }
    layout.paletteOffset = kFileHeaderSize + size;

    if (planes != 1) return Fail(reason, Format("a BMP with %u planes is not valid", planes));
    if (width <= 0) return Fail(reason, Format("a BMP %lld pixels wide is not valid", static_cast<long long>(width)));
    if (height == 0) return Fail(reason, "a BMP 0 pixels high is not valid");
    layout.topDown = height < 0;
    if (height < 0) height = -height;
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);  // at most 2^31

    const std::uint32_t c = layout.compression;
    if (layout.os2 && c > kRle4) {
        if (c == 3) return Fail(reason, "Huffman-coded OS/2 BMP images are not supported");
        if (c == 4) return Fail(reason, "RLE24-coded OS/2 BMP images are not supported");
        return Fail(reason, Format("OS/2 BMP compression type %lu is not supported", static_cast<unsigned long>(c)));
    }
    if (c == kJpeg) return Fail(reason, "BMP files holding a JPEG image are not supported");
    if (c == kPng) return Fail(reason, "BMP files holding a PNG image are not supported");
    if (c != kRgb && c != kRle8 && c != kRle4 && c != kBitFields && c != kAlphaBitFields) {
        return Fail(reason, Format("BMP compression type %lu is not supported", static_cast<unsigned long>(c)));
    }
    const int bits = layout.bits;
    if (bits == 2 || bits == 64) return Fail(reason, Format("%d-bit BMP images are not supported", bits));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Fail(reason, Format("a BMP with %d bits per pixel is not valid", bits));
    }
    if ((c == kRle8 && bits != 8) || (c == kRle4 && bits != 4) ||
        ((c == kBitFields || c == kAlphaBitFields) && bits != 16 && bits != 32)) {
        return Fail(reason, Format("%d-bit BMP images cannot use compression type %lu", bits,
                                   static_cast<unsigned long>(c)));
    }
    if ((c == kRle8 || c == kRle4) && layout.topDown) {
        return Fail(reason, "RLE-coded BMP images cannot be stored top-down");
    }

    // Bit masks: inside headers of 52 bytes and more, else in the 12 (16 with alpha) bytes that
    // follow a 40-byte header, where they push the palette back.
    if (c == kBitFields || c == kAlphaBitFields) {
        std::uint8_t m[16] = {};
        const std::size_t count = c == kAlphaBitFields ? 16 : 12;
        if (size >= 52) {
            std::memcpy(m, h + 40, size >= 56 ? 16 : 12);
        } else {
            if (!ReadAt(file, fileSize, layout.paletteOffset, m, count)) {
                return Fail(reason, "the file ends inside its bit masks");
            }
            layout.paletteOffset += count;
        }
        layout.masks = {U32(m), U32(m + 4), U32(m + 8)};
        if (c == kAlphaBitFields || size >= 56) layout.alphaMask = U32(m + 12);
    } else if (bits == 16) {
        layout.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (bits == 32) {
        layout.masks = {0xFF0000, 0xFF00, 0xFF};
    }
    if (bits == 16 || bits == 32) {
        static const char* const kNames[] = {"red", "green", "blue"};
        std::uint32_t used = 0;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t mask = layout.masks[i];
            if (mask == 0) return Fail(reason, Format("the BMP bit masks leave no bits for %s", kNames[i]));
            const std::uint32_t shifted = mask >> std::countr_zero(mask);
            if ((shifted & (shifted + 1)) != 0 || (bits == 16 && mask > 0xFFFF) || (used & mask) != 0) {
                return Fail(reason, "the BMP bit masks are not valid");
            }
            used |= mask;
        }
    }

    if (layout.pixelOffset < layout.paletteOffset || layout.pixelOffset > fileSize) {
        return Fail(reason, Format("the BMP pixel data offset %llu is not valid",
                                   static_cast<unsigned long long>(layout.pixelOffset)));
    }
    return true;
}

bool ReadPalette(std::FILE* file, std::uint64_t fileSize, const Layout& layout, BmpImage& image,
                 std::string& reason) {
    const std::uint64_t full = std::uint64_t{1} << layout.bits;
    const std::uint64_t entry = static_cast<std::uint64_t>(layout.paletteEntrySize);
    const std::uint64_t room = (layout.pixelOffset - layout.paletteOffset) / entry;
    const std::uint64_t declared = layout.colorsUsed != 0 ? layout.colorsUsed : full;
    // More colours than the depth can index is harmless when they are really there (the extra
    // ones are never used); a count that cannot even fit before the pixels is a broken header.
    if (declared > full && declared > room) {
        return Fail(reason, Format("a palette of %llu colours is not valid for %d-bit pixels",
                                   static_cast<unsigned long long>(declared), layout.bits));
    }
    const std::uint64_t count = std::min({declared, full, room});
    if (count == 0) return Fail(reason, Format("the %d-bit BMP has no palette", layout.bits));
    std::uint8_t bytes[256 * 4];
    if (!ReadAt(file, fileSize, layout.paletteOffset, bytes, static_cast<std::size_t>(count * entry))) {
        return Fail(reason, "the file ends inside its palette");
    }
    image.palette.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        const std::uint8_t* p = bytes + i * entry;
        image.palette[i] = BmpColor{p[2], p[1], p[0]};
    }
    return true;
}

// One colour field of a 16- or 32-bit pixel, scaled to 0..255 as value x 255 / maximum
// (integer division; a 5-bit field gives 0, 8, 16, ... 255).
class Field {
public:
    explicit Field(std::uint32_t mask)
        : mask_(mask), shift_(mask != 0 ? std::countr_zero(mask) : 0), max_(mask >> shift_) {
        if (max_ != 0 && max_ <= 0xFFFF) {
            table_.resize(max_ + 1);
            for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = static_cast<std::uint8_t>(v * 255u / max_);
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (!table_.empty()) return table_[v];
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) * 255u / max_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint32_t max_;
    std::vector<std::uint8_t> table_;
};

// Turns one file row into one row of the result.
class RowConverter {
public:
    explicit RowConverter(const Layout& layout)
        : bits_(layout.bits), width_(layout.width), red_(layout.masks[0]), green_(layout.masks[1]),
          blue_(layout.masks[2]),
          plain32_(layout.bits == 32 && layout.masks == std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}) {}

    void operator()(const std::uint8_t* in, std::uint8_t* out, std::size_t outBytes) const {
        if (bits_ == 16) {
            for (std::uint32_t x = 0; x < width_; ++x, in += 2, out += 3) {
                const std::uint32_t v = U16(in);
                out[0] = blue_(v);
                out[1] = green_(v);
                out[2] = red_(v);
            }
        } else if (plain32_) {
            for (std::uint32_t x = 0; x < width_; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        } else if (bits_ == 32) {
            for (std::uint32_t x = 0; x < width_; ++x, in += 4, out += 3) {
                const std::uint32_t v = U32(in);
                out[0] = blue_(v);
                out[1] = green_(v);
                out[2] = red_(v);
            }
        } else {
            std::memcpy(out, in, outBytes);
        }
    }

private:
    int bits_;
    std::uint32_t width_;
    Field red_;
    Field green_;
    Field blue_;
    bool plain32_;
};

// Bytes of pixel data an uncompressed image needs. The last row may lack its filler.
std::uint64_t RowDataBytes(const Layout& layout, std::uint64_t& stride, std::uint64_t& fileRowBytes) {
    fileRowBytes = (static_cast<std::uint64_t>(layout.bits) * layout.width + 7) / 8;
    stride = (static_cast<std::uint64_t>(layout.bits) * layout.width + 31) / 32 * 4;
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(stride, layout.height - 1, &needed) ||
        __builtin_add_overflow(needed, fileRowBytes, &needed)) {
        return UINT64_MAX;
    }
    return needed;
}

// Uncompressed rows: read in blocks of about a megabyte, each row converted into its place.
// The caller has checked that the file holds them.
bool ReadRows(std::FILE* file, const Layout& layout, BmpImage& image, std::string& reason) {
    std::uint64_t stride = 0;
    std::uint64_t fileRowBytes = 0;
    RowDataBytes(layout, stride, fileRowBytes);
    const std::size_t blockRows = static_cast<std::size_t>(std::max<std::uint64_t>(1, kBlockBytes / stride));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(blockRows, layout.height) * stride));
    if (fseeko(file, static_cast<off_t>(layout.pixelOffset), SEEK_SET) != 0) return Fail(reason, "cannot be read: seek failed");
    const RowConverter convert(layout);
    for (std::uint32_t row = 0; row < layout.height;) {
        const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockRows, layout.height - row));
        const bool last = row + rows == layout.height;
        const std::size_t bytes = static_cast<std::size_t>(last ? (rows - 1) * stride + fileRowBytes : rows * stride);
        if (std::fread(block.data(), 1, bytes, file) != bytes) return Fail(reason, "cannot be read: read error");
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::uint32_t fileRow = row + j;
            const std::uint32_t outRow = layout.topDown ? fileRow : layout.height - 1 - fileRow;
            convert(block.data() + j * stride, image.pixels.data() + outRow * image.rowBytes, image.rowBytes);
        }
        row += rows;
    }
    return true;
}

// The bytes after the pixel data offset, handed out one at a time from blocks of a megabyte.
class ByteSource {
public:
    ByteSource(std::FILE* file, std::uint64_t available) : file_(file), left_(available) {}

    // False at the end of the file (or on a read error).
    bool Next(std::uint8_t& byte) {
        if (pos_ == block_.size() && !Refill()) return false;
        byte = block_[pos_++];
        return true;
    }

private:
    bool Refill() {
        if (left_ == 0) return false;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBlockBytes));
        block_.resize(count);
        if (std::fread(block_.data(), 1, count, file_) != count) {
            left_ = 0;
            return false;
        }
        left_ -= count;
        pos_ = 0;
        return true;
    }

    std::FILE* file_;
    std::uint64_t left_;
    std::vector<std::uint8_t> block_;
    std::size_t pos_ = 0;
};

// RLE8 and RLE4 into the zero-filled buffer: encoded runs, absolute runs (padded to an even
// byte count), end of line, end of bitmap and delta moves. Rows are counted from the bottom.
// Runs and moves that leave the image make the file invalid rather than being clipped.
bool DecodeRle(std::FILE* file, std::uint64_t fileSize, const Layout& layout, BmpImage& image, std::string& reason) {
    if (fseeko(file, static_cast<off_t>(layout.pixelOffset), SEEK_SET) != 0) return Fail(reason, "cannot be read: seek failed");
    ByteSource in(file, fileSize - layout.pixelOffset);
    const bool four = layout.bits == 4;
    const std::uint32_t width = layout.width;
    const std::uint32_t height = layout.height;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    auto put = [&](std::uint32_t px, std::uint8_t index) {
        std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * image.rowBytes;
        if (!four) {
            row[px] = index;
        } else if (px % 2 == 0) {
            row[px / 2] = static_cast<std::uint8_t>((row[px / 2] & 0x0F) | index << 4);
        } else {
            row[px / 2] = static_cast<std::uint8_t>((row[px / 2] & 0xF0) | (index & 0x0F));
        }
    };
    const char* const overrun = "the RLE data run outside the image";
    for (;;) {
        std::uint8_t count = 0;
        std::uint8_t code = 0;
        if (!in.Next(count) || !in.Next(code)) {
            // No end-of-bitmap code: fine once every row is there, else the file is cut short.
            if (y >= height || (y == height - 1 && x == width)) return true;
            return Fail(reason, "the file ends inside its RLE data");
        }
        if (count > 0) {
            if (y >= height || count > width - x) return Fail(reason, overrun);
            for (std::uint32_t k = 0; k < count; ++k) {
                put(x + k, four ? static_cast<std::uint8_t>(k % 2 ? code & 0x0F : code >> 4) : code);
            }
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!in.Next(dx) || !in.Next(dy)) return Fail(reason, "the file ends inside its RLE data");
            if (dx > width - x || dy > height - y) return Fail(reason, overrun);
            x += dx;
            y += dy;
        } else {
            const std::uint32_t bytes = four ? (code + 1u) / 2 : code;
            if (y >= height || code > width - x) return Fail(reason, overrun);
            std::uint8_t value = 0;
            for (std::uint32_t k = 0; k < code; ++k) {
                if ((!four || k % 2 == 0) && !in.Next(value)) return Fail(reason, "the file ends inside its RLE data");
                put(x + k, four ? static_cast<std::uint8_t>(k % 2 ? value & 0x0F : value >> 4) : value);
            }
            if (bytes % 2 == 1 && !in.Next(value)) return Fail(reason, "the file ends inside its RLE data");
            x += code;
        }
    }
}

}  // namespace

bool ReadBmp(std::FILE* file, BmpImage& image, std::string& reason) {
    image = BmpImage{};
    if (fseeko(file, 0, SEEK_END) != 0) return Fail(reason, "cannot be read: seek failed");
    const off_t end = ftello(file);
    if (end < 0) return Fail(reason, "cannot be read: seek failed");
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);

    Layout layout;
    if (!ReadHeaders(file, fileSize, layout, reason)) return false;
    if (layout.bits <= 8 && !ReadPalette(file, fileSize, layout, image, reason)) return false;

    image.width = layout.width;
    image.height = layout.height;
    image.bitsPerPixel = layout.bits <= 8 ? layout.bits : 24;
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(image.bitsPerPixel) * layout.width + 7) / 8;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(rowBytes, layout.height, &total) || total > kMaxImageBytes) {
        return Fail(reason, Format("a BMP of %lu x %lu pixels is too large to convert",
                                   static_cast<unsigned long>(layout.width), static_cast<unsigned long>(layout.height)));
    }
    image.rowBytes = static_cast<std::size_t>(rowBytes);

    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    if (rle && total > kRleUncheckedBytes && total / kRleMaxExpansion > fileSize - layout.pixelOffset) {
        return Fail(reason, Format("the RLE data (%llu bytes) are far too short for a BMP of %lu x %lu pixels",
                                   static_cast<unsigned long long>(fileSize - layout.pixelOffset),
                                   static_cast<unsigned long>(layout.width), static_cast<unsigned long>(layout.height)));
    }
    if (!rle) {
        std::uint64_t stride = 0;
        std::uint64_t fileRowBytes = 0;
        const std::uint64_t needed = RowDataBytes(layout, stride, fileRowBytes);
        const std::uint64_t present = fileSize - layout.pixelOffset;
        if (needed > present) {
            return Fail(reason, Format("the file is shorter than its rows (%llu of %llu bytes)",
                                       static_cast<unsigned long long>(present),
                                       static_cast<unsigned long long>(needed)));
        }
    }
    try {
        image.pixels.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return Fail(reason, Format("not enough memory for a BMP of %lu x %lu pixels",
                                   static_cast<unsigned long>(layout.width), static_cast<unsigned long>(layout.height)));
    }
    return rle ? DecodeRle(file, fileSize, layout, image, reason) : ReadRows(file, layout, image, reason);
}

}  // namespace quorvel
