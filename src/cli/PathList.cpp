/*
 * Splits a byte stream at one separator and appends the non-empty pieces to the caller's list. The
 * named form opens the file, hands it to the stream form and closes it, while standard input stays
 * open. After a read error the entries already appended remain in the list.
 */
#include "cli/PathList.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

bool ReadPathList(std::FILE* stream, bool nulSeparated, std::vector<std::string>& paths, std::string& error) {
    const int separator = nulSeparated ? '\0' : '\n';
    std::string entry;
    // An int keeps EOF apart from the byte 0xFF.
    for (int c; (c = std::getc(stream)) != EOF;) {
        if (c != separator) {
            entry.push_back(static_cast<char>(c));
        } else if (!entry.empty()) {
            paths.push_back(std::move(entry));
            entry.clear();
        }
    }
    if (std::ferror(stream)) {
        error = std::strerror(errno);
        return false;
    }
    if (!entry.empty()) paths.push_back(std::move(entry));  // the last entry needs no separator
    return true;
}

bool ReadPathList(const std::string& source, bool nulSeparated, std::vector<std::string>& paths, std::string& error) {
    if (source == "-") return ReadPathList(stdin, nulSeparated, paths, error);
    std::FILE* stream = std::fopen(source.c_str(), "rb");
    if (!stream) {
        error = std::strerror(errno);
        return false;
    }
    const bool ok = ReadPathList(stream, nulSeparated, paths, error);
    std::fclose(stream);
    return ok;
}

}  // namespace quorvel
