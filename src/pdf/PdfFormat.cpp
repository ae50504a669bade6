/*
 * Formats into a 1024-byte stack buffer first and repeats the pass on the heap only when the text
 * did not fit.
 */
#include "pdf/PdfFormat.h"

#include <cstdio>

namespace quorvel {

std::string VFormat(const char* format, va_list args) {
    char small[1024];
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    // n excludes the terminating zero: 1023 characters fit, 1024 take the second pass. An error
    // (negative n) gives an empty string.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    return text;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    return text;
}

}  // namespace quorvel
