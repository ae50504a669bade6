#pragma once
// Process-wide settings of the C library's allocator, made once by a program's main().

namespace quorvel {

// A run allocates and frees buffers of a page's size (its raster, its coded streams) page after
// page. By default glibc gives allocations above a few hundred KiB back to the system when they
// are freed, so every page faults all of its memory in again, and worker threads doing so at the
// same time contend in the kernel. This keeps buffers of up to 32 MiB in the heap for the next
// page (larger ones still go back at once) and returns free heap memory only above 256 MiB.
void KeepPageBuffersForReuse();

}  // namespace quorvel
