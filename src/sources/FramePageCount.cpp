/*
 * Counts images or frames without building a picture for display: the file's format picks one of
 * three counters. PNM images are streamed through an open file, while GIF and WebP files are
 * loaded whole and handed to a parser. A file that cannot be opened or loaded gives 0, the same
 * answer as an unsupported format.
 */
#include "sources/FramePageCount.h"

#include <sys/stat.h>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

#include "pdf/ImageFileTypes.h"
#include "sources/WholeFile.h"
#include "sources/raster/GifReader.h"
#include "sources/raster/PnmReader.h"

namespace quorvel {

namespace {

std::uint32_t PnmImages(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    struct stat status {};
    const std::uint64_t size = ::fstat(fileno(file), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    PnmReader reader(file, size);
    // An image counts only after SkipRows has succeeded, so a failure in the third image's rows
    // gives 2.
    std::uint32_t images = 0;
    while (reader.NextImage() && reader.SkipRows()) ++images;
    std::fclose(file);
    return images;
}

std::uint32_t WebpFrames(const std::vector<std::uint8_t>& data) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return 0;
    if (!features.has_animation) return 1;
    // The demuxer works on these bytes without copying them, so data must outlive it.
    const WebPData bytes{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&bytes);
    if (!demux) return 0;
    const std::uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
    WebPDemuxDelete(demux);
    return frames;
}

}  // namespace

std::uint32_t FramePageCount(const std::string& path) {
    const ImageFileFormat format = ImageFormatOf(path);
    if (format == ImageFileFormat::Pnm) return PnmImages(path);
    // Other formats leave here, before a whole file is loaded for nothing.
    if (format != ImageFileFormat::Gif && format != ImageFileFormat::Webp) return 0;
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadWholeFile(path, data, reason)) return 0;
    if (format == ImageFileFormat::Webp) return WebpFrames(data);
    GifReader reader(std::move(data));
    return reader.Survey() ? static_cast<std::uint32_t>(reader.FrameCount()) : 0;
}

}  // namespace quorvel
