#pragma once
// How many pages a PNM, GIF or WebP file holds, for lists that show page counts before a run:
// the readable images of a PNM file (their rows read, not kept), the frames of a GIF (its
// structure read, nothing decoded; at most as many as the converter takes) and of a WebP
// animation (1 for a still picture). 0 when the file cannot be read as the format the converter
// takes it for, or is of another format.
#include <cstdint>
#include <string>

namespace quorvel {

std::uint32_t FramePageCount(const std::string& path);

}  // namespace quorvel
