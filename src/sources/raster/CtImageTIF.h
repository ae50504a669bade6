#pragma once
// The TIFF reader: one page (image file directory) at a time, decoded by libtiff into the raster
// of CtImage. Colour pages (RGB of 8 bits or more, CMYK, YCbCr, LogL/LogLuv) go through
// libtiff's RGBA reader and become 24-bit rasters; every other page is read strip by strip (or
// one row of tiles at a time) into a 1-, 4- or 8-bit palette raster, except CIELab-like pages of
// three or more samples, which are converted to 24 bits. The Orientation tag is applied to the
// palette rasters after reading.
//
// libtiff's messages go to the Trace given at construction (through handlers installed on this
// handle only), never to the terminal. Every size read from the file is checked before it is
// used; a file whose directory chain loops is refused when it is opened.
//
// A failed DecodePage closes the file, so every later call fails too; LastError() says why.
#include <cstdint>
#include <string>

#include "sources/raster/CtImage.h"

struct tiff;

namespace quorvel {

class Trace;

class CtImageTIF : public CtImage {
public:
    explicit CtImageTIF(Trace& trace);
    ~CtImageTIF() override;

    tiff* handle = nullptr;      // the open file; null when none is open
    std::int32_t currentPage = -1;  // index of the page that the raster holds
    std::uint32_t pageCount = 0;    // image file directories in the file
    std::uint16_t orientation = 1;  // the page's Orientation tag, 1 to 8
    std::string fileName;           // the path given to OpenFile

    // Opens the file and decodes its first page. False when libtiff cannot open it, when its
    // directory chain loops, or when the first page cannot be decoded.
    bool OpenFile(const std::string& path);
    // Makes the raster hold page `page` (counted from 0). On failure the file is closed.
    bool DecodePage(int page);

    // Why the last OpenFile or DecodePage failed (with libtiff's own message when it gave one).
    const std::string& LastError() const { return lastError_; }

    // libtiff's handlers for this handle (public for the C callbacks).
    void OnLibraryMessage(bool error, const char* module, const char* text);

private:
    bool Fail(const char* message);
    bool SelectPage(int page);
    bool DecodeRgba(std::uint32_t width, std::uint32_t height);
    bool DecodeRows(std::uint32_t width, std::uint32_t height, std::uint16_t samples, std::uint16_t bits,
                    std::uint16_t photometric, std::uint32_t rowsPerStrip);
    void BuildPalette(std::uint16_t photometric, std::uint16_t bits);
    bool ApplyOrientation();

    Trace& trace_;
    std::string lastError_;
    std::string lastLibraryError_;
};

}  // namespace quorvel
