/*
 * Computes a test picture by formula from its size and variant, then compresses such pixels in
 * memory with libwebp.
 */
#include "support/WebpFixtures.h"

#include <webp/encode.h>

namespace quorvel::test {

// Width and height must be at least 2, as the gradients divide by each less one.
std::vector<std::uint8_t> WebpPicture(int width, int height, int variant, bool alpha) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool mark = x < width / 4 && y < height / 3;
            rgba.push_back(static_cast<std::uint8_t>(mark ? 20 : x * 255 / (width - 1)));
            rgba.push_back(static_cast<std::uint8_t>((y * 255 / (height - 1) + variant * 80) % 256));
            rgba.push_back(static_cast<std::uint8_t>(mark ? 200 : 128));
            int a = 255;
            // At width 100 the fade starts after column 50, and column 75 gets 255 - 127 = 128.
            if (alpha && x > width / 2) a = 255 - (x - width / 2) * 255 / (width / 2);
            if (alpha && x >= width - 4 && y >= height - 4) a = 0;
            rgba.push_back(static_cast<std::uint8_t>(a));
        }
    }
    return rgba;
}

std::string EncodeWebp(const std::vector<std::uint8_t>& rgba, int width, int height, bool lossless) {
    std::uint8_t* out = nullptr;
    // The row stride is four bytes per pixel. The encoder allocates the output, so it is copied
    // before WebPFree.
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                                      : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 75, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

}  // namespace quorvel::test
