// The WebP source (libwebp): a still picture becomes one page, an animation a page per frame,
// each frame composed on the canvas as a viewer shows it (libwebp's animation decoder; what no
// frame covers is transparent). Pages are one point per pixel: the format carries no resolution
// (a default resolution of the run applies).
//
// An orientation in the file's EXIF chunk turns every page upright, as for JPEG.
//
// Colour: lossless pictures (and animations whose frames are all lossless) stay lossless as a
// Flate RGB image; lossy ones become a quality-90 JPEG, as the colour of RGBA PNGs does. Alpha,
// where a pixel is not opaque, is a Flate soft mask, so the page shows the picture on white.
//
// Files that claim a canvas far beyond what their size can describe are refused before anything
// is decoded, and an animation gives at most as many pages as its size can account for (the
// same bounds as the GIF reader's); a frame that cannot be decoded ends the file, the pages
// before it stay.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "sources/ExifOrientation.h"
#include "sources/WholeFile.h"
#include "sources/raster/RgbImageWriters.h"

namespace quorvel {

namespace {

// A picture or canvas above kUncheckedPixels may have at most kPixelsPerByte pixels per byte of
// the file, and never more than kMaxPixels; an animation's pages together at most
// kPagePixelsPerByte per byte of the file or kUncheckedTotalPixels.
constexpr std::uint64_t kUncheckedPixels = std::uint64_t{1} << 24;
constexpr std::uint64_t kPixelsPerByte = 4096;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
constexpr std::uint64_t kUncheckedTotalPixels = std::uint64_t{1} << 25;
constexpr std::uint64_t kPagePixelsPerByte = 1024;

const char* StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
        default: return "error";
    }
}

std::string SizeRefusal(std::uint32_t width, std::uint32_t height, std::size_t fileBytes) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels == 0) return "the picture has no pixels";
    if (pixels > kMaxPixels || (pixels > kUncheckedPixels && pixels > kPixelsPerByte * fileBytes)) {
        return Format("a picture of %u x %u pixels is too large for a file of %zu bytes", width, height, fileBytes);
    }
    return {};
}

// The frames of an animation, composed, each a page.
struct Animation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int frames = 0;
    bool lossless = true;
};

bool ReadAnimation(const std::vector<std::uint8_t>& data, Animation& animation, std::string& reason) {
    const WebPData bytes{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&bytes);
    if (!demux) {
        reason = "not a readable animated WebP file";
        return false;
    }
    animation.width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    animation.height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    animation.frames = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
    WebPIterator frame;
    for (int i = 1; i <= animation.frames && animation.lossless; ++i) {
        if (!WebPDemuxGetFrame(demux, i, &frame)) {
            animation.lossless = false;
            break;
        }
        WebPBitstreamFeatures features;
        animation.lossless = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) == VP8_STATUS_OK &&
                             features.format == 2;
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    reason = SizeRefusal(animation.width, animation.height, data.size());
    if (reason.empty() && animation.frames <= 0) reason = "the animation has no frame";
    return reason.empty();
}

// The orientation the file's EXIF chunk gives (1 when it has none or it is unusable). Writers
// store the chunk as a TIFF-structured block, some with JPEG's "Exif\0\0" before it.
int WebpOrientation(const std::vector<std::uint8_t>& data) {
    const WebPData bytes{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&bytes);
    if (!demux) return 1;
    int orientation = 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        const std::uint8_t* block = chunk.chunk.bytes;
        std::size_t size = chunk.chunk.size;
        if (size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0) block += 6, size -= 6;
        orientation = ExifOrientation(block, size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

}  // namespace

bool PdfPage::AddWebpPicture(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, bool lossless,
                             int orientation) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    bool translucent = false;
    for (std::size_t i = 0; i < pixels && !translucent; ++i) translucent = rgba[4 * i + 3] != 255;
    try {
        std::vector<std::uint8_t> colour(static_cast<std::size_t>(width) * 3);
        std::vector<std::uint8_t> alpha(width);
        const RowSource rgb = [&](std::uint32_t y) {
            const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * width * 4;
            for (std::uint32_t x = 0; x < width; ++x, p += 4) std::memcpy(&colour[3 * x], p, 3);
            return colour.data();
        };
        const RowSource mask = [&](std::uint32_t y) {
            const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * width * 4;
            for (std::uint32_t x = 0; x < width; ++x) alpha[x] = p[4 * x + 3];
            return alpha.data();
        };
        const RowSource alphaRows = translucent ? mask : RowSource();
        const bool written = lossless ? WriteFlateRgbImage(*this, width, height, rgb, alphaRows)
                                      : WriteJpeg90Image(*this, width, height, rgb, alphaRows);
        if (!written) return false;
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to convert the picture");
    }
    if (!WritePage(ImageExtent{width, height, 0, 0, orientation})) return false;
    document.Stream().Flush();
    return true;
}

bool PdfDocument::AddWebpFile(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadWholeFile(path, data, reason)) return Fail(reason);
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) {
        const bool riff = data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
                          std::memcmp(data.data() + 8, "WEBP", 4) == 0;
        return Fail(riff ? std::string("not a readable WebP file (libwebp: ") + StatusText(status) + ")"
                         : "not a WebP file (wrong signature)");
    }

    // Phones store pictures as taken and say in EXIF how to turn them, as with JPEG.
    const int orientation = ignoreOrientation ? 1 : WebpOrientation(data);
    if (!features.has_animation) {
        AnnouncePage(0, 1);
        const auto width = static_cast<std::uint32_t>(features.width);
        const auto height = static_cast<std::uint32_t>(features.height);
        reason = SizeRefusal(width, height, data.size());
        if (!reason.empty()) return Fail(reason);
        try {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
            if (!WebPDecodeRGBAInto(data.data(), data.size(), rgba.data(), rgba.size(), static_cast<int>(width) * 4)) {
                return Fail("damaged WebP image data");
            }
            data = {};
            return TryAddPage(path, [&](PdfPage& page) {
                return page.AddWebpPicture(rgba.data(), width, height, features.format == 2, orientation);
            });
        } catch (const std::bad_alloc&) {
            return Fail("not enough memory to convert the picture");
        }
    }

    Animation animation;
    if (!ReadAnimation(data, animation, reason)) return Fail(reason);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return Fail("the WebP decoder cannot be set up");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData bytes{data.data(), data.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&bytes, &options);
    if (!decoder) return Fail("not a readable animated WebP file");

    const std::uint64_t canvas = std::uint64_t{animation.width} * animation.height;
    // The first frame is always allowed: the canvas passed its own bound.
    const std::uint64_t allowed =
        std::max<std::uint64_t>(1, std::max(kUncheckedTotalPixels, kPagePixelsPerByte * data.size()) / canvas);
    std::vector<std::pair<int, std::string>> skipped;
    bool anyPage = false;
    for (int i = 0; i < animation.frames; ++i) {
        if (i > 0 && StopRequested()) break;  // the pages written so far stay
        if (static_cast<std::uint64_t>(i) >= allowed) {
            skipped.emplace_back(i, Format("frames %d to %d are left out: a file of %zu bytes cannot hold so many "
                                           "pages of %u x %u pixels",
                                           i + 1, animation.frames, data.size(), animation.width, animation.height));
            break;
        }
        AnnouncePage(i, animation.frames);
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderHasMoreFrames(decoder) || !WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
            skipped.emplace_back(i, Format("frame %d cannot be decoded", i + 1));
            break;
        }
        if (TryAddPage(path, [&](PdfPage& page) {
                return page.AddWebpPicture(pixels, animation.width, animation.height, animation.lossless, orientation);
            })) {
            anyPage = true;
        } else {
            skipped.emplace_back(i, FailureReason());
        }
    }
    WebPAnimDecoderDelete(decoder);
    ReportSkippedPages(path, anyPage, skipped);
    return anyPage;
}

}  // namespace quorvel
