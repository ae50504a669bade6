#pragma once
// GIF files written with libgif's own encoder for tests: a logical screen with its global colour
// table, then frames with their position, local colour table, disposal, transparent index and
// interlacing.
#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

using GifColours = std::vector<GifColorType>;

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // rows top first
    GifColours local;                   // empty: the global table
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
};

// Writes the GIF (GIF89a); a failure is a test failure.
void WriteGif(const std::string& path, int width, int height, const GifColours& global,
              const std::vector<GifFrame>& frames);

}  // namespace quorvel::test
