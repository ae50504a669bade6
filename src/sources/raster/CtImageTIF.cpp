#include "sources/raster/CtImageTIF.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include <tiffio.h>

#include "platform/Trace.h"

namespace quorvel {

namespace {

// libtiff's own allocations for one handle (decoder buffers, strip arrays) stay below this.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{1} << 30;
// Our strip and tile buffers stay below this.
constexpr std::uint64_t kMaxStripBuffer = std::uint64_t{1} << 30;

int LibraryError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<CtImageTIF*>(user)->OnLibraryMessage(true, module, text);
    return 1;  // handled: libtiff's process-wide handlers are not called
}

int LibraryWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<CtImageTIF*>(user)->OnLibraryMessage(false, module, text);
    return 1;
}

// Walks the chain of image file directories and tells whether it ends (a next offset of 0)
// without returning to a directory already seen. A chain that runs off the file is not a loop;
// libtiff counts the directories before the break.
bool DirectoryChainLoops(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    unsigned char head[16];
    if (std::fread(head, 1, sizeof head, file.get()) < 8) return false;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M')) return false;
    auto number = [little](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= std::uint64_t{p[little ? i : bytes - 1 - i]} << (8 * i);
        }
        return v;
    };
    const std::uint64_t version = number(head + 2, 2);
    const bool big = version == 43;
    if (version != 42 && !big) return false;
    std::uint64_t offset = big ? number(head + 8, 8) : number(head + 4, 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int offsetBytes = big ? 8 : 4;
    std::set<std::uint64_t> seen;
    while (offset != 0) {
        if (!seen.insert(offset).second) return true;
        unsigned char buffer[8];
        if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(buffer, 1, countBytes, file.get()) != static_cast<std::size_t>(countBytes)) {
            return false;
        }
        const std::uint64_t entries = number(buffer, countBytes);
        if (entries > (std::uint64_t{1} << 32)) return false;
        const std::uint64_t next = offset + countBytes + entries * entryBytes;
        if (fseeko(file.get(), static_cast<off_t>(next), SEEK_SET) != 0 ||
            std::fread(buffer, 1, offsetBytes, file.get()) != static_cast<std::size_t>(offsetBytes)) {
            return false;
        }
        offset = number(buffer, offsetBytes);
    }
    return false;
}

template <class T>
T Native(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sample `index` of a row of interleaved samples of `bits` bits, as one byte: samples below 8
// bits keep their value; wider samples give their 8 most significant bits. libtiff hands 16-,
// 24-, 32- and 64-bit samples over in the machine's byte order, other widths as a bit string.
std::uint8_t SampleByte(const std::uint8_t* row, std::uint64_t index, unsigned bits) {
    switch (bits) {
        case 8: return row[index];
        case 16: return static_cast<std::uint8_t>(Native<std::uint16_t>(row + 2 * index) >> 8);
        case 32: return static_cast<std::uint8_t>(Native<std::uint32_t>(row + 4 * index) >> 24);
        case 64: return static_cast<std::uint8_t>(Native<std::uint64_t>(row + 8 * index) >> 56);
        case 24: {
            const std::uint8_t* p = row + 3 * index;
            return std::endian::native == std::endian::little ? p[2] : p[0];
        }
        default: break;
    }
    // Bit string, most significant bit first: take min(bits, 8) bits from the sample's start.
    const unsigned take = bits < 8 ? bits : 8;
    const std::uint64_t bit = index * bits;
    const std::uint8_t* p = row + bit / 8;
    const unsigned shift = static_cast<unsigned>(bit % 8);
    const unsigned window = (static_cast<unsigned>(p[0]) << 8) | (shift + take > 8 ? p[1] : 0u);
    return static_cast<std::uint8_t>((window >> (16 - shift - take)) & ((1u << take) - 1));
}

// One CIELab pixel (L 0..255, a and b signed) to blue, green, red.
void LabToBgr(std::uint8_t L, std::int8_t a, std::int8_t b, std::uint8_t* bgr) {
    const double P = (L / 2.55 + 16) / 116;
    const double X = std::pow(P + a * 0.002, 3) * 0.95047;
    const double Y = P * P * P;
    const double Z = std::pow(P - b * 0.005, 3) * 1.0883;
    double rgb[3] = {3.240479 * X - 1.53715 * Y - 0.498535 * Z,
                     -0.969256 * X + 1.875992 * Y + 0.041556 * Z,
                     0.055648 * X - 0.204043 * Y + 1.057311 * Z};
    for (int i = 0; i < 3; ++i) {
        double c = rgb[i];
        c = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
        const double scaled = c * 255;
        const int v = scaled >= 255 ? 255 : scaled <= 0 ? 0 : static_cast<int>(scaled);
        bgr[2 - i] = static_cast<std::uint8_t>(v);
    }
}

// Resolution in dots per inch from a stored value; 0 when the value is unusable (0, below one
// dot per inch once converted, not finite or absurdly large).
std::int32_t DotsPerInch(float value, std::uint16_t unit) {
    float r = value;
    if (unit == RESUNIT_CENTIMETER) r = r * 2.54f + 0.5f;
    if (!std::isfinite(r) || r < 1.0f || r >= 2147483520.0f) return 0;
    return static_cast<std::int32_t>(r);
}

}  // namespace

CtImageTIF::CtImageTIF(Trace& trace) : trace_(trace) {}

CtImageTIF::~CtImageTIF() {
    if (handle) TIFFClose(handle);
    handle = nullptr;
    Release();
}

void CtImageTIF::OnLibraryMessage(bool error, const char* module, const char* text) {
    std::string line = error ? "libtiff error: " : "libtiff warning: ";
    if (module && *module) line += std::string(module) + ": ";
    line += text;
    if (error) lastLibraryError_ = text;
    line += "\n";
    trace_.Write(line);
}

bool CtImageTIF::Fail(const char* message) {
    lastError_ = message;
    if (!lastLibraryError_.empty()) lastError_ += " (" + lastLibraryError_ + ")";
    if (handle) TIFFClose(handle);
    handle = nullptr;
    return false;
}

bool CtImageTIF::OpenFile(const std::string& path) {
    lastError_.clear();
    lastLibraryError_.clear();
    if (handle) TIFFClose(handle);
    handle = nullptr;
    fileName = path;
    currentPage = -1;
    pageCount = 0;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return Fail("Error encountered while opening TIFF file");
    TIFFOpenOptionsSetErrorHandlerExtR(options, LibraryError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, LibraryWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    // "m": no memory mapping, so a large file is never held in memory as a whole.
    handle = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!handle) return Fail("not a TIFF file that can be read");
    if (DirectoryChainLoops(path)) return Fail("the TIFF file's chain of pages loops back on itself");
    // Counted once: the file does not change while it is read, and counting walks the chain.
    pageCount = TIFFNumberOfDirectories(handle);
    return DecodePage(0);
}

bool CtImageTIF::SelectPage(int page) {
    const auto current = static_cast<int>(TIFFCurrentDirectory(handle));
    if (page == current) return true;
    // The next page is reached from the current one; walking the chain from the start for
    // every page would cost time quadratic in the number of pages.
    if (page == current + 1) return TIFFReadDirectory(handle) == 1;
    return TIFFSetDirectory(handle, static_cast<tdir_t>(page)) == 1;
}

bool CtImageTIF::DecodePage(int page) {
    lastError_.clear();
    lastLibraryError_.clear();
    if (!handle) return Fail("Error encountered while opening TIFF file");
    if (page < 0 || static_cast<std::uint32_t>(page) >= pageCount || !SelectPage(page)) {
        return Fail("Error: page not present in TIFF file");
    }
    currentPage = page;

    std::uint32_t width = 0, height = 0, rowsPerStrip = 0xFFFFFFFFu;
    std::uint16_t samples = 1, bits = 1, photometric = 0, orient = 1, unit = RESUNIT_INCH;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(handle, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(handle, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(handle, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(handle, TIFFTAG_ORIENTATION, &orient);
    orientation = orient > 8 ? 1 : orient;
    blackIsOne = photometric == PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(handle, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (rowsPerStrip == 0 || rowsPerStrip > height) {
        rowsPerStrip = height;
        if (height > 0) TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }

    bool rgba = false;
    int depth = 8;
    switch (photometric) {
        case PHOTOMETRIC_RGB:
            rgba = bits >= 8;
            depth = rgba ? 24 : bits == 4 ? 4 : 8;
            break;
        case PHOTOMETRIC_SEPARATED:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            rgba = true;
            depth = 24;
            break;
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE:
            depth = bits == 1 ? 1 : bits == 4 ? 4 : 8;
            break;
        default:
            depth = bits == 4 ? 4 : 8;
            break;
    }
    if (!Allocate(width, height, depth)) return Fail("CtImageTIF can't create image");

    float resolution = 0;
    if (TIFFGetField(handle, TIFFTAG_XRESOLUTION, &resolution)) {
        if (const std::int32_t dpi = DotsPerInch(resolution, unit)) xDpi = dpi;
    }
    if (TIFFGetField(handle, TIFFTAG_YRESOLUTION, &resolution)) {
        if (const std::int32_t dpi = DotsPerInch(resolution, unit)) yDpi = dpi;
    }

    if (rgba) return DecodeRgba(width, height);
    if (!DecodeRows(width, height, samples, bits, photometric, rowsPerStrip)) return false;
    if (!ApplyOrientation()) return Fail("CtImageTIF can't create image");
    return true;
}

bool CtImageTIF::DecodeRgba(std::uint32_t width, std::uint32_t height) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[count]);
    if (!words) return Fail("No space for raster buffer");
    if (!TIFFReadRGBAImage(handle, width, height, words.get(), 1)) return Fail("Corrupted TIFF file!");
    // The words start with the bottom row, as the raster does.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* in = words.get() + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = Row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
            out[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
            out[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
        }
    }
    return true;
}

void CtImageTIF::BuildPalette(std::uint16_t photometric, std::uint16_t bits) {
    std::vector<std::uint8_t> work(256 * 4, 0);
    auto set = [&work](std::uint32_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        work[4 * i] = b;
        work[4 * i + 1] = g;
        work[4 * i + 2] = r;
    };
    const std::uint32_t entries = paletteBytes / 4;
    if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && entries > 0) {
        const bool white0 = photometric == PHOTOMETRIC_MINISWHITE;
        if (bits == 1) {
            set(0, white0 ? 255 : 0, white0 ? 255 : 0, white0 ? 255 : 0);
            set(1, white0 ? 0 : 255, white0 ? 0 : 255, white0 ? 0 : 255);
        } else {
            // Samples of 2, 3, 5, 6 or 7 bits keep their values in the 8-bit raster, so their
            // ramp spans their own range; every other depth uses the full ramp of the raster.
            const std::uint32_t levels = bits < 8 && bits != 4 ? (1u << bits) : entries;
            for (std::uint32_t i = 0; i < levels && i < entries; ++i) {
                const std::uint32_t level = levels == entries ? i * (255 / (entries - 1)) % 256
                                                              : i * 255 / (levels - 1);
                const auto v = static_cast<std::uint8_t>(white0 ? 255 - level : level);
                set(i, v, v, v);
            }
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (bits <= 16 && TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            const std::uint32_t n = 1u << bits;
            bool wide = false;
            for (std::uint32_t i = 0; i < n && !wide; ++i) {
                wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
            }
            auto component = [wide](std::uint16_t v) {
                return static_cast<std::uint8_t>(wide ? v * 255u / 65535u : v & 0xFF);
            };
            for (std::uint32_t i = 0; i < n && i < entries; ++i) {
                set(i, component(red[i]), component(green[i]), component(blue[i]));
            }
        }
    }
    SetPaletteEntries(work.data(), 256);
}

bool CtImageTIF::DecodeRows(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                            std::uint16_t bits, std::uint16_t photometric, std::uint32_t rowsPerStrip) {
    if (samples == 0 || bits == 0) return Fail("Corrupted TIFF file!");
    // Gray and palette pages carry one colour sample; beyond a second one (alpha), further
    // samples must be declared as extra samples, or the layout is not one this reader knows.
    const bool oneColourSample = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                                 photometric == PHOTOMETRIC_PALETTE;
    if (oneColourSample && samples >= 3) {
        std::uint16_t extra = 0;
        std::uint16_t* kinds = nullptr;
        if (!TIFFGetField(handle, TIFFTAG_EXTRASAMPLES, &extra, &kinds) || samples - extra != 1) {
            return Fail("the TIFF page has more samples per pixel than its colour model uses");
        }
    }
    // Separate planes: the first plane holds the gray or palette index of every pixel (the other
    // planes are extra samples, dropped anyway). Colour samples in separate planes are not read.
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
    std::uint16_t layoutSamples = samples;
    if (planar == PLANARCONFIG_SEPARATE && samples > 1) {
        if (!oneColourSample) return Fail("TIFF pages with separate colour planes are not supported");
        layoutSamples = 1;
    }
    // CIELab-like pages of three or more samples become 24-bit rasters; the resolution stays.
    const bool lab = !oneColourSample && layoutSamples >= 3;
    if (lab) {
        const std::int32_t keepX = xDpi, keepY = yDpi;
        if (!Allocate(width, height, 24)) return Fail("CtImageTIF can't create image");
        xDpi = keepX;
        yDpi = keepY;
    }
    BuildPalette(photometric, bits);
    std::memset(pixels.get(), 0, header.biSizeImage);  // row padding stays deterministic

    const std::uint64_t rowBytes = (std::uint64_t{layoutSamples} * bits * width + 7) / 8;
    const bool tiled = TIFFIsTiled(handle);
    std::uint32_t tileWidth = 0, tileLength = 0;
    std::uint64_t tileRowSize = 0, tileSize = 0, tileColumns = 0;
    std::uint32_t blockRows = rowsPerStrip;
    if (tiled) {
        TIFFGetField(handle, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(handle, TIFFTAG_TILELENGTH, &tileLength);
        tileRowSize = static_cast<std::uint64_t>(TIFFTileRowSize64(handle));
        tileSize = static_cast<std::uint64_t>(TIFFTileSize64(handle));
        if (tileWidth == 0 || tileLength == 0 || tileRowSize == 0 || tileSize < tileRowSize * tileLength) {
            return Fail("Corrupted tiled TIFF file!");
        }
        tileColumns = (width + std::uint64_t{tileWidth} - 1) / tileWidth;
        blockRows = tileLength;
    }
    const std::uint64_t bufferRows = std::min<std::uint64_t>(blockRows, height);
    const std::uint64_t pitch = std::max(rowBytes, tileColumns * tileRowSize);
    if (pitch > kMaxStripBuffer || bufferRows * pitch > kMaxStripBuffer || tileSize > kMaxStripBuffer) {
        return Fail("CtImageTIF can't allocate memory");
    }
    const std::size_t bufferSize = static_cast<std::size_t>(bufferRows * pitch);
    std::unique_ptr<std::uint8_t[]> strip(new (std::nothrow) std::uint8_t[bufferSize]());
    std::unique_ptr<std::uint8_t[]> tile;
    if (tiled) tile.reset(new (std::nothrow) std::uint8_t[tileSize]());
    if (!strip || (tiled && !tile)) return Fail("CtImageTIF can't allocate memory");

    const int depth = BitsPerPixel();
    for (std::uint32_t ys = 0; ys < height; ys += blockRows) {
        const std::uint32_t nrow = std::min(blockRows, height - ys);
        if (tiled) {
            for (std::uint64_t c = 0; c < tileColumns; ++c) {
                const auto col = static_cast<std::uint32_t>(c * tileWidth);
                if (TIFFReadTile(handle, tile.get(), col, ys, 0, 0) < 0) return Fail("Corrupted tiled TIFF file!");
                const std::uint64_t byteColumn = c * tileRowSize;
                if (byteColumn >= rowBytes) continue;
                const std::size_t count = static_cast<std::size_t>(std::min(tileRowSize, rowBytes - byteColumn));
                for (std::uint32_t r = 0; r < nrow; ++r) {
                    std::memcpy(strip.get() + r * rowBytes + byteColumn, tile.get() + r * tileRowSize, count);
                }
            }
        } else {
            const tstrile_t index = TIFFComputeStrip(handle, ys, 0);
            if (TIFFReadEncodedStrip(handle, index, strip.get(), static_cast<tmsize_t>(nrow * rowBytes)) < 0) {
                return Fail("Corrupted TIFF file!");
            }
        }
        for (std::uint32_t j = 0; j < nrow; ++j) {
            const std::uint8_t* in = strip.get() + j * rowBytes;
            const std::uint32_t y = height - 1 - (ys + j);
            std::uint8_t* out = Row(y);
            if (lab) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::uint64_t s = std::uint64_t{x} * layoutSamples;
                    LabToBgr(SampleByte(in, s, bits), static_cast<std::int8_t>(SampleByte(in, s + 1, bits)),
                             static_cast<std::int8_t>(SampleByte(in, s + 2, bits)), out + 3 * std::size_t{x});
                }
            } else if (layoutSamples == 1 && bits == depth) {
                std::memcpy(out, in, static_cast<std::size_t>(std::min<std::uint64_t>(stride, rowBytes)));
            } else {
                for (std::uint32_t x = 0; x < width; ++x) {
                    SetIndex(x, y, SampleByte(in, std::uint64_t{x} * layoutSamples, bits));
                }
            }
        }
    }
    return true;
}

bool CtImageTIF::ApplyOrientation() {
    switch (orientation) {
        case 2: return MirrorLeftRight();
        case 3: return FlipTopBottom() && MirrorLeftRight();
        case 4: return FlipTopBottom();
        case 5: return RotateClockwise() && MirrorLeftRight();
        case 6: return RotateClockwise();
        case 7: return RotateCounterClockwise() && MirrorLeftRight();
        case 8: return RotateCounterClockwise();
        default: return true;
    }
}

}  // namespace quorvel
