#pragma once
// libpng behind a small C++ face for the PNG source: the header chunks of an open file, then
// (for the routes that decode) its rows at no more than 8 bits per sample.
//
// Every libpng error comes back as a false result with libpng's message in Error(); errors and
// warnings also go to the document's trace, never to the terminal. libpng's long jump lands in
// small functions that hold no C++ object needing destruction: all buffers belong to the caller.
// The reader owns libpng's structures and releases them when it goes; it never opens or closes
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace quorvel {

class Trace;

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;    // 1, 2, 4, 8 or 16
    int colorType = 0;   // 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with alpha
    int interlace = 0;   // 0 none, 1 Adam7
    std::vector<std::uint8_t> palette;  // red, green, blue of each entry (colour type 3)
    // A tRNS chunk that libpng accepted: the alpha of the first palette entries (the others are
    // opaque), or the one colour of a gray or RGB image that is transparent, in its own samples.
    std::vector<std::uint8_t> paletteAlpha;
    bool hasKey = false;
    std::uint16_t keyGray = 0;
    std::uint16_t keyRed = 0;
    std::uint16_t keyGreen = 0;
    std::uint16_t keyBlue = 0;
};

class PngReader {
public:
    explicit PngReader(Trace& trace);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the header chunks (through the first IDAT chunk's header) of `file`, whose 8
    // signature bytes have already been read and checked.
    bool ReadHeader(std::FILE* file);
    const PngHeader& Header() const { return header_; }

    // Sets up decoding: 16-bit samples are scaled to 8 bits, interlaced images are
    // de-interlaced, everything else (palette indices, packed samples below 8 bits, alpha) is
    // delivered as stored. With `transparencyToAlpha` a tRNS chunk becomes an alpha channel
    // (palette images become RGB with alpha, gray below 8 bits becomes 8-bit gray with alpha);
    // else it is not applied. Call once, before any row.
    bool PrepareRows(bool transparencyToAlpha = false);
    // Bytes of one decoded row, the sample depth, colour type and channels after PrepareRows.
    std::size_t RowBytes() const { return rowBytes_; }
    int DecodedBitDepth() const { return decodedBitDepth_; }
    int DecodedColorType() const { return decodedColorType_; }
    int Channels() const { return channels_; }

    // From here on the image data are used whatever their CRCs say (for data that a route has
    // already checked by their own checksum).
    void IgnoreDataCrc();
    // The next row of a non-interlaced image into `row` (RowBytes() bytes).
    bool ReadRow(std::uint8_t* row);
    // The whole image at once (any image, interlaced too): rows[y] receives row y.
    bool ReadImage(std::uint8_t** rows);

    // libpng's message for the last error.
    const std::string& Error() const { return error_; }

    // What the error callback needs; plain data, reached through libpng's error pointer.
    struct Context {
        Trace* trace;
        char message[256];
    };

private:
    void TakeError();

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    Context context_;
    PngHeader header_;
    std::size_t rowBytes_ = 0;
    int channels_ = 0;
    int decodedBitDepth_ = 0;
    int decodedColorType_ = 0;
    std::string error_;
};

}  // namespace quorvel
