#include "ocr/OcrEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "sources/ocr/PageRaster.h"

namespace quorvel {

namespace {

constexpr const char* kSystemDataPath = "/usr/share/tesseract-ocr/5/tessdata";

// Text Tesseract hands over with new[].
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char, TextDeleter>;

void Quiet(tesseract::TessBaseAPI& api) { api.SetVariable("debug_file", "/dev/null"); }

}  // namespace

OcrEngine::OcrEngine() = default;

OcrEngine::~OcrEngine() {
    if (api_) api_->End();
    if (osd_) osd_->End();
}

void OcrEngine::LimitThreads() {
    // Debian's Tesseract runs parts of its recognition in OpenMP teams. OMP_THREAD_LIMIT would
    // have to be in the environment before the OpenMP runtime starts (it reads it as the program
    // loads, before main). A maximum of no active parallel levels does the same at any time, but
    // it belongs to the calling thread: every thread sets it before it asks Tesseract for
    // anything, and each parallel region then runs on that thread alone.
    using SetLevels = void (*)(int);
    static const SetLevels set = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set) set(0);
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
        if (name != "osd" && IsLanguageName(name) && entry.is_regular_file(error)) languages.push_back(name);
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
    if (!IsLanguageName(first)) {
        if (notAName != nullptr) *notAName = true;
        return "'" + first + "' is not an OCR language name (such as eng, deu or chi_sim)";
    }
    return "OCR language '" + first + "' is not installed (Debian package " + LanguagePackage(first) + ")";
}

bool OcrEngine::Init(const std::string& languages, std::string& why) {
    LimitThreads();
    const std::vector<std::string> missing = MissingLanguages(languages);
    if (!missing.empty()) {
        why = "OCR language '" + missing.front() + "' is not installed";
        return false;
    }
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    Quiet(*api_);
    if (api_->Init(DataPath().c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        api_.reset();
        why = "Tesseract could not load the languages " + languages;
        return false;
    }
    Quiet(*api_);
    api_->SetPageSegMode(tesseract::PSM_AUTO);
    return true;
}

void OcrEngine::SetImage(tesseract::TessBaseAPI& api, const PageRaster& raster, int dpi) {
    const int w = static_cast<int>(raster.width), h = static_cast<int>(raster.height);
    if (raster.bits == 1) {
        // Tesseract takes bilevel rows with 1 for white.
        std::vector<std::uint8_t> inverted(raster.pixels.size());
        std::transform(raster.pixels.begin(), raster.pixels.end(), inverted.begin(),
                       [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
        api.SetImage(inverted.data(), w, h, 0, static_cast<int>(raster.stride));
    } else {
        api.SetImage(raster.pixels.data(), w, h, raster.bits / 8, static_cast<int>(raster.stride));
    }
    if (dpi > 0) api.SetSourceResolution(dpi);
}

bool OcrEngine::Read(const PageRaster& raster, int dpi, PageText& text, std::string& why) {
    if (!api_) return (why = "the OCR engine is not ready"), false;
    LimitThreads();
    SetImage(*api_, raster, dpi);
    text = PageText{};
    text.width = raster.width;
    text.height = raster.height;
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return (why = "Tesseract could not read the page"), false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    using tesseract::RIL_PARA;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    if (it && !it->Empty(RIL_WORD)) {
        do {
            const TessText word(it->GetUTF8Text(RIL_WORD));
            if (!word || !*word) continue;
            std::string utf8 = word.get();
            if (utf8.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(RIL_WORD, &left, &top, &right, &bottom) || right <= left) continue;
            TextWord w;
            w.text = std::move(utf8);
            w.x0 = left;
            w.x1 = right;
            int bx1, by1, bx2, by2;
            if (it->Baseline(RIL_WORD, &bx1, &by1, &bx2, &by2) && bx2 != bx1) {
                const double slope = static_cast<double>(by2 - by1) / (bx2 - bx1);
                w.y0 = by1 + slope * (left - bx1);
                w.y1 = by1 + slope * (right - bx1);
            } else {
                w.y0 = w.y1 = bottom;
            }
            float rowHeight = 0, descenders = 0, ascenders = 0;
            it->RowAttributes(&rowHeight, &descenders, &ascenders);
            w.size = rowHeight - descenders;
            if (!(w.size > 1)) w.size = bottom - top;
            if (!(w.size > 1)) w.size = 1;
            w.lineEnd = it->IsAtFinalElement(RIL_TEXTLINE, RIL_WORD);
            w.paragraphEnd = it->IsAtFinalElement(RIL_PARA, RIL_WORD);
            text.words.push_back(std::move(w));
        } while (it->Next(RIL_WORD));
    }
    if (!text.words.empty()) {
        text.words.back().lineEnd = true;
        text.words.back().paragraphEnd = true;
    }
    it.reset();
    api_->Clear();
    return true;
}

bool OcrEngine::DetectOrientation(const PageRaster& raster, int dpi, int& degrees, float& confidence,
                                  std::string& why) {
    if (!osd_) {
        LimitThreads();
        osd_ = std::make_unique<tesseract::TessBaseAPI>();
        Quiet(*osd_);
        if (osd_->Init(DataPath().c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
            osd_.reset();
            return (why = "orientation data are not installed (Debian package tesseract-ocr-osd)"), false;
        }
        Quiet(*osd_);
        osd_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    LimitThreads();
    SetImage(*osd_, raster, dpi);
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool ok = osd_->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    osd_->Clear();
    if (!ok) return (why = "the page's orientation could not be told"), false;
    degrees = ((degrees % 360) + 360) % 360;
    return true;
}

}  // namespace quorvel
