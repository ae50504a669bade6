// The GIF source: every frame of a GIF becomes a page showing the frame composed as a viewer
// shows it (GifReader), one point per pixel (the format carries no resolution; a default
// resolution of the run applies). Nothing is lost:
//
//  * a composed frame whose colours fit 256 palette entries (with one more for the transparent
//    pixels, where there are any) is a Flate indexed image. The palette starts as the frame's
//    own colour table, so a plain GIF keeps its indices; colours earlier frames left on the
//    canvas take free entries. Transparent pixels are a colour-key /Mask on their own entry
//    (the frame's transparent index where it has one).
//  * otherwise (frames over several colour tables) a Flate RGB image, its transparent pixels an
//    8-bit soft mask of 0 and 255.
//
// A frame that cannot be decoded ends the file (the frames after it cannot be found); a frame
// the writer refuses costs only itself. The pages before either stay.
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "sources/WholeFile.h"
#include "sources/raster/GifReader.h"
#include "sources/raster/RasterEncoders.h"
#include "sources/raster/RgbImageWriters.h"

namespace quorvel {

namespace {

using Pixel = GifReader::Pixel;

std::uint32_t Key(const Pixel& p) { return std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue; }

// Colours to palette indices: an open-addressing table far larger than the 256 entries it holds.
class PaletteIndex {
public:
    PaletteIndex() { slots_.fill(kEmpty); }
    // The index of `key`, or -1.
    int Find(std::uint32_t key) const {
        for (std::size_t i = Hash(key);; i = (i + 1) % slots_.size()) {
            if (slots_[i] == kEmpty) return -1;
            if ((slots_[i] & 0xFFFFFF) == key) return static_cast<int>(slots_[i] >> 24);
        }
    }
    void Add(std::uint32_t key, int index) {
        std::size_t i = Hash(key);
        while (slots_[i] != kEmpty) i = (i + 1) % slots_.size();
        slots_[i] = static_cast<std::uint32_t>(index) << 24 | key;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // white is never stored (see FramePalette)
    static std::size_t Hash(std::uint32_t key) { return (key * 2654435761u) >> 22; }
    std::array<std::uint32_t, 1024> slots_;
};

// The palette of one composed frame. False when its colours need more than 256 entries.
struct FramePalette {
    std::array<std::uint8_t, 1024> bgrx{};  // 256 entries blue, green, red, 0
    PaletteIndex index;
    int key = -1;  // the transparent pixels' entry, -1 when every pixel is opaque
    int white = -1;  // white's entry: white in entry 255 would look like an empty slot, so it is kept here

    int Lookup(const Pixel& p) const {
        if (p.alpha == 0) return key;
        const std::uint32_t k = Key(p);
        if (k == 0xFFFFFF) return white;
        return index.Find(k);
    }

    bool Build(const GifReader& reader) {
        std::array<bool, 256> used{};
        const int transparent = reader.FrameTransparentIndex();
        if (transparent >= 0 && transparent < 256) used[static_cast<std::size_t>(transparent)] = true;
        auto add = [&](const Pixel& p, int i) {
            used[static_cast<std::size_t>(i)] = true;
            bgrx[4 * i] = p.blue;
            bgrx[4 * i + 1] = p.green;
            bgrx[4 * i + 2] = p.red;
            if (Key(p) == 0xFFFFFF) white = i;
            else index.Add(Key(p), i);
        };
        const std::vector<Pixel>& colours = reader.FrameColours();
        for (std::size_t i = 0; i < colours.size() && i < 256; ++i) {
            if (static_cast<int>(i) == transparent || Lookup(colours[i]) >= 0) continue;
            add(colours[i], static_cast<int>(i));
        }
        std::size_t free = 0;
        auto nextFree = [&]() -> int {
            while (free < used.size() && used[free]) ++free;
            return free < used.size() ? static_cast<int>(free) : -1;
        };
        bool anyTransparent = false;
        for (const Pixel& p : reader.Canvas()) {
            if (p.alpha == 0) {
                anyTransparent = true;
            } else if (Lookup(p) < 0) {
                const int i = nextFree();
                if (i < 0) return false;
                add(p, i);
            }
        }
        if (anyTransparent) {
            key = transparent >= 0 && transparent < 256 ? transparent : nextFree();
            if (key < 0) return false;
            used[static_cast<std::size_t>(key)] = true;
        }
        // Entries no pixel uses show white, as in every colour table the converter writes.
        for (std::size_t i = 0; i < 256; ++i) {
            if (!used[i]) bgrx[4 * i] = bgrx[4 * i + 1] = bgrx[4 * i + 2] = 255;
        }
        return true;
    }
};

bool WriteIndexedFrame(PdfPage& page, const GifReader& reader, const FramePalette& palette) {
    const std::uint32_t width = reader.Width();
    const Pixel* canvas = reader.Canvas().data();
    std::vector<std::uint8_t> row(width);
    const RowSource rows = [&](std::uint32_t y) {
        const Pixel* p = canvas + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(palette.Lookup(p[x]));
        return row.data();
    };
    return WriteIndexedImage(page, palette.bgrx.data(), 256, width, reader.Height(), 8, rows, nullptr, palette.key);
}

bool WriteRgbFrame(PdfPage& page, const GifReader& reader) {
    const std::uint32_t width = reader.Width();
    const Pixel* canvas = reader.Canvas().data();
    bool anyTransparent = false;
    for (const Pixel& p : reader.Canvas()) anyTransparent = anyTransparent || p.alpha == 0;
    std::vector<std::uint8_t> colour(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> alpha(width);
    const RowSource rgb = [&](std::uint32_t y) {
        const Pixel* p = canvas + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            colour[3 * x] = p[x].red;
            colour[3 * x + 1] = p[x].green;
            colour[3 * x + 2] = p[x].blue;
        }
        return colour.data();
    };
    const RowSource mask = [&](std::uint32_t y) {
        const Pixel* p = canvas + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) alpha[x] = p[x].alpha;
        return alpha.data();
    };
    return WriteFlateRgbImage(page, width, reader.Height(), rgb, anyTransparent ? mask : RowSource());
}

}  // namespace

bool PdfPage::AddGifFrame(const GifReader& reader) {
    try {
        FramePalette palette;
        const bool written = palette.Build(reader) ? WriteIndexedFrame(*this, reader, palette) : WriteRgbFrame(*this, reader);
        if (!written) return false;
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to convert the frame");
    }
    if (!WritePage(ImageExtent{reader.Width(), reader.Height()})) return false;
    document.Stream().Flush();
    return true;
}

bool PdfDocument::AddGifFile(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadWholeFile(path, data, reason)) return Fail(reason);
    std::vector<std::pair<int, std::string>> skipped;
    bool anyPage = false;
    try {
        GifReader reader(std::move(data));
        if (!reader.Open()) return Fail(reader.Error());
        const int frames = reader.FrameCount();
        int i = 0;
        for (; i < frames; ++i) {
            if (i > 0 && StopRequested()) break;  // the pages written so far stay
            AnnouncePage(i, frames);
            if (!reader.NextFrame()) {
                skipped.emplace_back(i, reader.Error());
                break;
            }
            if (TryAddPage(path, [&](PdfPage& page) { return page.AddGifFrame(reader); })) {
                anyPage = true;
            } else {
                skipped.emplace_back(i, FailureReason());
            }
        }
        if (i == frames && !reader.StructureError().empty()) skipped.emplace_back(frames, reader.StructureError());
    } catch (const std::bad_alloc&) {
        skipped.emplace_back(static_cast<int>(skipped.size()), "not enough memory to convert the GIF");
    }
    ReportSkippedPages(path, anyPage, skipped);
    return anyPage;
}

}  // namespace quorvel
