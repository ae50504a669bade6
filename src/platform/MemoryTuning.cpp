#include "platform/MemoryTuning.h"

#include <malloc.h>

namespace quorvel {

void KeepPageBuffersForReuse() {
    // 32 MiB is the largest threshold glibc accepts on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace quorvel
