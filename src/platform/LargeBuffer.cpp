/*
 * Serves small requests from the heap and large ones from anonymous mappings. Nothing in a block
 * records which way it came, so release decides again from the byte count, which must match the
 * one allocated with. AllocateLargeBytes keeps that count in the deleter.
 */
#include "platform/LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace quorvel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeFrom = kLargeBuffersOnHeap ? static_cast<std::size_t>(-1) : std::size_t{4} << 20;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

void* LargeAllocate(std::size_t bytes) {
    if (bytes < kLargeFrom) return ::operator new(bytes);
    // Leaves room for the rounding and the extra huge page, so neither sum below can wrap.
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
    const std::size_t size = RoundUp(bytes, kHugePage);
    // One huge page more than needed, then the ends cut off so that the block starts on one.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    // A 6 MiB block mapped at 3 MiB spans 3 to 11: it starts at 4, and 1 MiB is cut from each end.
    // An already aligned mapping loses 2 MiB at its end only.
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: ignored where unsupported
    return reinterpret_cast<void*>(aligned);
}

void LargeRelease(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes < kLargeFrom) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, RoundUp(bytes, kHugePage));
}

LargeBytes AllocateLargeBytes(std::size_t bytes) noexcept {
    try {
        return LargeBytes(static_cast<std::uint8_t*>(LargeAllocate(bytes)), LargeBytesDeleter{bytes});
    } catch (const std::bad_alloc&) {
        return LargeBytes(nullptr, LargeBytesDeleter{0});
    }
}

}  // namespace quorvel
