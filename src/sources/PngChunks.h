#pragma once
// A walk over the chunks of an open PNG file, from byte 8 (just behind the signature) through
// the IEND chunk, by absolute positions: the pass-through route adds up and copies the IDAT data
// this way without inflating anything.
//
// Every chunk is checked against the file's size before it is visited: a length that runs past
// the end of the file, or a file that ends before IEND, fails the walk. CRCs are not verified.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quorvel {

struct PngChunk {
    char type[5] = {};           // four letters and a terminator
    std::uint32_t length = 0;    // data bytes
    std::int64_t dataOffset = 0; // absolute position of the first data byte
    bool Is(const char* name) const;
};

// Calls `visit` for each chunk in file order, IEND included. False with a reason in `error`
// when the walk leaves the file or `visit` returns false (which then sets `error`).
bool WalkPngChunks(std::FILE* file, const std::function<bool(const PngChunk&)>& visit, std::string& error);

// The sum of the IDAT chunks' lengths (first walk). False when the walk fails or the file has no
// IDAT data at all.
bool SumIdatLengths(std::FILE* file, std::uint64_t& total, std::string& error);

// Hands the data of every IDAT chunk, in file order, to `sink` in pieces of at most 64 KiB
// (second walk). `total` is what the first walk found; a file that no longer agrees fails.
bool CopyIdatData(std::FILE* file, std::uint64_t total,
                  const std::function<void(const std::uint8_t*, std::size_t)>& sink, std::string& error);

// The places of the IDAT data, in file order, for `copy(offset, count)` to copy them from the file
// (the data are not read here; the chunk heads are read where they lie, and the stream's position
// is left alone). A `copy` that returns false ends the walk as a read error; `total` as above.
bool CopyIdatRanges(std::FILE* file, std::uint64_t total,
                    const std::function<bool(std::int64_t offset, std::uint32_t count)>& copy, std::string& error);

}  // namespace quorvel
