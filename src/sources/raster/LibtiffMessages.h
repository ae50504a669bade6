#pragma once
// libtiff's error texts in words a user can act on. "Read error at scanline 4294967295; got 10
// bytes, expected 64" means the file ends inside the image data, and says so; texts not known
// here are kept as libtiff wrote them.
#include <string>

namespace quorvel {

std::string PlainLibtiffError(const std::string& text);

}  // namespace quorvel
