#pragma once
// An uncompressed raster in memory, laid out like a Windows device-independent bitmap: rows
// stored bottom row first, each padded to a multiple of four bytes; 1, 4 or 8 bits per pixel with
// a palette (4-byte entries blue, green, red, 0), or 24 bits per pixel as blue, green, red.
// 1-bit pixels are packed leftmost pixel in the most significant bit, 4-bit pixels leftmost in
// the high nibble.
//
// The geometric steps (mirror, flip, quarter turns) build a new raster of the same depth and
// palette and take it over; they are what the TIFF reader applies for the Orientation tag.
//
// Allocate refuses rasters larger than kMaxRasterBytes, so a file that claims an absurd size
// fails cleanly instead of exhausting memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/LargeBuffer.h"

namespace quorvel {

// The 40-byte BITMAPINFOHEADER record.
struct BitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

class CtImage {
public:
    // The largest raster Allocate accepts (pixels plus row padding).
    static constexpr std::uint64_t kMaxRasterBytes = std::uint64_t{1} << 30;

    CtImage() = default;
    virtual ~CtImage();
    CtImage(const CtImage&) = delete;
    CtImage& operator=(const CtImage&) = delete;

    bool blackIsOne = false;  // PhotometricInterpretation was MinIsBlack
    BitmapInfoHeader header{};
    LargeBytes pixels;  // stride x height bytes, bottom row first
    std::unique_ptr<std::uint8_t[]> palette;  // paletteBytes bytes of blue, green, red, 0
    std::uint32_t stride = 0;
    std::uint32_t paletteBytes = 0;
    std::int32_t xDpi = 72;
    std::int32_t yDpi = 72;
    // The resolution came from the file (else it is the 72 dpi of a file that gives none).
    bool xDpiFromFile = false;
    bool yDpiFromFile = false;

    std::uint32_t Width() const { return static_cast<std::uint32_t>(header.biWidth); }
    std::uint32_t Height() const { return static_cast<std::uint32_t>(header.biHeight); }
    int BitsPerPixel() const { return header.biBitCount; }
    // Stored row y (0 = bottom row).
    std::uint8_t* Row(std::uint32_t y) { return pixels.get() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* Row(std::uint32_t y) const { return pixels.get() + static_cast<std::size_t>(y) * stride; }
    // Row k counted from the top.
    const std::uint8_t* TopRow(std::uint32_t k) const { return Row(Height() - 1 - k); }

    // Releases the previous raster and sets up a new one of width x height at 1, 4, 8 or 24 bits
    // per pixel (other depths are raised to the next of these). The pixels are not cleared; the
    // palette (2, 16 or 256 entries) is all black; the resolution is back to 72 dpi. Null when a
    // side is 0, the raster would exceed kMaxRasterBytes, or memory runs out.
    std::uint8_t* Allocate(std::uint32_t width, std::uint32_t height, int bitsPerPixel);
    void Release();

    // Copies min(paletteBytes, count x 4) bytes of 4-byte entries into the palette.
    void SetPaletteEntries(const std::uint8_t* entries, std::uint32_t count);

    // Palette index of one pixel of a 1-, 4- or 8-bit raster; y counts from the bottom row.
    // SetIndex ignores pixels outside the raster and rasters without a palette.
    std::uint8_t GetIndex(std::uint32_t x, std::uint32_t y) const;
    void SetIndex(std::uint32_t x, std::uint32_t y, std::uint8_t value);

    // Every byte of the pixels; a 1-bit raster takes 0 or 255, a 4-bit raster (value & 15) x 17.
    void Fill(std::uint8_t value);

    // Takes over the other raster (header, stride, pixels, palette), leaving it empty. The flag
    // and the resolution of this image stay.
    void TakeOver(CtImage& other);

    // Geometric steps, as the page is seen with its top row at the top. False without a raster
    // (or when memory for the new raster runs out).
    bool MirrorLeftRight();
    bool FlipTopBottom();
    bool RotateClockwise();
    bool RotateCounterClockwise();

private:
    bool MakeLike(CtImage& target, std::uint32_t width, std::uint32_t height) const;
};

}  // namespace quorvel
