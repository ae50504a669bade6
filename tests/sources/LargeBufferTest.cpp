// Page-sized buffers come from blocks of their own: they must hold every byte asked for, start on
// a huge-page boundary when large, and go back whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/LargeBuffer.h"

namespace quorvel {
namespace {

TEST(LargeBuffer, BlocksHoldWhatWasAskedAndLargeOnesStartOnAHugePage) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1, std::size_t{4} << 20,
                              (std::size_t{18} << 20) + 7}) {
        SCOPED_TRACE(bytes);
        LargeBytes block = AllocateLargeBytes(bytes);
        ASSERT_TRUE(block);
        if (!kLargeBuffersOnHeap && bytes >= (std::size_t{4} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (std::size_t{2} << 20), 0u);
        }
        std::memset(block.get(), 0xA5, bytes);  // every byte writable
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[bytes - 1], 0xA5);
    }
    // A vector that grows across the threshold keeps its bytes.
    std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>> bytes;
    for (std::size_t i = 0; i < (std::size_t{9} << 20); ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13));
    bool same = true;
    for (std::size_t i = 0; i < bytes.size(); i += 4099) same = same && bytes[i] == static_cast<std::uint8_t>(i * 13);
    EXPECT_TRUE(same);
}

}  // namespace
}  // namespace quorvel
