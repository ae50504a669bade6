#include "sources/jbig2/Jbig2Route.h"

#include <leptonica/allheaders.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "sources/jbig2/Jbig2Encoder.h"

namespace quorvel {

namespace {

// Leptonica's global state, as it touches us:
// * its message level is one process-wide setting; it prints to stderr by default, so it is
//   turned off once, for everyone, the first time a page takes this route;
// * reading a TIFF file, it sets libtiff's process-wide warning and error handlers to none (and
//   leaves them so). Our own TIFF handles install per-handle handlers, which take precedence.
// Everything else (images, files) is per call, so pages may be read on several threads at once.
void SilenceLeptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Page `pageIndex` of a TIFF file, or the one image of any other file Leptonica reads.
// Leptonica turns and mirrors TIFF pages as their Orientation tag says while reading them.
PixPtr ReadPage(const std::string& path, int pageIndex) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return nullptr;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatStream(file.get(), &format) != 0) return nullptr;
    std::rewind(file.get());
    if (L_FORMAT_IS_TIFF(format)) return PixPtr(pixReadStreamTiff(file.get(), pageIndex));
    if (pageIndex != 0) return nullptr;
    return PixPtr(pixReadStream(file.get(), 0));
}

std::uint32_t Luminance(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (601 * green + 306 * red + 117 * blue) >> 10;
}

// Leptonica gives a bilevel page with a two-colour map other than black and white as 8-bit gray
// or 32-bit colour once the map is removed. Such a page is brought back to 1 bit the way the
// Group 4 route shows it: the darker colour black, the lighter white (a page of one colour is
// black when that colour is dark). A page with more than two colours is not bilevel: null.
PixPtr ToBilevel(PIX* pix) {
    const l_int32 depth = pixGetDepth(pix);
    if (depth == 1) return PixPtr(pixClone(pix));
    PixPtr source;
    if (depth == 32) {
        source.reset(pixClone(pix));
    } else {
        source.reset(pixConvertTo8(pix, 0));
        if (!source || pixGetDepth(source.get()) != 8) return nullptr;
    }
    const l_int32 width = pixGetWidth(source.get());
    const l_int32 height = pixGetHeight(source.get());
    const l_int32 wpl = pixGetWpl(source.get());
    const l_uint32* data = pixGetData(source.get());
    auto valueAt = [&](l_int32 x, l_int32 y) -> l_uint32 {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        return depth == 32 ? (line[x] >> 8) : GET_DATA_BYTE(line, x);  // RGB, alpha dropped
    };
    auto luminanceOf = [&](l_uint32 value) {
        return depth == 32 ? Luminance(value >> 16, (value >> 8) & 0xFF, value & 0xFF) : value;
    };

    std::array<l_uint32, 2> colours{};
    int found = 0;
    for (l_int32 y = 0; y < height; ++y) {
        for (l_int32 x = 0; x < width; ++x) {
            const l_uint32 v = valueAt(x, y);
            if (found > 0 && v == colours[0]) continue;
            if (found > 1 && v == colours[1]) continue;
            if (found == 2) return nullptr;
            colours[found++] = v;
        }
    }
    if (found == 0) return nullptr;
    l_uint32 black;
    if (found == 1) {
        if (luminanceOf(colours[0]) >= 128) {
            PixPtr white(pixCreate(width, height, 1));
            if (white) pixCopyResolution(white.get(), pix);
            return white;
        }
        black = colours[0];
    } else {
        const std::uint32_t l0 = luminanceOf(colours[0]);
        const std::uint32_t l1 = luminanceOf(colours[1]);
        black = (l0 < l1 || (l0 == l1 && colours[0] < colours[1])) ? colours[0] : colours[1];
    }
    PixPtr bilevel(pixCreate(width, height, 1));
    if (!bilevel) return nullptr;
    pixCopyResolution(bilevel.get(), pix);
    l_uint32* out = pixGetData(bilevel.get());
    const l_int32 outWpl = pixGetWpl(bilevel.get());
    for (l_int32 y = 0; y < height; ++y) {
        l_uint32* line = out + static_cast<std::size_t>(y) * outWpl;
        for (l_int32 x = 0; x < width; ++x) {
            if (valueAt(x, y) == black) SET_DATA_BIT(line, x);
        }
    }
    return bilevel;
}

}  // namespace

bool WriteJbig2Image(PdfPage& page, const std::string& path, int pageIndex, int /*orientation*/,
                     std::uint32_t width, std::uint32_t height) {
    // The orientation needs no step here: Leptonica applies the page's Orientation tag itself,
    // with the same turns and mirrors the TIFF reader makes, so the page already stands as its
    // Group 4 form does. A BMP has orientation 1.
    SilenceLeptonica();
    if (pageIndex < 0) return page.Fail("JBIG2: no such page");
    PixPtr read = ReadPage(path, pageIndex);
    if (!read) return page.Fail(Format("JBIG2: Leptonica cannot read page %d of the file", pageIndex + 1));
    PixPtr plain(pixRemoveColormap(read.get(), REMOVE_CMAP_BASED_ON_SRC));
    read.reset();
    if (!plain) return page.Fail("JBIG2: Leptonica cannot remove the colour map of the page");
    PixPtr bilevel = ToBilevel(plain.get());
    if (!bilevel) return page.Fail("JBIG2: the page as Leptonica reads it is not a two-colour image");
    if (static_cast<std::uint32_t>(pixGetWidth(bilevel.get())) != width ||
        static_cast<std::uint32_t>(pixGetHeight(bilevel.get())) != height) {
        return page.Fail(Format("JBIG2: Leptonica reads the page as %d x %d pixels, not %u x %u",
                                pixGetWidth(bilevel.get()), pixGetHeight(bilevel.get()), width, height));
    }

    // Leptonica keeps 1-bit rows as 32-bit words with the leftmost pixel in the most significant
    // bit; swapped to memory order (nothing to do on a big-endian machine), the rows are the
    // leftmost-pixel-first bytes the encoder reads. The image is ours alone to change.
    if (pixEndianByteSwap(bilevel.get()) != 0) return page.Fail("JBIG2: Leptonica cannot reorder the page's rows");
    WriteJbig2Bitmap(page, reinterpret_cast<const std::uint8_t*>(pixGetData(bilevel.get())),
                     static_cast<std::size_t>(pixGetWpl(bilevel.get())) * 4, width, height,
                     PixelsPerMetre(pixGetXRes(bilevel.get())), PixelsPerMetre(pixGetYRes(bilevel.get())));
    return true;
}

void WriteJbig2Bitmap(PdfPage& page, const std::uint8_t* rows, std::size_t stride, std::uint32_t width,
                      std::uint32_t height, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre) {
    const std::vector<std::uint8_t> code =
        EncodeJbig2Generic(rows, stride, width, height, xPixelsPerMetre, yPixelsPerMetre);
    PdfOutputStream& out = page.document.Stream();
    const std::uint32_t number = page.BeginImageObject();
    page.imageObjectNumber = number;
    out.Write(Format("%ld 0 obj\r<</Type /XObject\n/Subtype /Image\n/Width %i\n/Height %i\n"
                     "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n",
                     static_cast<long>(number), static_cast<int>(width), static_cast<int>(height)));
    out.Write(Format("/Length %lu\n/Filter [/JBIG2Decode]\n>>\nstream\n", static_cast<unsigned long>(code.size())));
    out.Write(code.data(), code.size());
    out.Write("\nendstream\nendobj\n");
}

}  // namespace quorvel
