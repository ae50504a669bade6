#include "app/ImageProbe.h"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <algorithm>
#include <vector>
#include <webp/decode.h>

#include "pdf/ImageFileTypes.h"
#include "platform/Trace.h"
#include "sources/FramePageCount.h"
#include "sources/WholeFile.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/heif/HeifFile.h"
#include "sources/jpx/Jp2Boxes.h"
#include "sources/raster/TiffPageCount.h"

namespace quorvel::app {

namespace {

// HEIF and JPEG 2000 files have no Qt reader here: their pages are counted by the converter's
// readers, and a HEIF file's primary image is decoded for the picture (JPEG 2000 files get none).
// Which reader a file gets is the converter's own decision (by content, else by extension).

// A Qt reader that goes by the file's content, as the converter does, not by its name.
void ReadByContent(QImageReader& reader) { reader.setDecideFormatFromContent(true); }

int Jpeg2000PageCount(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    Jp2Boxes boxes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = size > 0 && boxes.Read(file, static_cast<std::uint64_t>(size));
    std::fclose(file);
    return ok ? 1 : 0;
}

QImage HeifPicture(const std::string& path) {
    HeifFile heif;
    HeifFile::Picture picture;
    if (!heif.Open(path) || !heif.Decode(heif.Images().front(), picture)) return {};
    return QImage(picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height),
                  static_cast<qsizetype>(picture.stride), picture.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
        .copy();
}

// The raster sampled down to at most twice `size` (nearest pixel), so that the smooth scaling
// that follows has detail to work with and a large page is never copied whole.
QImage SampleRaster(const CtImage& raster, QSize size) {
    const int width = static_cast<int>(raster.Width());
    const int height = static_cast<int>(raster.Height());
    if (width <= 0 || height <= 0) return QImage();
    const QSize target = QSize(width, height).scaled(size * 2, Qt::KeepAspectRatio).boundedTo(QSize(width, height));
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull()) return image;
    const int bits = raster.BitsPerPixel();
    const std::uint8_t* palette = raster.palette.get();
    const std::uint32_t entries = raster.paletteBytes / 4;
    for (int ty = 0; ty < target.height(); ++ty) {
        const auto y = static_cast<std::uint32_t>(static_cast<qint64>(ty) * height / target.height());
        const std::uint8_t* row = raster.TopRow(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(ty));
        for (int tx = 0; tx < target.width(); ++tx) {
            const auto x = static_cast<std::uint32_t>(static_cast<qint64>(tx) * width / target.width());
            if (bits == 24) {
                const std::uint8_t* p = row + 3 * x;
                out[tx] = qRgb(p[2], p[1], p[0]);
                continue;
            }
            const std::uint8_t index = raster.GetIndex(x, raster.Height() - 1 - y);
            if (palette && index < entries) {
                const std::uint8_t* e = palette + 4 * index;
                out[tx] = qRgb(e[2], e[1], e[0]);
            } else {
                out[tx] = qRgb(index, index, index);
            }
        }
    }
    return image;
}

// A WebP picture (the first frame of an animation) through libwebp: Qt reads WebP only with an
// image-format plugin that is often not installed.
QImage WebpPicture(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadWholeFile(path, data, reason)) return QImage();
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK || features.has_animation) return QImage();
    int width = 0, height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(data.data(), data.size(), &width, &height);
    if (!rgba) return QImage();
    QImage image = QImage(rgba, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(rgba);
    return image;
}

}  // namespace

ImageProbe::ImageProbe(QObject* parent) : QObject(parent) {
    counts_.setMaxThreadCount(1);
    pictures_.setMaxThreadCount(1);
}

ImageProbe::~ImageProbe() {
    counts_.clear();
    pictures_.clear();
    counts_.waitForDone();
    pictures_.waitForDone();
}

int ImageProbe::PageCount(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    switch (ImageFormatOf(file)) {
        case ImageFileFormat::Tiff:
            return static_cast<int>(TiffPageCount(file));
        case ImageFileFormat::Heif: {
            HeifFile heif;
            return heif.Open(file) ? static_cast<int>(heif.Images().size()) : 0;
        }
        case ImageFileFormat::Jpeg2000:
            return Jpeg2000PageCount(file);
        case ImageFileFormat::Pnm:
        case ImageFileFormat::Gif:
        case ImageFileFormat::Webp:
            // Files of several images or frames are counted as the converter reads them.
            return static_cast<int>(FramePageCount(file));
        case ImageFileFormat::Jpeg:
        case ImageFileFormat::Png:
        case ImageFileFormat::Bmp: {
            QImageReader reader(path);
            ReadByContent(reader);
            if (!reader.canRead()) return 0;
            // A header that the reader can tell but not read (a 12-bit or lossless JPEG) gives no
            // page either: the size is read where the reader can tell it without decoding.
            return reader.supportsOption(QImageIOHandler::Size) && !reader.size().isValid() ? 0 : 1;
        }
        case ImageFileFormat::Unknown:
            break;
    }
    return 0;  // no page: the converter refuses the file
}

QImage ImageProbe::Picture(const QString& path, QSize size) {
    const std::string file = QFile::encodeName(path).toStdString();
    const ImageFileFormat format = ImageFormatOf(file);
    QImage image;
    if (format == ImageFileFormat::Tiff) {
        CtImageTIF tiff(SilentTrace());
        if (tiff.OpenFile(file)) image = SampleRaster(tiff, size);
    } else if (format == ImageFileFormat::Heif) {
        image = HeifPicture(file);
    } else if (format == ImageFileFormat::Webp) {
        image = WebpPicture(file);
    } else {
        QImageReader reader(path);
        ReadByContent(reader);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Decoders that can scale while reading (JPEG) do so.
        if (full.isValid()) reader.setScaledSize(full.scaled(size * 2, Qt::KeepAspectRatio).boundedTo(full));
        image = reader.read();
    }
    if (image.isNull()) return image;
    if (image.width() > size.width() || image.height() > size.height()) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void ImageProbe::RequestPageCount(const QString& path) {
    counts_.start([this, path] {
        const int pages = PageCount(path);
        QMetaObject::invokeMethod(this, [this, path, pages] { emit pageCountFound(path, pages); }, Qt::QueuedConnection);
    });
}

void ImageProbe::RequestPicture(const QString& path, QSize size) {
    const int request = ++latestPicture_;
    pictures_.clear();
    pictures_.start([this, path, size, request] {
        if (request != latestPicture_) return;
        const QImage image = Picture(path, size);
        QMetaObject::invokeMethod(
            this,
            [this, path, image, request] {
                if (request == latestPicture_) emit pictureReady(path, image);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quorvel::app
