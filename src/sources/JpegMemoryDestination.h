#pragma once
// A libjpeg destination that collects the compressor's output in memory: a 4,096-byte working
// block from the library's per-image pool, appended to the caller's result whenever it is full
// and once more when compression ends.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace quorvel {

struct JpegMemoryDestination {
    jpeg_destination_mgr pub;  // first, so libjpeg's pointer is ours
    JOCTET* block = nullptr;
    std::vector<std::uint8_t>* result = nullptr;
    std::size_t* resultLength = nullptr;

    static constexpr std::size_t kBlockSize = 4096;

    // Attaches a destination (allocated from the compressor's permanent pool) to `cinfo`.
    static void Attach(j_compress_ptr cinfo, std::vector<std::uint8_t>& result, std::size_t& resultLength);
};

}  // namespace quorvel
