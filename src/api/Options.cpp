/*
 * Reads option values from text and checks a whole set of Options before a run. The setters parse
 * into local variables and assign only on success, so a refused text leaves the earlier setting in
 * place. Check stops at the first problem it finds.
 */
#include "quorvel/Options.h"

#include "api/CoreOptions.h"
#include "ocr/OcrEngine.h"
#include "pdf/PageLayoutText.h"

namespace quorvel {

namespace {

// Returns false so that callers can report and leave in one statement; a null `error` drops the
// text.
bool Failed(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

bool Options::SetPageSize(const std::string& text, std::string* error) {
    double width = 0, height = 0;
    std::string reason;
    if (!PageLayoutText::ReadPageSize(text, width, height, reason)) return Failed(error, reason);
    pageWidth = width;
    pageHeight = height;
    return true;
}

bool Options::SetMargins(const std::string& text, std::string* error) {
    PageMargins read;
    std::string reason;
    if (!PageLayoutText::ReadMargins(text, read, reason)) return Failed(error, reason);
    margins = {read.top, read.right, read.bottom, read.left};
    return true;
}

bool Options::SetFit(const std::string& text, std::string* error) {
    PageFit read = PageFit::Into;
    if (!PageLayoutText::ReadFit(text, read)) {
        return Failed(error, "unknown fit '" + text + "' (into, fill, exact or shrink)");
    }
    // The cast relies on the equal numbering asserted in CoreOptions.cpp.
    fit = static_cast<Fit>(static_cast<int>(read));
    return true;
}

bool Options::ReadLength(const std::string& text, double& points, std::string* error) {
    std::string reason;
    if (!PageLayoutText::ReadLength(text, points, reason)) return Failed(error, reason);
    return true;
}

bool Options::Check(std::string* error) const {
    // 0 passes and makes the run use the processor count; 256 passes and 257 is refused.
    if (jobs > kMostJobs) return Failed(error, "jobs must be from 1 to " + std::to_string(kMostJobs));
    std::string reason;
    if (!ToPageLayout(*this).Check(reason)) return Failed(error, reason);
    // Without languages there is no OCR, so the settings that depend on it are refused and the
    // engine is not asked.
    if (ocrLanguages.empty()) {
        if (turnPagesUpright) return Failed(error, "turning pages upright needs OCR (ocrLanguages)");
        if (!sidecarPath.empty()) return Failed(error, "a sidecar text file needs OCR (ocrLanguages)");
        return true;
    }
    reason = OcrEngine::LanguagesProblem(ocrLanguages);
    if (!reason.empty()) return Failed(error, reason);
    return true;
}

}  // namespace quorvel
