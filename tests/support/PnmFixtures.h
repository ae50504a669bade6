#pragma once
// Binary Netpbm files for tests (and as the input of other formats' command-line encoders).
#include <string>

namespace quorvel::test {

// A binary PNM of a picture with flat areas and a diagonal ramp: gray (P5) or RGB (P6), maximum
// value 255. Returns the path.
std::string WriteTestPnm(const std::string& path, int width, int height, bool colour);

}  // namespace quorvel::test
