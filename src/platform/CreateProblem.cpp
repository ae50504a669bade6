/*
 * Explains a failed create by probing the path, then its folder, and returning the first cause
 * that fits. The probes create nothing. They see the moment of the call, which can differ from
 * what the failed create met.
 */
#include "platform/CreateProblem.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace quorvel {

namespace fs = std::filesystem;

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    // "Permission denied" -> "permission denied"; an abbreviation ("EOF") keeps its capitals.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1])))) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

CreateProblem WhyNotCreatable(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return {EISDIR, "it is a folder"};
    const fs::path parent = fs::path(path).parent_path();
    // A bare "out.pdf" has no parent part, so the current folder is probed.
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return {ENOENT, "the folder " + folder + " does not exist"};
    if (!fs::is_directory(status)) return {ENOTDIR, folder + " is not a folder"};
    // Braces evaluate left to right, so errno is stored before SystemErrorText can disturb it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return {errno, SystemErrorText(errno)};
    if (fs::exists(path, error) && ::access(path.c_str(), W_OK) != 0) return {errno, SystemErrorText(errno)};
    return {};
}

}  // namespace quorvel
