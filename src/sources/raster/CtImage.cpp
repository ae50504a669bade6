/*
 * Sets up, fills and turns bitmaps held in memory with their rows padded. Storage and header are
 * set up together in one allocation step that leaves the image empty on failure. Each mirror, flip
 * or quarter turn builds a second zeroed raster of the same depth and palette, writes the moved
 * pixels into it, and only then replaces the original, so a failed step leaves the original
 * untouched. Quarter turns choose the depth once and then run a loop compiled for it; the other
 * steps copy bytes or rows where they can, and go through the index accessors for packed pixels.
 */
#include "sources/raster/CtImage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvel {

namespace {

constexpr std::uint32_t kBlock = 64;  // quarter turns walk the raster in 64 x 64 blocks

// One pixel of a raster whose depth is known at compile time; 24-bit pixels are 3-byte groups.
template <int Bits>
struct Pixels {
    static std::uint32_t Get(const std::uint8_t* row, std::uint32_t x) {
        // Pixel 10 lies in byte 1, with 2 pixels before it there, so the byte is shifted right by
        // 5.
        if constexpr (Bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        if constexpr (Bits == 4) return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        if constexpr (Bits == 8) return row[x];
        if constexpr (Bits == 24) {
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        }
    }
    // For 1-bit rasters only set bits are written: the target was cleared beforehand.
    static void Set(std::uint8_t* row, std::uint32_t x, std::uint32_t v) {
        if constexpr (Bits == 1) {
            if (v) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
        if constexpr (Bits == 4) {
            std::uint8_t& b = row[x >> 1];
            // Only one nibble is replaced, since the other belongs to the neighbouring pixel.
            b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (v & 0x0F))
                        : static_cast<std::uint8_t>((b & 0x0F) | (v << 4));
        }
        if constexpr (Bits == 8) row[x] = static_cast<std::uint8_t>(v);
        if constexpr (Bits == 24) {
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
        }
    }
};

// dst(x', y') = src(sourceX(x', y'), sourceY(x', y')) over the whole target, block by block,
// so that source and target rows stay in cache.
template <int Bits, class Map>
void Remap(const CtImage& src, CtImage& dst, Map map) {
    const std::uint32_t w = dst.Width();
    const std::uint32_t h = dst.Height();
    for (std::uint32_t by = 0; by < h; by += kBlock) {
        // Allocate limits a side to 0x7FFFFFFF, so by + kBlock cannot wrap in 32 bits.
        const std::uint32_t yEnd = std::min(h, by + kBlock);
        for (std::uint32_t bx = 0; bx < w; bx += kBlock) {
            const std::uint32_t xEnd = std::min(w, bx + kBlock);
            for (std::uint32_t y = by; y < yEnd; ++y) {
                std::uint8_t* out = dst.Row(y);
                for (std::uint32_t x = bx; x < xEnd; ++x) {
                    std::uint32_t sx, sy;
                    // The map runs backwards, from target to source, so every target pixel is
                    // written exactly once.
                    map(x, y, sx, sy);
                    Pixels<Bits>::Set(out, x, Pixels<Bits>::Get(src.Row(sy), sx));
                }
            }
        }
    }
}

template <class Map>
void RemapAnyDepth(const CtImage& src, CtImage& dst, Map map) {
    // Choosing the depth here keeps the switch out of the pixel loop; Allocate yields no depths
    // but 1, 4, 8 and 24, so the default is 24.
    switch (src.BitsPerPixel()) {
        case 1: Remap<1>(src, dst, map); break;
        case 4: Remap<4>(src, dst, map); break;
        case 8: Remap<8>(src, dst, map); break;
        default: Remap<24>(src, dst, map); break;
    }
}

}  // namespace

CtImage::~CtImage() = default;

// Clearing the header makes Width() and Height() 0 again. The resolution and blackIsOne are left
// as they were.
void CtImage::Release() {
    pixels.reset();
    palette.reset();
    header = BitmapInfoHeader{};
    stride = 0;
    paletteBytes = 0;
}

std::uint8_t* CtImage::Allocate(std::uint32_t width, std::uint32_t height, int bitsPerPixel) {
    // The old raster goes first, so a refused or failed request leaves an empty image, not the
    // previous one.
    Release();
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return nullptr;
    const int bits = bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 4 ? 4 : bitsPerPixel <= 8 ? 8 : 24;
    const std::uint32_t entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    // Rounds up to whole 32-bit words in 64-bit arithmetic: 10 pixels of 24 bits are 240 bits,
    // (240 + 31) / 32 = 8 words, so 32 bytes with 2 of padding.
    const std::uint64_t rowBytes = ((std::uint64_t{width} * bits + 31) / 32) * 4;
    const std::uint64_t total = rowBytes * height;
    // This limit also makes the later casts of rowBytes and total to 32 bits lossless.
    if (total > kMaxRasterBytes) return nullptr;

    pixels = AllocateLargeBytes(static_cast<std::size_t>(total));
    if (!pixels) return nullptr;
    if (entries) {
        palette.reset(new (std::nothrow) std::uint8_t[entries * 4]());
        if (!palette) {
            // The header and stride are not set yet, so dropping the pixels is enough to return to
            // the empty state.
            pixels.reset();
            return nullptr;
        }
    }
    stride = static_cast<std::uint32_t>(rowBytes);
    paletteBytes = entries * 4;
    header.biSize = 40;
    header.biWidth = static_cast<std::int32_t>(width);
    header.biHeight = static_cast<std::int32_t>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    header.biCompression = 0;
    header.biSizeImage = static_cast<std::uint32_t>(total);
    header.biClrUsed = entries;
    // A caller that knows the resolution must set it after this call, as DecodePage does.
    xDpi = yDpi = 72;
    xDpiFromFile = yDpiFromFile = false;
    return pixels.get();
}

void CtImage::SetPaletteEntries(const std::uint8_t* entries, std::uint32_t count) {
    if (!pixels || !palette) return;
    // The product is taken in 64 bits so that a large count cannot wrap; entries must hold at
    // least the number of bytes copied.
    const std::uint64_t bytes = std::min<std::uint64_t>(paletteBytes, std::uint64_t{count} * 4);
    std::memcpy(palette.get(), entries, static_cast<std::size_t>(bytes));
}

std::uint8_t CtImage::GetIndex(std::uint32_t x, std::uint32_t y) const {
    if (!pixels || x >= Width() || y >= Height()) return 0;
    switch (BitsPerPixel()) {
        case 1: return static_cast<std::uint8_t>(Pixels<1>::Get(Row(y), x));
        case 4: return static_cast<std::uint8_t>(Pixels<4>::Get(Row(y), x));
        case 8: return Row(y)[x];
        default: return 0;
    }
}

void CtImage::SetIndex(std::uint32_t x, std::uint32_t y, std::uint8_t value) {
    if (!pixels || !palette || x >= Width() || y >= Height()) return;
    std::uint8_t* row = Row(y);
    switch (BitsPerPixel()) {
        case 1: {
            const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
            // Unlike Pixels<1>::Set, this also clears the bit, so it works on a raster that was
            // not zeroed. Only the lowest bit of value counts: 2 clears the pixel.
            row[x >> 3] = value & 1 ? row[x >> 3] | mask : row[x >> 3] & ~mask;
            break;
        }
        case 4: Pixels<4>::Set(row, x, value); break;
        case 8: row[x] = value; break;
        default: break;
    }
}

void CtImage::Fill(std::uint8_t value) {
    if (!pixels) return;
    std::uint8_t byte = value;
    if (BitsPerPixel() == 1) byte = value ? 0xFF : 0;
    // Multiplying by 17 repeats the nibble: 3 becomes 51, or 0x33, which is two pixels of index 3.
    if (BitsPerPixel() == 4) byte = static_cast<std::uint8_t>((value & 15) * 17);
    std::memset(pixels.get(), byte, header.biSizeImage);
}

// The other image must be a different object, because this one is released before anything is
// moved. As the resolution stays, a quarter turn does not swap xDpi and yDpi; ApplyOrientation
// does that itself.
void CtImage::TakeOver(CtImage& other) {
    Release();
    header = other.header;
    stride = other.stride;
    paletteBytes = other.paletteBytes;
    pixels = std::move(other.pixels);
    palette = std::move(other.palette);
    other.Release();
}

bool CtImage::MakeLike(CtImage& target, std::uint32_t width, std::uint32_t height) const {
    if (!target.Allocate(width, height, BitsPerPixel())) return false;
    target.Fill(0);  // row padding stays deterministic; 1-bit steps set only the set bits
    // Both rasters have the same depth, so their palettes are the same size.
    if (palette && target.palette) std::memcpy(target.palette.get(), palette.get(), paletteBytes);
    return true;
}

bool CtImage::MirrorLeftRight() {
    if (!pixels) return false;
    const std::uint32_t w = Width();
    const std::uint32_t h = Height();
    CtImage out;
    if (!MakeLike(out, w, h)) return false;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = Row(y);
        std::uint8_t* dst = out.Row(y);
        switch (BitsPerPixel()) {
            case 8:
                std::reverse_copy(src, src + w, dst);
                break;
            case 24:
                // Pixels move as 3-byte groups, because reversing the row byte by byte would swap
                // blue and red.
                for (std::uint32_t x = 0; x < w; ++x) std::memcpy(dst + 3 * (w - 1 - x), src + 3 * x, 3);
                break;
            default:
                // Packed rows cannot be reversed by whole bytes when the last byte is partly used:
                // at width 10, pixel 0 goes to pixel 9, the second bit of byte 1.
                for (std::uint32_t x = 0; x < w; ++x) out.SetIndex(w - 1 - x, y, GetIndex(x, y));
                break;
        }
    }
    TakeOver(out);
    return true;
}

bool CtImage::FlipTopBottom() {
    if (!pixels) return false;
    const std::uint32_t h = Height();
    CtImage out;
    if (!MakeLike(out, Width(), h)) return false;
    // Width and depth are unchanged, so both strides match and whole rows can be copied at any
    // depth.
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(out.Row(y), Row(h - 1 - y), stride);
    TakeOver(out);
    return true;
}

// In stored coordinates (y from the bottom), with W the old width: new (x, y) = old (W-1-y, x).
bool CtImage::RotateClockwise() {
    if (!pixels) return false;
    const std::uint32_t w = Width();
    CtImage out;
    if (!MakeLike(out, Height(), w)) return false;
    // With an old width of 3, new (0, 0) reads old (2, 0): the bottom right corner becomes the
    // bottom left one.
    RemapAnyDepth(*this, out, [w](std::uint32_t x, std::uint32_t y, std::uint32_t& sx, std::uint32_t& sy) {
        sx = w - 1 - y;
        sy = x;
    });
    TakeOver(out);
    return true;
}

// New (x, y) = old (y, W'-1-x), with W' the new width (the old height).
bool CtImage::RotateCounterClockwise() {
    if (!pixels) return false;
    const std::uint32_t newWidth = Height();
    CtImage out;
    if (!MakeLike(out, newWidth, Width())) return false;
    // With an old height of 4, new (0, 0) reads old (0, 3): the top left corner becomes the bottom
    // left one.
    RemapAnyDepth(*this, out,
                  [newWidth](std::uint32_t x, std::uint32_t y, std::uint32_t& sx, std::uint32_t& sy) {
                      sx = y;
                      sy = newWidth - 1 - x;
                  });
    TakeOver(out);
    return true;
}

}  // namespace quorvel
