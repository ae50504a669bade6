#pragma once
// One Tesseract instance: the words of a page's pixels, with their boxes and baselines, in
// reading order, and the page's orientation. Tesseract itself is loaded by the first engine that
// starts (TesseractLibrary), not with the program.
//
// An engine belongs to one thread at a time (a page worker keeps its own). Tesseract's own
// threads are switched off for the thread that calls it (LimitThreads, on every call): the run
// already reads as many pages at once as it has workers, and Tesseract's OpenMP team on top of
// that would put four threads on each core.
//
// Tesseract's messages (warnings about resolutions, parameters) go to a file Tesseract is told
// of, here /dev/null, never to the terminal.
#include <memory>
#include <string>
#include <vector>

#include "pdf/PageText.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quorvel {

struct PageRaster;
struct TesseractLibrary;

class OcrEngine {
public:
    OcrEngine();
    ~OcrEngine();
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    // Loads the languages ("eng", "eng+deu"); false with a reason when Tesseract cannot.
    bool Init(const std::string& languages, std::string& why);

    // The words of an upright raster, in its pixels. `dpi` 0 lets Tesseract estimate the
    // resolution. False with a reason when Tesseract fails; a page with no text gives no words.
    bool Read(const PageRaster& raster, int dpi, PageText& text, std::string& why);

    // How far the raster is turned clockwise from upright (0, 90, 180 or 270) and Tesseract's
    // confidence in it. Loads the orientation data on first use. False with a reason when the
    // orientation cannot be told (too little text, say).
    bool DetectOrientation(const PageRaster& raster, int dpi, int& degrees, float& confidence, std::string& why);

    // Tesseract's data folder: TESSDATA_PREFIX when it is set, else the system's.
    static std::string DataPath();
    // The languages installed there (names of *.traineddata files, "osd" left out), sorted.
    static std::vector<std::string> InstalledLanguages();
    // Whether a language name can be a data file's name at all (letters, digits, '_' and '-').
    static bool IsLanguageName(const std::string& name);
    // The Debian package that installs a language ("chi_sim" -> "tesseract-ocr-chi-sim").
    static std::string LanguagePackage(const std::string& language);
    // The languages of "eng+deu" that are not installed (or not names at all), in order.
    static std::vector<std::string> MissingLanguages(const std::string& languages);
    // Why the languages cannot be read, for the first that cannot: "'x y' is not an OCR language
    // name (such as eng, deu or chi_sim)" or "'osd' is not an OCR language: ..." (the orientation
    // data; for both, `notAName` is set) or "OCR language 'deu' is not installed (Debian package
    // tesseract-ocr-deu)". Empty when all of them can.
    static std::string LanguagesProblem(const std::string& languages, bool* notAName = nullptr);
private:
    struct ApiDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    using Api = std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter>;

    // Turns Tesseract's own threading off for the calling thread.
    void LimitThreads() const;
    // A new instance of Tesseract with its messages sent nowhere; null with a reason when the
    // library cannot be loaded.
    Api NewApi(std::string& why);
    void SetImage(tesseract::TessBaseAPI* api, const PageRaster& raster, int dpi) const;

    const TesseractLibrary* library_ = nullptr;  // set by NewApi
    Api api_;
    Api osd_;
};

}  // namespace quorvel
