#pragma once
// The TIFF reader: one page (image file directory) at a time, decoded by libtiff into the raster
// of CtImage. Bilevel, gray and palette pages of up to 8 bits become 1-, 4- or 8-bit palette
// rasters; gray samples of any other depth or sample format (signed, floating point) are scaled
// onto an 8-bit gray ramp. Floating-point samples show [0, 1] from black to white, or the range
// SMinSampleValue and SMaxSampleValue give, or (when samples lie far outside [0, 1]) the page's own. RGB of any depth and sample format, CMYK, palette pages of more than
// 8 bits and CIELab pages become 24-bit rasters, contiguous or in separate planes. YCbCr and
// LogL/LogLuv pages go through libtiff's RGBA reader. An alpha sample gives alphaMask, with
// premultiplied colour divided back out first. The Orientation tag is applied to every page
// (and its mask) after reading.
//
// libtiff's messages go to the Trace given at construction (through handlers installed on this
// handle only), never to the terminal. Every size read from the file is checked before it is
// used; a file whose directory chain loops is refused when it is opened, and a page whose
// compressed data cannot possibly fill it is refused before its raster is allocated.
//
// A page that fails leaves the file open: the other pages can still be decoded. LastError()
// says why the last call failed.
#include <cstdint>
#include <string>

#include "sources/raster/CtImage.h"

struct tiff;

namespace quorvel {

class Trace;
class TiffSampleScale;

class CtImageTIF : public CtImage {
public:
    explicit CtImageTIF(Trace& trace);
    ~CtImageTIF() override;

    tiff* handle = nullptr;      // the open file; null when none is open
    std::int32_t currentPage = -1;  // index of the page that the raster holds
    std::uint32_t pageCount = 0;    // image file directories in the file
    std::uint16_t orientation = 1;  // the page's Orientation tag, 1 to 8
    std::string fileName;           // the path given to Open
    // The page is a palette page of more than 8 bits, decoded to 24-bit colour through its
    // colour map: a graphic, to be kept lossless.
    bool widePalette = false;
    // The page's alpha, when it has an alpha sample: an 8-bit raster of the page's size (0
    // transparent, 255 opaque; its palette unused), turned with the page. Otherwise empty.
    CtImage alphaMask;

    // Opens the file and counts its pages. False when libtiff cannot open it or when its
    // directory chain loops.
    bool Open(const std::string& path);
    // Open, then DecodePage(0); when the first page cannot be decoded the file is closed.
    bool OpenFile(const std::string& path);
    // Makes the raster hold page `page` (counted from 0). On failure the raster is empty and
    // the file stays open.
    bool DecodePage(int page);
    void Close();
    // Makes page `page` the current directory of `handle` without decoding it (the raster and
    // currentPage stay as they are), for readers of its tags. False when it cannot be reached.
    bool SelectPage(int page);
    // The current directory's resolution in dots per inch, as DecodePage takes it for an
    // upright page: 0 where a value is missing or unusable.
    void PageResolution(std::int32_t& x, std::int32_t& y) const;

    // Why the last OpenFile or DecodePage failed (with libtiff's own message when it gave one).
    const std::string& LastError() const { return lastError_; }

    // Where this reader's diagnostics go.
    Trace& TraceSink() const { return trace_; }

    // libtiff's handlers for this handle (public for the C callbacks).
    void OnLibraryMessage(bool error, const char* module, const char* text);

private:
    // How the page's samples are laid out, from its tags.
    struct Layout {
        std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
        std::uint16_t samples = 1, bits = 1, photometric = 0, format = 1, planar = 1;
        std::uint16_t colourSamples = 1;
        int alphaSample = -1;  // index of the alpha sample, -1 for none
        bool associated = false;  // colour premultiplied by alpha
    };
    enum class Route { Indexed, Colour, Lab, Library };

    bool Fail(const std::string& message);
    bool DecodeRgba(std::uint32_t width, std::uint32_t height);
    bool DecodeSamples(const Layout& layout, Route route);
    bool FloatRange(const Layout& layout, Route route, std::uint16_t planes, std::uint64_t planeRowBytes,
                    const TiffSampleScale& scale, double& low, double& high);
    void BuildPalette(std::uint16_t photometric, std::uint16_t bits);
    bool ApplyOrientation();

    Trace& trace_;
    bool directoryAsRead_ = false;  // the current directory has not been changed by decoding
    std::string lastError_;
    std::string lastLibraryError_;
};

}  // namespace quorvel
