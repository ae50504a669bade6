#pragma once
// Reading a whole input file into memory, for the sources whose libraries decode from memory.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// Largest file read whole.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{1} << 30;

// The bytes of the file at `path`. False with a reason ("cannot be read: ...", "the file is too
// large to convert") when they cannot be had.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason);

}  // namespace quorvel
