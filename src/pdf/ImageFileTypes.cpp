#include "pdf/ImageFileTypes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool StartsWith(const unsigned char* bytes, std::size_t size, const char* signature, std::size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

std::uint32_t Little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t Big32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// "BM" alone is too weak a sign (a text may start so): the info header's size must be one of
// those BMP files use.
bool IsBmp(const unsigned char* bytes, std::size_t size) {
    if (size < 18 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t header = Little32(bytes + 14);
    for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (header == known) return true;
    }
    return false;
}

// The brands of an ISO base media file's leading ftyp box that mean a HEIF still image or an AVIF
// picture (not a video or another kind of MP4 file).
bool IsHeif(const unsigned char* bytes, std::size_t size) {
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
    const std::uint32_t boxSize = Big32(bytes);  // 0: to the end of the file; 1: a 64-bit size follows
    const std::size_t boxEnd = boxSize <= 1 ? size : std::min<std::size_t>(boxSize, size);
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                          "hevs", "mif1", "msf1", "mif2", "avif", "avis"};
    // The major brand at 8, the minor version at 12, compatible brands from 16 on.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
        for (const char* brand : kBrands) {
            if (std::memcmp(bytes + at, brand, 4) == 0) return true;
        }
    }
    return false;
}

// "P1" to "P6", then white space and (after any comments) the width's first digit.
bool IsPnm(const unsigned char* bytes, std::size_t size) {
    if (size < 4 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') return false;
    const auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (!space(bytes[2]) && bytes[2] != '#') return false;
    std::size_t at = 2;
    while (at < size) {
        if (space(bytes[at])) {
            ++at;
        } else if (bytes[at] == '#') {
            while (at < size && bytes[at] != '\n' && bytes[at] != '\r') ++at;
        } else {
            return std::isdigit(bytes[at]) != 0;
        }
    }
    return false;
}

}  // namespace

const std::vector<ImageFormat>& ImageFormats() {
    static const std::vector<ImageFormat> formats = {
        {ImageFileFormat::Tiff, "TIFF", {".tif", ".tiff"}},
        {ImageFileFormat::Jpeg, "JPEG", {".jpg", ".jpeg", ".jpe", ".jfif", ".mpo"}},
        {ImageFileFormat::Png, "PNG", {".png"}},
        {ImageFileFormat::Bmp, "BMP", {".bmp", ".dib"}},
        {ImageFileFormat::Heif, "HEIF/AVIF", {".heic", ".heif", ".hif", ".avif"}},
        {ImageFileFormat::Jpeg2000, "JPEG 2000", {".jp2", ".j2k", ".jpx", ".j2c", ".jpf"}},
        {ImageFileFormat::Pnm, "PNM", {".pbm", ".pgm", ".ppm", ".pnm"}},
        {ImageFileFormat::Gif, "GIF", {".gif"}},
        {ImageFileFormat::Webp, "WebP", {".webp"}},
    };
    return formats;
}

const char* ImageFormatName(ImageFileFormat format) {
    for (const ImageFormat& known : ImageFormats()) {
        if (known.format == format) return known.name.c_str();
    }
    return "unknown";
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

ImageFileFormat ImageFormatOfExtension(const std::string& extension) {
    if (extension.empty()) return ImageFileFormat::Unknown;
    for (const ImageFormat& format : ImageFormats()) {
        if (std::find(format.extensions.begin(), format.extensions.end(), extension) != format.extensions.end()) {
            return format.format;
        }
    }
    return ImageFileFormat::Unknown;
}

bool IsImageFileName(const std::string& path) {
    return ImageFormatOfExtension(ImageExtensionOf(path)) != ImageFileFormat::Unknown;
}

ImageFileFormat ImageFormatOfContent(const unsigned char* bytes, std::size_t size) {
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return ImageFileFormat::Jpeg;
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return ImageFileFormat::Png;
    // Classic TIFF (42) and BigTIFF (43), in both byte orders.
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
        StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4)) {
        return ImageFileFormat::Tiff;
    }
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6)) return ImageFileFormat::Gif;
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
        return ImageFileFormat::Webp;
    }
    // The JP2 signature box (JP2 and JPX files), or a bare code stream's SOC and SIZ markers.
    if (StartsWith(bytes, size, "\0\0\0\x0CjP  \r\n\x87\n", 12) || StartsWith(bytes, size, "\xFF\x4F\xFF\x51", 4)) {
        return ImageFileFormat::Jpeg2000;
    }
    if (IsHeif(bytes, size)) return ImageFileFormat::Heif;
    if (IsBmp(bytes, size)) return ImageFileFormat::Bmp;
    if (IsPnm(bytes, size)) return ImageFileFormat::Pnm;
    return ImageFileFormat::Unknown;
}

std::string ImageFormatDecision::Note() const {
    if (byContent == ImageFileFormat::Unknown || byContent == byName) return {};
    std::string note = std::string("read as ") + ImageFormatName(byContent) + ", which its content is";
    note += byName == ImageFileFormat::Unknown ? std::string(" (its name does not say)")
                                               : std::string(", not ") + ImageFormatName(byName) + " as its name says";
    return note + "\n";
}

ImageFormatDecision DecideImageFormat(const std::string& path) {
    ImageFormatDecision decision;
    decision.byName = ImageFormatOfExtension(ImageExtensionOf(path));
    // Only a regular file is read: a pipe or a device could block. Opened without blocking, and
    // the kind checked on the open file, so a name swapped in between cannot block either.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file >= 0) {
        struct stat status {};
        unsigned char head[kImageSignatureBytes];
        std::size_t got = 0;
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
            while (got < sizeof head) {
                const ssize_t n = ::read(file, head + got, sizeof head - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            decision.byContent = ImageFormatOfContent(head, got);
        }
        ::close(file);
    }
    decision.format = decision.byContent != ImageFileFormat::Unknown ? decision.byContent : decision.byName;
    return decision;
}

ImageFileFormat ImageFormatOf(const std::string& path) { return DecideImageFormat(path).format; }

}  // namespace quorvel
