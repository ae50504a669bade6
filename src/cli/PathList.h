#pragma once
// Lists of input paths read from a file or standard input, for runs over more files than a
// command line can hold: one path a line, or NUL-separated (as `find -print0` writes them, so a
// name may hold any character but NUL). Empty entries are skipped; nothing else is interpreted,
// so a name that starts with "-" is a name, not an option.
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

// Appends the entries of `stream` to `paths`. False (with the reason in `error`) on a read error.
bool ReadPathList(std::FILE* stream, bool nulSeparated, std::vector<std::string>& paths, std::string& error);

// The same for a named list; "-" is standard input.
bool ReadPathList(const std::string& source, bool nulSeparated, std::vector<std::string>& paths, std::string& error);

}  // namespace quorvel
