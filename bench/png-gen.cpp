// Deterministic test pictures for bench/png.sh: png-gen KIND WIDTH HEIGHT OUT.png
//   rgb      8-bit RGB, photo-like (smooth shapes plus fine grain, so it compresses like a photo)
//   palette  8-bit palette of 256 colours, flat areas with grain
//   rgba     the rgb picture with a radial alpha ramp
// Written row by row with libpng (default compression), so any size fits in little memory.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

// Unsigned arithmetic wraps, so a pixel gets the same value on every run and platform. The offset
// on y keeps (0, 0) from hashing to 0, and the shifts feed high bits into the low ones, which are
// all that main uses.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Bounds come before the cast because converting an out-of-range double to an 8-bit integer is
// undefined. Fractions are dropped: 254.9 gives 254.
std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: png-gen rgb|palette|rgba WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const char* kind = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const bool palette = std::strcmp(kind, "palette") == 0, alpha = std::strcmp(kind, "rgba") == 0;
    // atoi gives 0 for text that is no number, so "abc" is refused here, before fopen empties an
    // existing file.
    if (width <= 0 || height <= 0 || (!palette && !alpha && std::strcmp(kind, "rgb") != 0)) return 2;
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, out);
    const int colorType = palette ? PNG_COLOR_TYPE_PALETTE : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    for (int i = 0; i < 256; ++i) {
        // Red alone makes every entry distinct; green wraps, so entry 37 is (37, 3, 218).
        entries[i] = {static_cast<png_byte>(i), static_cast<png_byte>((i * 7) & 255), static_cast<png_byte>(255 - i)};
    }
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // image data.
    if (palette) png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);

    const int channels = palette ? 1 : alpha ? 4 : 3;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels);
    const double cx = width / 2.0, cy = height / 2.0, radius = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = Hash(x, y);
            // Centred on zero, -7.5 to 7.5, and shared by the three colour channels.
            const double grain = static_cast<int>(h & 15) - 7.5;
            png_byte* p = &row[static_cast<std::size_t>(x) * channels];
            if (palette) {
                // Blocks of 61x47 pixels share an index, and about 20 in 256 pixels move one entry
                // up: (130, 100) gives 2 + 2 * 5 = 12, or 13 with grain.
                p[0] = static_cast<png_byte>((x / 61 + (y / 47) * 5 + ((h & 255) < 20 ? 1 : 0)) & 255);
                continue;
            }
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            p[0] = Clamp(128 + 90 * std::sin(6.0 * u + 2.0 * v) + grain);
            p[1] = Clamp(128 + 80 * std::cos(5.0 * v - 3.0 * u) + grain);
            p[2] = Clamp(255 * u * v + grain);
            if (alpha) {
                // 0 at the centre and 1 at the corner (0, 0), so alpha falls from 255 to 0.
                const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / radius;
                p[3] = Clamp(255 * (1.0 - d));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk here, so a failed close counts as a failed run.
    return std::fclose(out) == 0 ? 0 : 1;
}
