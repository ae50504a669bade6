#pragma once
// A growable byte array that collects image bytes one at a time before they are compressed.
//
// Its capacity grows in steps of 4,096 bytes (4,096 at creation; the push that fills it raises it
// by 4,096), and the bytes past the length read as zero. The storage underneath grows
// geometrically, so filling it with megabytes costs a few copies, not thousands.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LargeBuffer.h"

namespace quorvel {

class ByteBuffer {
public:
    static constexpr std::size_t kStep = 4096;

    ByteBuffer() : storage_(kStep, 0) {}

    void Push(std::uint8_t byte) {
        storage_[length_++] = byte;
        if (length_ == capacity_) Grow();
    }
    // Makes room for `count` more bytes at once (no observable change).
    void Reserve(std::size_t count);

    std::size_t Length() const { return length_; }
    std::size_t Capacity() const { return capacity_; }
    const std::uint8_t* Data() const { return storage_.data(); }

private:
    void Grow();

    std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>> storage_;  // at least capacity_ bytes, zero past length_
    std::size_t capacity_ = kStep;
    std::size_t length_ = 0;
};

}  // namespace quorvel
