#pragma once
// Walks the chain of image file directories of a TIFF file (classic or BigTIFF) and tells
// whether it ends (a next offset of 0) without returning to a directory already seen. A chain
// that runs off the file is not a loop; libtiff counts the directories before the break.
#include <string>

namespace quorvel {

bool TiffDirectoryChainLoops(const std::string& path);

}  // namespace quorvel
