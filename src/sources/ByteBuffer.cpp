#include "sources/ByteBuffer.h"

#include <algorithm>

namespace quorvel {

void ByteBuffer::Grow() {
    capacity_ += kStep;
    if (storage_.size() < capacity_) storage_.resize(std::max(capacity_, storage_.size() * 2), 0);
}

void ByteBuffer::Reserve(std::size_t count) {
    // Room for the capacity the pushes will reach (a whole step past the last byte), so none of
    // them grows the storage again: that would copy the bytes and double the size once more.
    const std::size_t reached = (length_ + count) / kStep * kStep + kStep;
    if (storage_.size() < reached) storage_.resize(reached, 0);
}

}  // namespace quorvel
