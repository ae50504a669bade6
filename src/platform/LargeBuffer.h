#pragma once
// Buffers of a page's size (a decoded raster, a colour or alpha plane: megabytes each), taken
// from the system in 2 MiB-aligned blocks marked for transparent huge pages, so the kernel maps
// them 2 MiB at a time instead of 4 KiB: one page fault where there were 512. Every page of a run
// needs such buffers anew, and workers preparing several pages at once otherwise spend much of
// their time in page faults, which the threads of one process also contend for. Requests under
// 4 MiB go to the ordinary heap. Where the system has no huge pages the blocks are ordinary
// memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/Sanitizers.h"

namespace quorvel {

// AddressSanitizer checks heap blocks only: in such a build every buffer stays on the heap.
inline constexpr bool kLargeBuffersOnHeap = kAddressSanitizer;

// Never null: std::bad_alloc when the system refuses.
void* LargeAllocate(std::size_t bytes);
// `bytes` as given to LargeAllocate.
void LargeRelease(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(LargeAllocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { LargeRelease(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept { return true; }
};

// An array of bytes from LargeAllocate, released with it.
struct LargeBytesDeleter {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* block) const noexcept { LargeRelease(block, bytes); }
};
using LargeBytes = std::unique_ptr<std::uint8_t[], LargeBytesDeleter>;
// Null (never an exception) when the system refuses.
LargeBytes AllocateLargeBytes(std::size_t bytes) noexcept;

}  // namespace quorvel
