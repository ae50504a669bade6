#pragma once
// WebP files made with libwebp's encoder for tests, from a deterministic RGBA picture.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// An RGBA picture: a colour gradient with an asymmetric mark, shifted by `variant`; `alpha` makes
// its right part fade out and a corner fully transparent.
std::vector<std::uint8_t> WebpPicture(int width, int height, int variant, bool alpha);
// The picture as a WebP file: lossless, or lossy at quality 75.
std::string EncodeWebp(const std::vector<std::uint8_t>& rgba, int width, int height, bool lossless);

}  // namespace quorvel::test
