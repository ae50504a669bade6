/*
 * Takes a page from image file to words: decode it, apply the stored orientation, scale it down if
 * too large, optionally turn it upright, then have an engine borrowed from the pool read it. Each
 * step hands its raster to the next. The idle list is shared by the reading threads and guarded by
 * a mutex, while a borrowed engine belongs to one caller. Null text with an empty reason means
 * there was nothing to read; with a reason, it means failure.
 */
#include "ocr/PageReader.h"

#include <cmath>
#include <exception>
#include <new>

#include "ocr/OcrEngine.h"
#include "pdf/PdfFormat.h"
#include "platform/Trace.h"
#include "sources/ocr/PageRaster.h"

namespace quorvel {

OcrEnginePool::OcrEnginePool(std::string languages) : languages_(std::move(languages)) {}

OcrEnginePool::~OcrEnginePool() = default;

// The lock covers only the idle list. Starting a new engine happens outside it, so loading
// languages does not hold up threads that take or return engines.
std::unique_ptr<OcrEngine> OcrEnginePool::Take(std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<OcrEngine> engine = std::move(idle_.back());
            idle_.pop_back();
            return engine;
        }
    }
    auto engine = std::make_unique<OcrEngine>();
    if (!engine->Init(languages_, why)) return nullptr;
    return engine;
}

// Returned engines stay loaded until the pool goes, so it grows to the largest number in use at
// once.
void OcrEnginePool::Give(std::unique_ptr<OcrEngine> engine) {
    if (!engine) return;
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
}

PageReader::PageReader(const OcrSettings& settings, Trace& trace)
    : settings_(settings), trace_(trace), pool_(settings.languages) {}

PageReader::~PageReader() = default;

PageReading PageReader::Read(const std::string& path, int page) {
    const std::string where = Format("page %d of %s", page + 1, path.c_str());
    try {
        PageRaster raster;
        std::string why;
        if (!DecodePageRaster(path, page, settings_.ignoreOrientation, raster, why, trace_)) return PageReading{nullptr, why};
        return ReadRaster(std::move(raster), where);
    } catch (const std::bad_alloc&) {
        // Must come before the std::exception handler, which would catch bad_alloc too.
        return PageReading{nullptr, "not enough memory to read the text"};
    } catch (const std::exception& error) {
        return PageReading{nullptr, std::string("the text could not be read: ") + error.what()};
    }
}

PageReading PageReader::ReadRaster(PageRaster raster, const std::string& where) {
    if (!settings_.ignoreOrientation && raster.orientation != 1) {
        raster = raster.Oriented(raster.orientation);
        if (raster.pixels.empty()) return PageReading{nullptr, "not enough memory to read the text"};
    }
    auto text = std::make_shared<PageText>();
    // A raster of a few pixels holds no text Tesseract can read (it refuses images under 3 pixels).
    if (raster.width < 3 || raster.height < 3) return PageReading{nullptr, {}};

    // For 20000 x 10000 pixels, factor 2 still leaves 50 million, and factor 3 gives 6666 x 3333,
    // which fits. The product is 64-bit because it can exceed 32 bits.
    std::uint32_t factor = 1;
    while (std::uint64_t{raster.width / factor} * (raster.height / factor) > kMaxPixels ||
           raster.width / factor > kMaxSide || raster.height / factor > kMaxSide) {
        ++factor;
    }
    if (factor > 1) {
        trace_.Write(Format("%s: %u x %u pixels are more than text is read from at once (%llu pixels, %u a side): "
                            "read at 1/%u size\n",
                            where.c_str(), raster.width, raster.height, static_cast<unsigned long long>(kMaxPixels),
                            kMaxSide, factor));
        raster = raster.Reduced(factor);
        if (raster.pixels.empty()) return PageReading{nullptr, "not enough memory to read the text"};
    }

    // Stays 0, so Tesseract estimates, unless both axes are plausible and within 5% of each other:
    // 300 and 310 give 305, while 200 and 100 give 0.
    int dpi = 0;
    if (raster.xDpi >= kLowestDpi && raster.xDpi <= kHighestDpi && raster.yDpi >= kLowestDpi &&
        raster.yDpi <= kHighestDpi && std::fabs(raster.xDpi - raster.yDpi) <= 0.05 * raster.xDpi) {
        dpi = static_cast<int>(std::lround((raster.xDpi + raster.yDpi) / 2));
    }

    std::string why;
    std::unique_ptr<OcrEngine> engine = pool_.Take(why);
    if (!engine) return PageReading{nullptr, why};
    int turn = 0;
    if (settings_.turnPagesUpright) {
        int degrees = 0;
        float confidence = 0;
        std::string unknown;
        if (engine->DetectOrientation(raster, dpi, degrees, confidence, unknown)) {
            if (degrees != 0 && confidence >= kMinOrientationConfidence) {
                // Detection tells how far the page is turned clockwise; the rest of the circle
                // brings it upright, so 90 needs 270 more.
                turn = (360 - degrees) % 360;
                trace_.Write(Format("%s: turned %d degrees clockwise to be upright (orientation confidence %.1f)\n",
                                    where.c_str(), turn, confidence));
            } else if (degrees != 0) {
                trace_.Write(Format("%s: may lie turned by %d degrees, but the orientation confidence %.1f is below "
                                    "%.1f: left as it is\n",
                                    where.c_str(), degrees, confidence, kMinOrientationConfidence));
            }
        } else {
            // Not a failure of the page: it is read as it lies.
            trace_.Write(where + ": " + unknown + "\n");
        }
    }
    if (turn != 0) {
        raster = raster.Turned(turn);
        if (raster.pixels.empty()) {
            pool_.Give(std::move(engine));
            return PageReading{nullptr, "not enough memory to read the text"};
        }
    }
    const bool ok = engine->Read(raster, dpi, *text, why);
    // Given back before the result is checked, so a failed read does not cost the pool an engine.
    pool_.Give(std::move(engine));
    if (!ok) return PageReading{nullptr, why};
    // The words are in the turned raster's pixels, so the turn has to travel with them.
    text->turn = turn;
    if (text->Empty()) return PageReading{nullptr, {}};
    return PageReading{std::move(text), {}};
}

}  // namespace quorvel
