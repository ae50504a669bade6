#include "api/MemoryInputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool Begins(const unsigned char* data, std::size_t size, std::size_t at, const char* magic, std::size_t length) {
    return size >= at + length && std::memcmp(data + at, magic, length) == 0;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string MemoryInputs::ExtensionOf(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (Begins(data, size, 0, "\xFF\xD8\xFF", 3)) return ".jpg";
    if (Begins(data, size, 0, "\x89PNG\r\n\x1A\n", 8)) return ".png";
    if (Begins(data, size, 0, "II*\0", 4) || Begins(data, size, 0, "MM\0*", 4) || Begins(data, size, 0, "II+\0", 4) ||
        Begins(data, size, 0, "MM\0+", 4)) {
        return ".tif";
    }
    if (Begins(data, size, 0, "BM", 2)) return ".bmp";
    if (Begins(data, size, 0, "GIF87a", 6) || Begins(data, size, 0, "GIF89a", 6)) return ".gif";
    if (Begins(data, size, 0, "RIFF", 4) && Begins(data, size, 8, "WEBP", 4)) return ".webp";
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r' || data[2] == '#')) {
        return ".pnm";
    }
    if (Begins(data, size, 0, "\0\0\0\x0CjP  \r\n\x87\n", 12)) return ".jp2";
    if (Begins(data, size, 0, "\xFF\x4F\xFF\x51", 4)) return ".j2k";
    // ISO base media files: HEIF and AVIF say so in their brands.
    if (Begins(data, size, 4, "ftyp", 4)) {
        for (const char* brand : {"avif", "avis"}) {
            if (Begins(data, size, 8, brand, 4)) return ".avif";
        }
        for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
            if (Begins(data, size, 8, brand, 4)) return ".heic";
        }
    }
    return {};
}

std::string MemoryInputs::NameFor(std::size_t index, const void* data, std::size_t size) {
    return "image-" + std::to_string(index + 1) + ExtensionOf(data, size);
}

bool MemoryInputs::Stage(const std::vector<Input>& inputs, std::vector<std::string>& paths, std::string& error) {
    paths.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        if (!input.InMemory()) {
            paths.push_back(input.Path());
            continue;
        }
        if (folder_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvel-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                error = "Cannot create a temporary folder for the images in memory in " + pattern.substr(0, pattern.size() - 15) +
                        ": " + std::strerror(errno);
                return false;
            }
            folder_ = pattern;
        }
        const std::string path = folder_ + "/" + NameFor(i, input.Data(), input.Size());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "Cannot write file " + path + ": " + std::strerror(errno);
            return false;
        }
        files_.push_back(path);
        const bool written = WriteAll(fd, static_cast<const unsigned char*>(input.Data()), input.Size());
        const int savedErrno = errno;
        if (::close(fd) != 0 || !written) {
            error = "Cannot write file " + path + ": " + std::strerror(written ? errno : savedErrno);
            return false;
        }
        paths.push_back(path);
    }
    return true;
}

MemoryInputs::~MemoryInputs() {
    for (const std::string& file : files_) ::unlink(file.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

}  // namespace quorvel
