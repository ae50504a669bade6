#include "pdf/ImageFileTypes.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

const std::vector<ImageFormat>& ImageFormats() {
    static const std::vector<ImageFormat> formats = {
        {"TIFF", {".tif", ".tiff"}},
        {"JPEG", {".jpg", ".jpeg"}},
        {"PNG", {".png"}},
        {"BMP", {".bmp"}},
        {"HEIF/AVIF", {".heic", ".heif", ".hif", ".avif"}},
        {"JPEG 2000", {".jp2", ".j2k", ".jpx"}},
        {"PNM", {".pbm", ".pgm", ".ppm", ".pnm"}},
        {"GIF", {".gif"}},
        {"WebP", {".webp"}},
    };
    return formats;
}

std::string ImageExtensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool IsImageFileName(const std::string& path) {
    const std::string ext = ImageExtensionOf(path);
    if (ext.empty()) return false;
    for (const ImageFormat& format : ImageFormats()) {
        if (std::find(format.extensions.begin(), format.extensions.end(), ext) != format.extensions.end()) return true;
    }
    return false;
}

}  // namespace quorvel
