/*
 * Turns a GIF held in memory into a sequence of composed screens, in two passes over the same
 * bytes. Open runs Survey, whose Scan lists the frames without decoding pixels, then clips them to
 * the screen and bounds the memory and frame count before the canvas is allocated. A second
 * decoder then starts from the first byte, and each NextFrame call draws the next listed frame
 * over what earlier ones left in canvas_. Open must succeed before NextFrame can, and frames come
 * only in file order because a frame may depend on those before it. Failures return false with the
 * reason in error_, while damage after at least one usable frame goes to structureError_ and keeps
 * the frames already found.
 */
#include "sources/raster/GifReader.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

// libgif's read callback: copies at most what is left and moves the position on. A short count at
// the end of the data is how libgif learns that the file is truncated. The position never passes
// size, so the subtraction cannot wrap.
int ReadFromMemory(GifFileType* gif, GifByteType* bytes, int count) {
    auto* input = static_cast<GifReader::Input*>(gif->UserData);
    const std::size_t take =
        std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0, input->size - input->at);
    if (take > 0) std::memcpy(bytes, input->data + input->at, take);
    input->at += take;
    return static_cast<int>(take);
}

// GifErrorString returns null for codes it does not know, so the number is shown instead.
std::string LibgifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : Format("error %d", code);
}

std::string LibgifError(const GifFileType* gif) { return LibgifError(gif->Error); }

// The LZW minimum code size of the frame whose image descriptor starts at `input.at` (after its
// separator); -1 when the file ends first.
int LzwCodeSize(const GifReader::Input& input) {
    // Nine descriptor bytes put `at` just past the flags byte, which is the last of them.
    std::size_t at = input.at + 9;
    if (at > input.size) return -1;
    const std::uint8_t flags = input.data[at - 1];
    // The top bit announces a local colour table of 2 << (flags & 7) entries of three bytes each.
    // Flags 0x87 give 256 entries, so 768 bytes are stepped over to reach the code size.
    if (flags & 0x80) at += 3 * (std::size_t{2} << (flags & 7));
    return at < input.size ? input.data[at] : -1;
}

// Skips the sub-blocks of an extension whose first block is `block`.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
    // libgif sets block to null at the terminator that ends the extension, so a null block on
    // entry means there is nothing to skip.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

}  // namespace

GifReader::GifReader(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

GifReader::~GifReader() {
    if (gif_) {
        int ignored = 0;
        DGifCloseFile(gif_, &ignored);
    }
}

bool GifReader::Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

// Rewinds `input` to the start of data_ and opens a decoder on it. The decoder keeps the address
// of `input`, so that object and data_ must stay in place until the decoder is closed; each pass
// therefore has an Input of its own. Returns null with error_ set on failure.
GifFileType* GifReader::OpenDecoder(Input& input) {
    input = Input{data_.data(), data_.size(), 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &code);
    if (!gif) Fail(code == D_GIF_ERR_NOT_GIF_FILE ? "not a GIF file (wrong signature)"
                                                  : "not a readable GIF file (libgif: " + LibgifError(code) + ")");
    return gif;
}

// The first pass: every frame's place, disposal and transparent index, the image data skipped
// block by block without decoding them.
bool GifReader::Scan() {
    GifFileType* gif = OpenDecoder(scanInput_);
    if (!gif) return false;
    // A zero or negative size becomes 0, which Survey takes as a screen without size.
    width_ = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    height_ = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    // Collects the control values of extensions until the image they precede arrives.
    Frame pending;
    // A break inside the switch leaves only the switch, so a case that ends the scan sets this
    // too.
    bool done = false;
    while (!done) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            structureError_ = Format("the data after frame %zu are damaged (libgif: %s)", frames_.size(),
                                     LibgifError(gif).c_str());
            break;
        }
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                const std::size_t n = frames_.size() + 1;
                // The LZW minimum code size follows the descriptor (9 bytes) and its colour
                // table; libgif refuses more than 8 bits while reading the descriptor.
                const int lzwSize = LzwCodeSize(scanInput_);
                // A result of -1 passes this test, and DGifGetImageDesc then reports the truncated
                // data itself.
                if (lzwSize > 8) {
                    structureError_ = Format("frame %zu cannot be read: its LZW minimum code size is %d, past the 8 "
                                             "bits GIF allows, which libgif refuses",
                                             n, lzwSize);
                    done = true;
                    break;
                }
                if (DGifGetImageDesc(gif) == GIF_ERROR) {
                    structureError_ = Format("frame %zu cannot be read (libgif: %s)", n, LibgifError(gif).c_str());
                    done = true;
                    break;
                }
                const GifImageDesc& desc = gif->Image;
                if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
                    structureError_ = Format("frame %zu has no pixels", n);
                    done = true;
                    break;
                }
                int codeSize = 0;
                GifByteType* block = nullptr;
                // Fetches the compressed sub-blocks raw until a null block marks their end,
                // leaving the decoder at the next record.
                bool skipped = DGifGetCode(gif, &codeSize, &block) != GIF_ERROR;
                while (skipped && block) skipped = DGifGetCodeNext(gif, &block) != GIF_ERROR;
                if (!skipped) {
                    structureError_ = Format("the image data of frame %zu are damaged (libgif: %s)", n,
                                             LibgifError(gif).c_str());
                    done = true;
                    break;
                }
                pending.left = static_cast<std::uint32_t>(desc.Left);
                pending.top = static_cast<std::uint32_t>(desc.Top);
                pending.width = static_cast<std::uint32_t>(desc.Width);
                pending.height = static_cast<std::uint32_t>(desc.Height);
                pending.interlaced = desc.Interlace;
                frames_.push_back(pending);
                pending = Frame{};  // a graphic control block applies to one frame
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* block = nullptr;
                bool read = DGifGetExtension(gif, &code, &block) != GIF_ERROR;
                // block[0] is the length of the sub-block and its data start at block[1]; a
                // graphic control block holds exactly 4 bytes.
                if (read && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                    GraphicsControlBlock control{};
                    if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_ERROR) {
                        pending.disposal = control.DisposalMode;
                        // libgif gives -1 when the frame has no transparent colour, which no pixel
                        // index can equal.
                        pending.transparent = control.TransparentColor;
                    }
                }
                if (!read || !SkipExtension(gif, block)) {
                    structureError_ = Format("an extension after frame %zu is damaged (libgif: %s)", frames_.size(),
                                             LibgifError(gif).c_str());
                    done = true;
                }
                break;
            }
            case TERMINATE_RECORD_TYPE: done = true; break;
            default:
                structureError_ = Format("the data after frame %zu are damaged", frames_.size());
                done = true;
                break;
        }
    }
    // The messages above are built before this call because they read the error code from the
    // decoder.
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
    // Damage is fatal only when no frame came before it.
    if (frames_.empty()) return Fail(structureError_.empty() ? "the GIF file holds no image" : structureError_);
    return true;
}

// Settles the screen size, each frame's visible part and the number of frames kept. Scan has
// refused frames without pixels, so both screen sides are above zero once the first loop has run,
// and the division by `pixels` further down is defined.
bool GifReader::Survey() {
    if (!Scan()) return false;
    // A screen without size grows to hold every frame whole; otherwise frames are cut at its edges.
    if (width_ == 0 || height_ == 0) {
        for (const Frame& f : frames_) {
            width_ = std::max(width_, f.left + f.width);
            height_ = std::max(height_, f.top + f.height);
        }
    }
    for (Frame& f : frames_) {
        // On a screen 100 wide, a frame at left 90 and 20 wide shows 10 columns; one starting at
        // 100 or beyond shows none. Testing left first keeps the unsigned subtraction from
        // wrapping.
        f.shownWidth = f.left < width_ ? std::min(f.width, width_ - f.left) : 0;
        f.shownHeight = f.top < height_ ? std::min(f.height, height_ - f.top) : 0;
    }
    const std::uint64_t pixels = std::uint64_t{width_} * height_;
    const std::uint64_t bound = kPixelsPerByte * data_.size();
    // The fixed maximum applies to every file, the ratio to file size only to screens above
    // kUncheckedPixels, so a small file with a modest blank screen still opens.
    if (pixels > kMaxCanvasPixels || (pixels > kUncheckedPixels && pixels > bound)) {
        return Fail(Format("the GIF's screen of %u x %u pixels is too large for a file of %zu bytes", width_, height_,
                           data_.size()));
    }
    const std::uint64_t total = std::max(kUncheckedTotalPixels, kPagePixelsPerByte * data_.size());
    // With a total of 1000 and screens of 300 pixels, 3 frames are kept and the message starts at
    // frame 4.
    const std::uint64_t framesAllowed = std::max<std::uint64_t>(1, total / pixels);  // the screen passed its own bound
    if (frames_.size() > framesAllowed) {
        structureError_ = Format("frames %llu to %zu are left out: a file of %zu bytes cannot hold so many pages of "
                                 "%u x %u pixels",
                                 static_cast<unsigned long long>(framesAllowed + 1), frames_.size(), data_.size(),
                                 width_, height_);
        frames_.resize(static_cast<std::size_t>(framesAllowed));
    }
    return true;
}

bool GifReader::Open() {
    if (!Survey()) return false;
    const std::uint64_t pixels = std::uint64_t{width_} * height_;
    canvas_.assign(static_cast<std::size_t>(pixels), Pixel{});
    gif_ = OpenDecoder(decodeInput_);
    return gif_ != nullptr;
}

// Composes the next frame onto canvas_. next_ advances only when all rows have been decoded; on
// damaged image data, the rows drawn before the error stay on the canvas.
bool GifReader::NextFrame() {
    if (!gif_ || next_ >= frames_.size()) return Fail("there is no further frame");
    const Frame& frame = frames_[next_];
    const std::size_t n = next_ + 1;
    auto at = [this](std::uint32_t x, std::uint32_t y) -> Pixel& {
        return canvas_[static_cast<std::size_t>(y) * width_ + x];
    };
    // The frame before goes as it asked.
    if (next_ > 0) {
        // Disposal waits until the following call so that the canvas still shows the finished
        // frame in between. Background disposal resets the area to a default Pixel, not to the
        // file's background colour; saved_ is read back row by row in the order it was filled.
        const Frame& before = frames_[next_ - 1];
        if (before.disposal == DISPOSE_BACKGROUND || before.disposal == DISPOSE_PREVIOUS) {
            const Pixel* saved = saved_.data();
            for (std::uint32_t y = 0; y < before.shownHeight; ++y) {
                for (std::uint32_t x = 0; x < before.shownWidth; ++x) {
                    at(before.left + x, before.top + y) = before.disposal == DISPOSE_PREVIOUS ? *saved++ : Pixel{};
                }
            }
        }
    }
    // To this frame's image descriptor.
    for (;;) {
        // Both passes meet the images in the same order, so the next descriptor belongs to
        // frames_[next_]. Extensions are only skipped, their control values being in the Frame
        // already.
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
            return Fail(Format("frame %zu cannot be read (libgif: %s)", n, LibgifError(gif_).c_str()));
        }
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type != EXTENSION_RECORD_TYPE) return Fail(Format("frame %zu cannot be read", n));
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR || !SkipExtension(gif_, block)) {
            return Fail(Format("frame %zu cannot be read (libgif: %s)", n, LibgifError(gif_).c_str()));
        }
    }
    if (DGifGetImageDesc(gif_) == GIF_ERROR) {
        return Fail(Format("frame %zu cannot be read (libgif: %s)", n, LibgifError(gif_).c_str()));
    }
    // The frame's own colour table takes precedence over the screen's.
    const ColorMapObject* map = gif_->Image.ColorMap ? gif_->Image.ColorMap : gif_->SColorMap;
    colours_.clear();
    if (map && map->Colors) {
        for (int i = 0; i < map->ColorCount; ++i) {
            const GifColorType& c = map->Colors[i];
            colours_.push_back(Pixel{c.Red, c.Green, c.Blue, 255});
        }
    } else {
        // Without any table, indices become grays of the same value, except that 1 is white so
        // that two-colour images show black and white.
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i == 1 ? 255 : i);
            colours_.push_back(Pixel{v, v, v, 255});
        }
    }
    transparent_ = frame.transparent;

    // The copy is taken after the earlier frame's disposal and before the first row is drawn, so
    // it holds what this frame will cover.
    if (frame.disposal == DISPOSE_PREVIOUS) {
        saved_.clear();
        for (std::uint32_t y = 0; y < frame.shownHeight; ++y) {
            for (std::uint32_t x = 0; x < frame.shownWidth; ++x) saved_.push_back(at(frame.left + x, frame.top + y));
        }
    }
    // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static const std::uint32_t kStart[4] = {0, 4, 2, 1};
    static const std::uint32_t kStep[4] = {8, 8, 4, 2};
    // For a height of 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9: each row once. It stays empty
    // for frames that are not interlaced.
    std::vector<std::uint32_t> order;
    order.reserve(frame.height);
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; frame.interlaced && y < frame.height; y += kStep[pass]) order.push_back(y);
    }
    // libgif decodes whole rows, so the buffer has the full frame width even when the screen cuts
    // the frame.
    indices_.resize(frame.width);
    for (std::uint32_t k = 0; k < frame.height; ++k) {
        const std::uint32_t y = frame.interlaced ? order[k] : k;
        if (DGifGetLine(gif_, indices_.data(), static_cast<int>(frame.width)) == GIF_ERROR) {
            return Fail(Format("the image data of frame %zu are damaged (libgif: %s)", n, LibgifError(gif_).c_str()));
        }
        // Hidden rows are decoded all the same: the LZW stream is sequential, and libgif must
        // consume it to the end before the next record can be read.
        if (y >= frame.shownHeight) continue;
        for (std::uint32_t x = 0; x < frame.shownWidth; ++x) {
            const int index = indices_[x];
            // A transparent pixel leaves what the canvas already shows.
            if (index == frame.transparent) continue;
            // An index past the end of the colour table is drawn as opaque black.
            at(frame.left + x, frame.top + y) =
                static_cast<std::size_t>(index) < colours_.size() ? colours_[index] : Pixel{0, 0, 0, 255};
        }
    }
    ++next_;
    return true;
}

}  // namespace quorvel
