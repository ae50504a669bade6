#include "sources/raster/CtImageTIF.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

#include "platform/PrintableText.h"
#include "platform/Trace.h"
#include "sources/raster/LibtiffMessages.h"
#include "sources/raster/TiffBlockReader.h"
#include "sources/raster/TiffDirectoryChain.h"
#include "sources/raster/TiffSampleScale.h"

namespace quorvel {

namespace {

// libtiff's own allocations for one handle (decoder buffers, strip arrays) stay below this.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{1} << 30;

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
    Close();
    Release();
}

void CtImageTIF::Close() {
    if (handle) TIFFClose(handle);
    handle = nullptr;
}

void CtImageTIF::OnLibraryMessage(bool error, const char* module, const char* text) {
    std::string line = error ? "libtiff error: " : "libtiff warning: ";
    if (module && *module) line += std::string(module) + ": ";
    line = PrintableText(line + text);
    if (error) {
        // libtiff's own words carry its name, so front ends can tell them from our sentences.
        const std::string printable = PrintableText(text);
        const std::string plain = PlainLibtiffError(printable);
        lastLibraryError_ = plain == printable ? "libtiff: " + plain : plain;
    }
    line += "\n";
    trace_.Write(line);
}

bool CtImageTIF::Fail(const std::string& message) {
    lastError_ = message;
    if (!lastLibraryError_.empty()) lastError_ += " (" + lastLibraryError_ + ")";
    Release();
    alphaMask.Release();
    currentPage = -1;
    return false;
}

bool CtImageTIF::Open(const std::string& path) {
    lastError_.clear();
    lastLibraryError_.clear();
    Close();
    fileName = path;
    currentPage = -1;
    pageCount = 0;
    directoryAsRead_ = false;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return Fail("Error encountered while opening TIFF file");
    TIFFOpenOptionsSetErrorHandlerExtR(options, LibraryError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, LibraryWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    // "m": no memory mapping, so a large file is never held in memory as a whole.
    handle = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!handle) return Fail("not a TIFF file that can be read");
    if (TiffDirectoryChainLoops(path)) {
        Close();
        return Fail("the TIFF file's chain of pages loops back on itself");
    }
    // Counted once: the file does not change while it is read, and counting walks the chain.
    pageCount = TIFFNumberOfDirectories(handle);
    return true;
}

bool CtImageTIF::OpenFile(const std::string& path) {
    if (!Open(path)) return false;
    if (DecodePage(0)) return true;
    Close();
    return false;
}

bool CtImageTIF::SelectPage(int page) {
    if (!handle || page < 0 || static_cast<std::uint32_t>(page) >= pageCount) return false;
    const auto current = static_cast<int>(TIFFCurrentDirectory(handle));
    // A page only looked at since it was read is taken as it is.
    if (page == current && directoryAsRead_) return true;
    // A page a few ahead is reached from the current one, directory by directory (the workers
    // that share a file's pages each take every second or third one): walking the chain from
    // the start for every page would cost time quadratic in the number of pages, as the file is
    // read, not mapped. The current page is read again: decoding changes some of its fields in
    // memory.
    constexpr int kStepsAhead = 8;
    bool stepped = page > current && page - current <= kStepsAhead;
    for (int p = current; stepped && p < page; ++p) stepped = TIFFReadDirectory(handle) == 1;
    directoryAsRead_ = stepped || TIFFSetDirectory(handle, static_cast<tdir_t>(page)) == 1;
    return directoryAsRead_;
}

void CtImageTIF::PageResolution(std::int32_t& x, std::int32_t& y) const {
    x = y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(handle, TIFFTAG_RESOLUTIONUNIT, &unit);
    float resolution = 0;
    if (TIFFGetField(handle, TIFFTAG_XRESOLUTION, &resolution)) x = DotsPerInch(resolution, unit);
    if (TIFFGetField(handle, TIFFTAG_YRESOLUTION, &resolution)) y = DotsPerInch(resolution, unit);
}

namespace {

bool IsLab(std::uint16_t photometric) {
    return photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB || photometric == PHOTOMETRIC_ITULAB;
}

}  // namespace

bool CtImageTIF::DecodePage(int page) {
    lastError_.clear();
    lastLibraryError_.clear();
    alphaMask.Release();
    widePalette = false;
    if (!handle) return Fail("Error encountered while opening TIFF file");
    if (page < 0 || static_cast<std::uint32_t>(page) >= pageCount) return Fail("Error: page not present in TIFF file");
    if (!SelectPage(page)) return Fail("the page's directory cannot be read");
    directoryAsRead_ = false;  // decoding may change the directory's fields

    Layout l;
    std::uint16_t orient = 1;
    l.rowsPerStrip = 0xFFFFFFFFu;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetField(handle, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(handle, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetField(handle, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
    TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetField(handle, TIFFTAG_ORIENTATION, &orient);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &l.planar);
    orientation = orient > 8 || orient == 0 ? 1 : orient;
    blackIsOne = l.photometric == PHOTOMETRIC_MINISBLACK;
    if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) {
        l.rowsPerStrip = l.height;
        if (l.height > 0) TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    }
    if (l.samples == 0 || l.bits == 0 || l.width == 0 || l.height == 0) return Fail("the TIFF page declares no pixels");
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(handle, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        return Fail("compression " + std::to_string(compression) + " is not supported");
    }

    std::int32_t dpi[2] = {72, 72};
    bool dpiFromFile[2] = {false, false};
    std::int32_t stated[2] = {0, 0};
    PageResolution(stated[0], stated[1]);
    for (int axis = 0; axis < 2; ++axis) {
        if (stated[axis] != 0) {
            dpi[axis] = stated[axis];
            dpiFromFile[axis] = true;
        }
    }

    // The samples that carry colour, and the one that carries alpha (the first extra sample
    // declared as alpha; a four-sample RGB page without ExtraSamples has associated alpha, as
    // libtiff takes it).
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetField(handle, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (extraCount > l.samples) extraCount = 0;
    l.colourSamples = static_cast<std::uint16_t>(l.samples - extraCount);
    for (std::uint16_t i = 0; i < extraCount && extraKinds; ++i) {
        if (extraKinds[i] == EXTRASAMPLE_ASSOCALPHA || extraKinds[i] == EXTRASAMPLE_UNASSALPHA) {
            l.alphaSample = l.colourSamples + i;
            l.associated = extraKinds[i] == EXTRASAMPLE_ASSOCALPHA;
            break;
        }
    }
    if (l.photometric == PHOTOMETRIC_RGB && l.samples == 4 && extraCount == 0) {
        l.colourSamples = 3;
        l.alphaSample = 3;
        l.associated = true;
    }

    const bool oneColourSample = l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK ||
                                 l.photometric == PHOTOMETRIC_PALETTE;
    Route route = Route::Indexed;
    switch (l.photometric) {
        case PHOTOMETRIC_RGB: route = Route::Colour; break;
        case PHOTOMETRIC_SEPARATED: route = l.colourSamples == 4 ? Route::Colour : Route::Library; break;
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV: route = Route::Library; break;
        case PHOTOMETRIC_PALETTE: route = l.bits > 8 ? Route::Colour : Route::Indexed; break;
        default: route = IsLab(l.photometric) && l.samples >= 3 ? Route::Lab : Route::Indexed; break;
    }
    if (route != Route::Library) {
        const std::string unsupported = TiffSampleScale::Unsupported(l.bits, l.format);
        if (!unsupported.empty()) return Fail(unsupported);
        if (route == Route::Colour && l.photometric == PHOTOMETRIC_RGB && l.colourSamples < 3) {
            return Fail("the RGB page has fewer than three colour samples");
        }
    }
    // Gray and palette pages carry one colour sample; beyond a second one (alpha), further
    // samples must be declared as extra samples, or the layout is not one this reader knows.
    if (oneColourSample && l.samples >= 3 && l.colourSamples != 1) {
        return Fail("the TIFF page has more samples per pixel than its colour model uses");
    }

    const std::uint64_t planeRowBytes = static_cast<std::uint64_t>(TIFFScanlineSize64(handle));
    if (planeRowBytes == 0) return Fail("the TIFF page declares no pixels");
    const std::string tooShort = TiffBlockReader::CheckDataCanFill(handle, l.height, l.rowsPerStrip, planeRowBytes);
    if (!tooShort.empty()) return Fail(tooShort);

    bool ok = false;
    switch (route) {
        case Route::Library: ok = DecodeRgba(l.width, l.height); break;
        case Route::Colour:
            widePalette = l.photometric == PHOTOMETRIC_PALETTE;
            ok = DecodeSamples(l, route);
            break;
        case Route::Lab: ok = DecodeSamples(l, route); break;
        case Route::Indexed: ok = DecodeSamples(l, route); break;
    }
    if (!ok) return false;
    xDpi = dpi[0];
    yDpi = dpi[1];
    xDpiFromFile = dpiFromFile[0];
    yDpiFromFile = dpiFromFile[1];
    if (!ApplyOrientation()) return Fail("not enough memory for the page");
    currentPage = page;
    return true;
}

bool CtImageTIF::DecodeRgba(std::uint32_t width, std::uint32_t height) {
    if (!Allocate(width, height, 24)) return Fail("not enough memory for the page");
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[count]);
    if (!words) return Fail("not enough memory for the page");
    // The rows are read as stored; the orientation is applied afterwards, as on every route.
    TIFFSetField(handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!TIFFReadRGBAImage(handle, width, height, words.get(), 1)) return Fail("the page cannot be decoded");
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
        // Samples below 8 bits keep their values in the raster, so their ramp spans their own
        // range; wider samples were reduced to 8 bits and use the full ramp.
        const std::uint32_t levels = bits < 8 ? (1u << bits) : 256;
        for (std::uint32_t i = 0; i < levels && i < entries; ++i) {
            const std::uint32_t level = i * 255 / (levels - 1);
            const auto v = static_cast<std::uint8_t>(white0 ? 255 - level : level);
            set(i, v, v, v);
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (bits <= 8 && TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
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

bool CtImageTIF::DecodeSamples(const Layout& l, Route route) {
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const bool alpha = l.alphaSample >= 0 && l.alphaSample < l.samples;
    const bool plainInteger = l.format != SAMPLEFORMAT_INT && l.format != SAMPLEFORMAT_IEEEFP;
    // Indexed rasters: 1 and 4 bits as they are, when nothing else needs a sample of its own;
    // 8 bits for everything else (values below 8 bits kept, wider or unusual ones scaled).
    int depth = 24;
    std::uint16_t rampBits = 8;
    if (route == Route::Indexed) {
        depth = 8;
        if (plainInteger && !alpha && (l.bits == 1 || l.bits == 4)) depth = l.bits;
        if (plainInteger && l.bits < 8) rampBits = l.bits;
        if (l.photometric == PHOTOMETRIC_PALETTE) rampBits = l.bits;
    }
    if (!Allocate(l.width, l.height, depth)) return Fail("not enough memory for the page");
    if (alpha && !alphaMask.Allocate(l.width, l.height, 8)) return Fail("not enough memory for the page");
    if (depth != 24) BuildPalette(l.photometric, rampBits);
    std::memset(pixels.get(), 0, header.biSizeImage);  // row padding stays deterministic

    // A palette page of more than 8 bits: its colour map, 8 bits per component.
    std::vector<std::uint8_t> colourMap;
    if (route == Route::Colour && l.photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (l.bits > 16 || !TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
            return Fail("the palette page has no usable colour map");
        }
        const std::size_t n = std::size_t{1} << l.bits;
        bool wide = false;
        for (std::size_t i = 0; i < n && !wide; ++i) wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
        colourMap.resize(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t c[3] = {blue[i], green[i], red[i]};
            for (int k = 0; k < 3; ++k) colourMap[3 * i + k] = static_cast<std::uint8_t>(wide ? c[k] * 255u / 65535u : c[k] & 0xFF);
        }
    }

    const std::uint16_t planesNeeded =
        separate ? static_cast<std::uint16_t>(std::max<int>(route == Route::Indexed ? 1 : l.colourSamples,
                                                            alpha ? l.alphaSample + 1 : 0))
                 : 1;
    const std::uint64_t planeRowBytes =
        (std::uint64_t{separate ? 1u : l.samples} * l.bits * l.width + 7) / 8;
    TiffBlockReader reader;
    std::string error;
    if (!reader.Begin(handle, l.width, l.height, l.rowsPerStrip, planesNeeded, planeRowBytes, error)) {
        return Fail(error);
    }
    TiffSampleScale scale(l.bits, l.format);
    if (l.format == SAMPLEFORMAT_IEEEFP && route != Route::Lab) {
        double low = 0, high = 1;
        if (!FloatRange(l, route, planesNeeded, planeRowBytes, scale, low, high)) return false;
        scale.SetRange(low, high);
        // The range took a pass over the data: read it again from the top.
        if (!reader.Begin(handle, l.width, l.height, l.rowsPerStrip, planesNeeded, planeRowBytes, error)) {
            return Fail(error);
        }
    }
    const bool fastRgb = route == Route::Colour && l.photometric == PHOTOMETRIC_RGB && !separate && l.bits == 8 &&
                         plainInteger && !alpha;
    const bool rawIndex = route == Route::Indexed && plainInteger;
    const bool unpremultiplyGray = l.associated && l.photometric == PHOTOMETRIC_MINISBLACK;

    std::uint32_t first = 0, count = 0;
    while (reader.Next(first, count, error)) {
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::uint32_t y = l.height - 1 - (first + j);
            std::uint8_t* out = Row(y);
            // Where sample s of pixel x lies: its row and its index in that row.
            const std::uint8_t* contiguous = reader.Row(0, j);
            auto at = [&](std::uint16_t s, std::uint32_t x, const std::uint8_t*& row) -> std::uint64_t {
                if (separate) {
                    row = reader.Row(s, j);
                    return x;
                }
                row = contiguous;
                return std::uint64_t{x} * l.samples + s;
            };
            auto sample = [&](std::uint16_t s, std::uint32_t x) {
                const std::uint8_t* row;
                const std::uint64_t i = at(s, x, row);
                return scale(row, i);
            };
            std::uint8_t* alphaRow = alpha ? alphaMask.Row(y) : nullptr;
            if (alpha) {
                for (std::uint32_t x = 0; x < l.width; ++x) alphaRow[x] = sample(static_cast<std::uint16_t>(l.alphaSample), x);
            }

            if (route == Route::Lab) {
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    const std::uint8_t* row;
                    const std::uint64_t s = at(0, x, row);
                    const std::uint64_t step = separate ? 0 : 1;
                    const std::uint8_t* rowA = row;
                    const std::uint8_t* rowB = row;
                    std::uint64_t ia = s + step, ib = s + 2 * step;
                    if (separate) ia = at(1, x, rowA), ib = at(2, x, rowB);
                    LabToBgr(SampleByte(row, s, l.bits), static_cast<std::int8_t>(SampleByte(rowA, ia, l.bits)),
                             static_cast<std::int8_t>(SampleByte(rowB, ib, l.bits)), out + 3 * std::size_t{x});
                }
            } else if (route == Route::Indexed) {
                if (rawIndex && !separate && l.samples == 1 && l.bits == depth) {
                    std::memcpy(out, contiguous, static_cast<std::size_t>(std::min<std::uint64_t>(stride, planeRowBytes)));
                } else {
                    for (std::uint32_t x = 0; x < l.width; ++x) {
                        const std::uint8_t* row;
                        const std::uint64_t i = at(0, x, row);
                        std::uint8_t v = rawIndex ? SampleByte(row, i, l.bits) : scale(row, i);
                        if (unpremultiplyGray && alphaRow[x] > 0 && alphaRow[x] < 255) {
                            v = static_cast<std::uint8_t>(std::min(255u, (v * 255u + alphaRow[x] / 2) / alphaRow[x]));
                        }
                        SetIndex(x, y, v);
                    }
                }
            } else if (fastRgb) {
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    const std::uint8_t* p = contiguous + std::size_t{x} * l.samples;
                    out[3 * x] = p[2];
                    out[3 * x + 1] = p[1];
                    out[3 * x + 2] = p[0];
                }
            } else {
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    std::uint8_t* bgr = out + 3 * std::size_t{x};
                    if (l.photometric == PHOTOMETRIC_PALETTE) {
                        const std::uint8_t* row;
                        const std::uint64_t i = at(0, x, row);
                        const std::uint64_t index = scale.Raw(row, i);
                        std::memcpy(bgr, colourMap.data() + 3 * index, 3);
                    } else if (l.photometric == PHOTOMETRIC_SEPARATED) {
                        // Ink to light as libtiff's own reader does: each colour times the paper
                        // left by black.
                        const unsigned k = 255u - sample(3, x);
                        bgr[0] = static_cast<std::uint8_t>(k * (255u - sample(2, x)) / 255u);
                        bgr[1] = static_cast<std::uint8_t>(k * (255u - sample(1, x)) / 255u);
                        bgr[2] = static_cast<std::uint8_t>(k * (255u - sample(0, x)) / 255u);
                    } else {
                        bgr[0] = sample(2, x);
                        bgr[1] = sample(1, x);
                        bgr[2] = sample(0, x);
                    }
                    if (l.associated && alpha && alphaRow[x] > 0 && alphaRow[x] < 255) {
                        const unsigned a = alphaRow[x];
                        for (int k = 0; k < 3; ++k) bgr[k] = static_cast<std::uint8_t>(std::min(255u, (bgr[k] * 255u + a / 2) / a));
                    }
                }
            }
        }
    }
    if (!error.empty()) return Fail(error);
    return true;
}

// The range of floating-point samples shown from black to white: SMinSampleValue and
// SMaxSampleValue when the file gives them; else [0, 1] (values a little outside it, between -1
// and 2, are clamped: overshoot of processing); else the page's own range (from 0, or from its
// lowest value when that is negative), as floats on a scale of 0 to 255 or 65535 are common.
bool CtImageTIF::FloatRange(const Layout& l, Route route, std::uint16_t planes, std::uint64_t planeRowBytes,
                            const TiffSampleScale& scale, double& low, double& high) {
    double tagLow = 0, tagHigh = 0;
    if (TIFFGetField(handle, TIFFTAG_SMINSAMPLEVALUE, &tagLow) && TIFFGetField(handle, TIFFTAG_SMAXSAMPLEVALUE, &tagHigh) &&
        std::isfinite(tagLow) && std::isfinite(tagHigh) && tagHigh > tagLow) {
        low = tagLow;
        high = tagHigh;
        return true;
    }
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const std::uint16_t colours = route == Route::Indexed ? 1 : l.colourSamples;
    TiffBlockReader reader;
    std::string error;
    if (!reader.Begin(handle, l.width, l.height, l.rowsPerStrip, planes, planeRowBytes, error)) return Fail(error);
    double lowest = 0, highest = 1;
    std::uint32_t first = 0, count = 0;
    while (reader.Next(first, count, error)) {
        for (std::uint32_t j = 0; j < count; ++j) {
            for (std::uint16_t s = 0; s < colours; ++s) {
                const std::uint8_t* row = reader.Row(separate ? s : 0, j);
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    const double v = scale.Value(scale.Raw(row, separate ? x : std::uint64_t{x} * l.samples + s));
                    if (!std::isfinite(v)) continue;
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
            }
        }
    }
    if (!error.empty()) return Fail(error);
    if (lowest >= -1 && highest <= 2) {
        low = 0, high = 1;
    } else {
        low = lowest, high = highest;
    }
    return true;
}

bool CtImageTIF::ApplyOrientation() {
    auto both = [this](bool (CtImage::*step)()) {
        if (!(this->*step)()) return false;
        return !alphaMask.pixels || (alphaMask.*step)();
    };
    bool ok = true;
    switch (orientation) {
        case 2: ok = both(&CtImage::MirrorLeftRight); break;
        case 3: ok = both(&CtImage::FlipTopBottom) && both(&CtImage::MirrorLeftRight); break;
        case 4: ok = both(&CtImage::FlipTopBottom); break;
        case 5: ok = both(&CtImage::RotateClockwise) && both(&CtImage::MirrorLeftRight); break;
        case 6: ok = both(&CtImage::RotateClockwise); break;
        case 7: ok = both(&CtImage::RotateCounterClockwise) && both(&CtImage::MirrorLeftRight); break;
        case 8: ok = both(&CtImage::RotateCounterClockwise); break;
        default: break;
    }
    // A transposed page's columns are the stored rows: the resolutions trade places too.
    if (ok && orientation >= 5) {
        std::swap(xDpi, yDpi);
        std::swap(xDpiFromFile, yDpiFromFile);
    }
    return ok;
}

}  // namespace quorvel
