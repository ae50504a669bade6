#include "ocr/OcrEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ocr/TesseractLibrary.h"
#include "sources/ocr/PageRaster.h"

namespace quorvel {

namespace {

constexpr const char* kSystemDataPath = "/usr/share/tesseract-ocr/5/tessdata";
// The data file of orientation and script detection, installed among the languages.
constexpr const char* kOrientationData = "osd";

const TesseractLibrary& Library() {
    std::string unused;
    return *LoadTesseractLibrary(unused);  // an instance exists only when it was loaded
}

// The line the iterator stands in: its baseline, running the way the line reads. Tesseract gives
// the baseline's ends in the page's pixels, which way its block's text stands (a caption printed
// up the margin has its "up" to the page's left) and whether its lines run down the page (a page
// lying on its side is often read so: lines down the page, read from the right one leftwards).
// A baseline that is missing, or runs across the way its line reads, is taken from the line's box.
TextLine LineOf(const TesseractLibrary& tess, const TessPageIterator* page) {
    TessOrientation orientation = tesseract::ORIENTATION_PAGE_UP;
    TessWritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
    TessTextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
    float deskew = 0;
    // The function takes a mutable iterator but only reads it.
    tess.TessPageIteratorOrientation(const_cast<TessPageIterator*>(page), &orientation, &direction, &order, &deskew);
    // Which way the line reads in the page's pixels (y down), each a quarter turn clockwise from
    // the one before: to the right, down, to the left, up.
    static constexpr int kReads[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const int way = (static_cast<int>(orientation) + (direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM ? 1 : 0)) & 3;
    const int rx = kReads[way][0], ry = kReads[way][1];
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (tess.TessPageIteratorBaseline(page, tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
        const double dx = x2 - x1, dy = y2 - y1;
        const double along = dx * rx + dy * ry, across = std::fabs(dx * ry - dy * rx);
        if (std::fabs(along) > across) {
            if (along > 0) return TextLine{double(x1), double(y1), double(x2), double(y2), {}, false};
            return TextLine{double(x2), double(y2), double(x1), double(y1), {}, false};
        }
    }
    // The baseline runs along the side of the box the letters stand on.
    int left = 0, top = 0, right = 0, bottom = 0;
    tess.TessPageIteratorBoundingBox(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
    switch (way) {
        case 1: return TextLine{double(left), double(top), double(left), double(bottom), {}, false};
        case 2: return TextLine{double(right), double(top), double(left), double(top), {}, false};
        case 3: return TextLine{double(right), double(bottom), double(right), double(top), {}, false};
        default: return TextLine{double(left), double(bottom), double(right), double(bottom), {}, false};
    }
}

}  // namespace

void OcrEngine::ApiDeleter::operator()(tesseract::TessBaseAPI* api) const {
    Library().TessBaseAPIDelete(api);  // which ends it first
}

OcrEngine::OcrEngine() = default;

OcrEngine::~OcrEngine() = default;

void OcrEngine::LimitThreads() const {
    // Debian's Tesseract runs parts of its recognition in OpenMP teams. OMP_THREAD_LIMIT would
    // have to be in the environment before the OpenMP runtime starts (it reads it as the program
    // loads, before main). A maximum of no active parallel levels does the same at any time, but
    // it belongs to the calling thread: every thread sets it before it asks Tesseract for
    // anything, and each parallel region then runs on that thread alone.
    if (library_ && library_->SetMaxActiveLevels) library_->SetMaxActiveLevels(0);
}

OcrEngine::Api OcrEngine::NewApi(std::string& why) {
    library_ = LoadTesseractLibrary(why);
    if (!library_) return nullptr;
    LimitThreads();
    Api api(library_->TessBaseAPICreate());
    if (api) library_->TessBaseAPISetVariable(api.get(), "debug_file", "/dev/null");
    return api;
}

std::string OcrEngine::DataPath() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix && *prefix) {
        std::string path = prefix;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        std::error_code error;
        // Either the data folder itself or the folder holding "tessdata".
        if (!std::filesystem::exists(path + "/eng.traineddata", error) &&
            std::filesystem::is_directory(path + "/tessdata", error)) {
            path += "/tessdata";
        }
        return path;
    }
    return kSystemDataPath;
}

std::vector<std::string> OcrEngine::InstalledLanguages() {
    std::vector<std::string> languages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath(), error)) {
        const std::filesystem::path& file = entry.path();
        if (file.extension() != ".traineddata") continue;
        const std::string name = file.stem().string();
        if (name != kOrientationData && IsLanguageName(name) && entry.is_regular_file(error)) languages.push_back(name);
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

bool OcrEngine::IsLanguageName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

std::string OcrEngine::LanguagePackage(const std::string& language) {
    std::string package = "tesseract-ocr-";
    for (char c : language) package += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return package;
}

std::vector<std::string> OcrEngine::MissingLanguages(const std::string& languages) {
    const std::vector<std::string> installed = InstalledLanguages();
    std::vector<std::string> missing;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = languages.find('+', start);
        const std::string name = languages.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (!IsLanguageName(name) || std::find(installed.begin(), installed.end(), name) == installed.end()) {
            missing.push_back(name);
        }
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return missing;
}

std::string OcrEngine::LanguagesProblem(const std::string& languages, bool* notAName) {
    const std::vector<std::string> missing = MissingLanguages(languages);
    if (notAName != nullptr) *notAName = false;
    if (missing.empty()) return {};
    const std::string& first = missing.front();
    if (first == kOrientationData) {
        // Installed beside the languages, but it holds what tells a page's orientation, not a script.
        if (notAName != nullptr) *notAName = true;
        return "'osd' is not an OCR language: it holds the orientation data that turning pages upright uses by "
               "itself; name a language such as eng or eng+deu";
    }
    if (!IsLanguageName(first)) {
        if (notAName != nullptr) *notAName = true;
        return "'" + first + "' is not an OCR language name (such as eng, deu or chi_sim)";
    }
    return "OCR language '" + first + "' is not installed (Debian package " + LanguagePackage(first) + ")";
}

bool OcrEngine::Init(const std::string& languages, std::string& why) {
    const std::vector<std::string> missing = MissingLanguages(languages);
    if (!missing.empty()) {
        why = "OCR language '" + missing.front() + "' is not installed";
        return false;
    }
    Api api = NewApi(why);
    if (!api) return false;
    if (library_->TessBaseAPIInit2(api.get(), DataPath().c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        why = "Tesseract could not load the languages " + languages;
        return false;
    }
    library_->TessBaseAPISetVariable(api.get(), "debug_file", "/dev/null");
    library_->TessBaseAPISetPageSegMode(api.get(), tesseract::PSM_AUTO);
    api_ = std::move(api);
    return true;
}

void OcrEngine::SetImage(tesseract::TessBaseAPI* api, const PageRaster& raster, int dpi) const {
    const int w = static_cast<int>(raster.width), h = static_cast<int>(raster.height);
    if (raster.bits == 1) {
        // Tesseract takes bilevel rows with 1 for white.
        std::vector<std::uint8_t> inverted(raster.pixels.size());
        std::transform(raster.pixels.begin(), raster.pixels.end(), inverted.begin(),
                       [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
        library_->TessBaseAPISetImage(api, inverted.data(), w, h, 0, static_cast<int>(raster.stride));
    } else {
        library_->TessBaseAPISetImage(api, raster.pixels.data(), w, h, raster.bits / 8, static_cast<int>(raster.stride));
    }
    if (dpi > 0) library_->TessBaseAPISetSourceResolution(api, dpi);
}

bool OcrEngine::Read(const PageRaster& raster, int dpi, PageText& text, std::string& why) {
    if (!api_) return (why = "the OCR engine is not ready"), false;
    const TesseractLibrary& tess = *library_;
    LimitThreads();
    SetImage(api_.get(), raster, dpi);
    text = PageText{};
    text.width = raster.width;
    text.height = raster.height;
    if (tess.TessBaseAPIRecognize(api_.get(), nullptr) != 0) {
        tess.TessBaseAPIClear(api_.get());
        return (why = "Tesseract could not read the page"), false;
    }
    struct IteratorDeleter {
        const TesseractLibrary& tess;
        void operator()(TessResultIterator* it) const { tess.TessResultIteratorDelete(it); }
    };
    std::unique_ptr<TessResultIterator, IteratorDeleter> it(tess.TessBaseAPIGetIterator(api_.get()), IteratorDeleter{tess});
    struct TextDeleter {
        const TesseractLibrary& tess;
        void operator()(char* text) const { tess.TessDeleteText(text); }
    };
    // A page without words gives no iterator, or one standing on no word (no text, no box).
    if (it) {
        const TessPageIterator* page = tess.TessResultIteratorGetPageIteratorConst(it.get());
        bool lineStarts = true;
        do {
            if (tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE)) lineStarts = true;
            const std::unique_ptr<char, TextDeleter> word(tess.TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_WORD),
                                                          TextDeleter{tess});
            if (!word || !*word) continue;
            std::string utf8 = word.get();
            if (utf8.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!tess.TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &left, &top, &right, &bottom) ||
                right <= left || bottom <= top) {
                continue;
            }
            if (lineStarts || text.lines.empty()) {
                text.lines.push_back(LineOf(tess, page));
                lineStarts = false;
            }
            text.lines.back().words.push_back(TextWord{std::move(utf8), static_cast<double>(left), static_cast<double>(top),
                                                       static_cast<double>(right), static_cast<double>(bottom)});
            if (tess.TessPageIteratorIsAtFinalElement(page, tesseract::RIL_PARA, tesseract::RIL_WORD)) {
                text.lines.back().paragraphEnd = true;
            }
        } while (tess.TessResultIteratorNext(it.get(), tesseract::RIL_WORD));
    }
    if (!text.lines.empty()) text.lines.back().paragraphEnd = true;
    it.reset();
    tess.TessBaseAPIClear(api_.get());
    return true;
}

bool OcrEngine::DetectOrientation(const PageRaster& raster, int dpi, int& degrees, float& confidence,
                                  std::string& why) {
    if (!osd_) {
        std::string unused;
        Api osd = NewApi(unused);
        if (!osd || library_->TessBaseAPIInit2(osd.get(), DataPath().c_str(), kOrientationData, tesseract::OEM_TESSERACT_ONLY) != 0) {
            return (why = "orientation data are not installed (Debian package tesseract-ocr-osd)"), false;
        }
        library_->TessBaseAPISetVariable(osd.get(), "debug_file", "/dev/null");
        library_->TessBaseAPISetPageSegMode(osd.get(), tesseract::PSM_OSD_ONLY);
        osd_ = std::move(osd);
    }
    LimitThreads();
    SetImage(osd_.get(), raster, dpi);
    const char* script = nullptr;  // Tesseract's own text: not freed here
    float scriptConfidence = 0;
    const bool ok =
        library_->TessBaseAPIDetectOrientationScript(osd_.get(), &degrees, &confidence, &script, &scriptConfidence) != 0;
    library_->TessBaseAPIClear(osd_.get());
    if (!ok) return (why = "the page's orientation could not be told"), false;
    degrees = ((degrees % 360) + 360) % 360;
    return true;
}

}  // namespace quorvel
