/*
 * Writes the images held in memory to files in one temporary folder, so that the job can read them
 * by path like the other inputs. Stage fills the path list, creating the folder at the first image
 * that needs it, and the destructor removes the files and the folder. The object therefore has to
 * outlive the run that reads those paths.
 */
#include "api/MemoryInputs.h"

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "pdf/ImageFileTypes.h"

namespace quorvel {

namespace {

// A write may take fewer bytes than asked or be interrupted by a signal, so it repeats until
// nothing is left.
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
    const ImageFileFormat format =
        ImageFormatOfContent(static_cast<const unsigned char*>(bytes), std::min(size, kImageSignatureBytes));
    for (const ImageFormat& known : ImageFormats()) {
        if (known.format == format && format != ImageFileFormat::Unknown) return known.extensions.front();
    }
    return {};
}

// Index 0 with bytes of no known format gives "image-1", without an extension.
std::string MemoryInputs::NameFor(std::size_t index, const void* data, std::size_t size) {
    return "image-" + std::to_string(index + 1) + ExtensionOf(data, size);
}

// On success paths[i] belongs to inputs[i]; after a failure the list stops short of the failing
// input.
bool MemoryInputs::Stage(const std::vector<Input>& inputs, std::vector<std::string>& paths, std::string& error,
                         int& systemError) {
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
                systemError = errno;
                error = "Cannot create a temporary folder for the images in memory in " + pattern.substr(0, pattern.size() - 15) +
                        ": " + std::strerror(errno);
                return false;
            }
            folder_ = pattern;
        }
        const std::string path = folder_ + "/" + NameFor(i, input.Data(), input.Size());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            systemError = errno;
            error = "Cannot write file " + path + ": " + std::strerror(errno);
            return false;
        }
        // Recorded before writing, so that a half-written file is removed too.
        files_.push_back(path);
        const bool written = WriteAll(fd, static_cast<const unsigned char*>(input.Data()), input.Size());
        // close can change errno, so the reason of a failed write is saved first.
        const int savedErrno = errno;
        if (::close(fd) != 0 || !written) {
            systemError = written ? errno : savedErrno;
            error = "Cannot write file " + path + ": " + std::strerror(systemError);
            return false;
        }
        paths.push_back(path);
    }
    return true;
}

MemoryInputs::~MemoryInputs() {
    // The files go first, because rmdir removes only an empty folder.
    for (const std::string& file : files_) ::unlink(file.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

}  // namespace quorvel
