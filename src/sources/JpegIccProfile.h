#pragma once
// The ICC profile a JPEG file carries: APP2 segments named "ICC_PROFILE", each holding one numbered
// chunk of it, joined in the order of their numbers. Only the segments before the first scan are
// read; the file is left where it was.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quorvel {

// The joined profile; empty when the file has none, or when its chunks are not all there exactly
// once with the same count (a profile missing a piece would describe other colours).
std::vector<std::uint8_t> ReadJpegIccProfile(std::FILE* file);

}  // namespace quorvel
