#pragma once
// The reading step of page preparation: decodes a page for reading (whatever route writes its
// image), turns it upright, finds its words with an engine of the pool, and hands over the words
// for the text layer. Called on the page workers, several pages at once; the result depends only
// on the page, never on which worker read it or when.
//
// Pages too large to read at full size (more than kMaxPixels pixels, or a side longer than
// kMaxSide) are read scaled down by the smallest whole factor that fits: Tesseract's coordinates
// stop at 32767 pixels, its memory grows with the page's area, and such pages are scans at far more
// than the 300 dpi it reads best. The words are still placed on the full page. With --verbose the
// trace says so.
//
// With `turnPagesUpright`, Tesseract's orientation detection decides whether the page lies on its
// side or upside down; at a confidence of kMinOrientationConfidence or more, the page is read
// turned upright and shown so (through /Rotate). Below it, the page is read as it is.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/PageText.h"

namespace quorvel {

class OcrEngine;
class Trace;
struct PageRaster;

struct OcrSettings {
    std::string languages = "eng";
    bool turnPagesUpright = false;
    bool ignoreOrientation = false;  // pixels as stored, whatever orientation the file gives
};

// Engines for the threads that read pages: one per thread at a time, made when first needed and
// kept for the next page.
class OcrEnginePool {
public:
    explicit OcrEnginePool(std::string languages);
    ~OcrEnginePool();
    // An engine that is this caller's until Give; null (with why) when none can be started.
    std::unique_ptr<OcrEngine> Take(std::string& why);
    void Give(std::unique_ptr<OcrEngine> engine);

private:
    std::string languages_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<OcrEngine>> idle_;
};

class PageReader {
public:
    static constexpr std::uint64_t kMaxPixels = 40'000'000;
    static constexpr std::uint32_t kMaxSide = 16000;
    static constexpr float kMinOrientationConfidence = 8.0f;
    // Resolutions taken from the file when they lie in this range and agree across axes.
    static constexpr double kLowestDpi = 50;
    static constexpr double kHighestDpi = 2400;

    PageReader(const OcrSettings& settings, Trace& trace);
    ~PageReader();

    // Page `page` (from 0) of the image file. Thread-safe.
    PageReading Read(const std::string& path, int page);
    // The words of pixels already decoded.
    PageReading ReadRaster(PageRaster raster, const std::string& where);

    const OcrSettings& Settings() const { return settings_; }

private:
    OcrSettings settings_;
    Trace& trace_;
    OcrEnginePool pool_;
};

}  // namespace quorvel
