/*
 * Loads a file in one go: fstat gives the size, the limit is tested before any memory is taken,
 * and a single fread has to deliver exactly that many bytes.
 */
#include "sources/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace quorvel {

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fileno(file), &status) == 0;
    if (ok && static_cast<std::uint64_t>(status.st_size) > kMaxWholeFileBytes) {
        std::fclose(file);
        reason = "the file is too large to convert";
        return false;
    }
    if (ok) {
        data.resize(static_cast<std::size_t>(status.st_size));
        ok = std::fread(data.data(), 1, data.size(), file) == data.size();
    }
    std::fclose(file);
    // A read that stops short without setting errno is reported as EIO.
    if (!ok) reason = std::string("cannot be read: ") + std::strerror(errno ? errno : EIO);
    return ok;
}

}  // namespace quorvel
