#include "sources/ByteBuffer.h"

#include <algorithm>

namespace quorvel {

void ByteBuffer::Grow() {
    capacity_ += kStep;
    if (storage_.size() < capacity_) storage_.resize(std::max(capacity_, storage_.size() * 2), 0);
}

void ByteBuffer::Reserve(std::size_t count) {
    if (storage_.size() < length_ + count + 1) storage_.resize(length_ + count + 1, 0);
}

}  // namespace quorvel
