#pragma once
// JPEG 2000 files for tests, made by openjpeg's opj_compress (Debian libopenjp2-tools).
#include <string>

namespace quorvel::test {

// opj_compress from `input` (PNM, PNG, ...) into `out` (.jp2 or .j2k: the tool picks the format by
// the name), with `options` as the tool takes them; a failure is a test failure. Returns `out`.
std::string CompressJpeg2000(const std::string& input, const std::string& out, const std::string& options = "");

}  // namespace quorvel::test
