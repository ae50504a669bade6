#include "sources/raster/LibtiffMessages.h"

#include <cinttypes>
#include <cstdio>

namespace quorvel {

std::string PlainLibtiffError(const std::string& text) {
    // Reads of strips and tiles that come back short, or seeks past the end: a truncated file.
    if (text.starts_with("Read error at scanline") || text.starts_with("Read error on strip") ||
        text.starts_with("Read error on tile") || text.starts_with("Read error at row")) {
        const std::size_t got = text.find("; got ");
        unsigned long long have = 0, want = 0;
        if (got != std::string::npos &&
            std::sscanf(text.c_str() + got, "; got %llu bytes, expected %llu", &have, &want) == 2 && have < want) {
            return "the file ends inside the image data: " + std::to_string(have) + " of " + std::to_string(want) +
                   " bytes are there";
        }
        return "the file ends inside the image data";
    }
    if (text.starts_with("Seek error")) return "the image data lies beyond the end of the file";
    return text;
}

}  // namespace quorvel
