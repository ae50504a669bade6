/*
 * Turns the decoder's failure text into a verdict, wrapping a strip in memory as a byte source so
 * both overloads share one path.
 */
#include "sources/raster/Group4Check.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

Group4Verdict CheckGroup4Strip(const Group4ByteSource& read, std::uint32_t width, std::uint32_t height) {
    Group4Verdict verdict;
    // Null rows select the decoding that stores nothing, so the stride of 0 is never checked.
    verdict.reason = DecodeGroup4(read, width, height, nullptr, 0);
    verdict.copyable = verdict.reason.empty();
    return verdict;
}

Group4Verdict CheckGroup4Strip(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height) {
    std::size_t done = 0;
    const Group4ByteSource read = [&](std::uint8_t* buffer, std::size_t capacity) {
        // Becomes 0 once all bytes are handed out, which the decoder takes as the end.
        const std::size_t n = std::min(capacity, size - done);
        if (n > 0) std::memcpy(buffer, data + done, n);
        done += n;
        return n;
    };
    return CheckGroup4Strip(read, width, height);
}

}  // namespace quorvel
