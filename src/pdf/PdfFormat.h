#pragma once
// printf-style formatting of one piece of PDF object text. Pieces of any length are formatted
// whole (information strings and file names are not cut).
#include <cstdarg>
#include <string>

namespace quorvel {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);

}  // namespace quorvel
