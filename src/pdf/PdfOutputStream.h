#pragma once
// The buffered output file of one PDF document. Object texts are copied into a 64 KiB buffer;
// a write larger than the buffer goes straight to the file after a flush; Flate data are
// compressed straight into the buffer, which grows as needed. A Flate stream is collected and
// compressed in one pass (libdeflate, about twice as fast as zlib at the same level); only a
// stream too large to hold twice goes through zlib piece by piece. Offset() is exact at any moment
// (bytes handed to the file + bytes buffered), which is what the cross-reference table needs.
//
// A stream made with InMemory has no file: it keeps everything written in its buffer (growing as
// needed) until TakeBytes, which is how a page's coded streams are made before the page is
// written — with the same coders, so the bytes are the same as if written straight to the file.
//
// The stream never opens or closes its file. It remembers whether any write to the file failed
// (a full disk, say), so the document can report it instead of keeping a damaged file, and it
// can cut itself back to an earlier offset, which is how a page that fails half-way is undone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "platform/LargeBuffer.h"

struct libdeflate_compressor;

namespace quorvel {

class Trace;

class PdfOutputStream {
public:
    static constexpr std::size_t kInitialCapacity = 65536;

    explicit PdfOutputStream(Trace& trace);
    struct InMemory {};
    PdfOutputStream(Trace& trace, InMemory);
    ~PdfOutputStream();  // flushes
    PdfOutputStream(const PdfOutputStream&) = delete;
    PdfOutputStream& operator=(const PdfOutputStream&) = delete;

    // Hands over the open output file; its own stdio buffering is turned off (ours is enough).
    void Attach(std::FILE* file);

    void Write(const void* bytes, std::size_t count);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Hands the buffered bytes to the file.
    void Flush();
    // Copies `count` bytes of the open file `fd` from `offset` into the stream as they are, file
    // to file inside the system where it can (copy_file_range, sendfile), so they need not pass
    // through this process; the descriptor's own position is left alone. False when the file gives
    // fewer bytes (what was copied stays, for the caller to take back).
    bool CopyFrom(int fd, std::int64_t offset, std::uint64_t count);
    // Byte offset in the file at which the next written byte will land.
    std::int64_t Offset() const { return fileBytes_ + static_cast<std::int64_t>(pos_ - start_); }

    // Grows the buffer (doubling) until more than `count` bytes are free behind the write
    // position. Never writes to the file.
    void Reserve(std::size_t count);
    std::size_t Capacity() const { return capacity_; }

    // Input up to this size is compressed whole at EndDeflate; beyond it the stream goes on
    // through zlib as the input arrives.
    static constexpr std::size_t kWholeDeflateLimit = std::size_t{64} << 20;

    // One zlib stream (level 8) compressed straight into the buffer. Between BeginDeflate and
    // EndDeflate nothing else may be written, and Offset() counts the compressed bytes only once
    // EndDeflate has returned. Errors end the operation with a trace.
    // `expectedBytes`, when known, is the input to come: it is collected without growing.
    void BeginDeflate(std::size_t expectedBytes = 0);
    void Deflate(const void* bytes, std::size_t count);
    void EndDeflate();
    // The same zlib stream as BeginDeflate, Deflate(bytes, count), EndDeflate, made straight from
    // the caller's bytes (no copy of them is collected first).
    void DeflateWhole(const void* bytes, std::size_t count);

    // Cuts the stream back to `offset` (not beyond Offset()): buffered bytes past it are dropped,
    // bytes already in the file past it are truncated away. An open Flate stream is abandoned.
    void Truncate(std::int64_t offset);

    // In-memory streams: everything written so far, handed over; the stream is empty after it.
    std::vector<std::uint8_t> TakeBytes();

    // True once any write, flush or truncation of the file failed.
    bool Failed() const { return failed_; }

private:
    Trace& trace_;
    LargeBytes buffer_;
    std::uint8_t* start_ = nullptr;
    std::uint8_t* pos_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::size_t capacity_ = 0;
    std::FILE* file_ = nullptr;
    std::int64_t fileBytes_ = 0;  // bytes handed to the file so far
    bool inMemory_ = false;       // no file: the buffer keeps every byte
    // Flate: input collected while `collecting_`; zlib takes over when it outgrows the limit.
    void StreamThroughZlib(const void* bytes, std::size_t count);
    void EndZlib();
    // libdeflate's zlib stream of `count` bytes (1 to kWholeDeflateLimit) into the buffer.
    void CompressWhole(const std::uint8_t* bytes, std::size_t count);
    std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>> pending_;
    libdeflate_compressor* compressor_ = nullptr;
    bool collecting_ = false;
    z_stream zstream_{};
    bool deflating_ = false;
    bool failed_ = false;
};

}  // namespace quorvel
