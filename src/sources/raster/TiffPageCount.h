#pragma once
// How many pages (image file directories) a TIFF file holds, without decoding any of them. For
// front ends that show the page count of a file before it is converted. Silent: libtiff's
// messages go nowhere.
#include <cstdint>
#include <string>

namespace quorvel {

// 0 when the file cannot be opened as a TIFF file.
std::uint32_t TiffPageCount(const std::string& path);

}  // namespace quorvel
