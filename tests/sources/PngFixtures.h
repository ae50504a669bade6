#pragma once
// PNG files for tests: written with libpng from a deterministic picture of any size, colour type,
// bit depth and interlacing; taken apart into chunks and put together again (CRCs computed with
// zlib) to split, insert, damage or cut chunks; and decoded with libpng into what a viewer shows
// of them on a white page (alpha composited on white, tRNS as asked, 16-bit samples scaled to 8).
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace quorvel::test {

struct PngSpec {
    int width = 35;
    int height = 39;
    int bitDepth = 8;
    int colorType = 2;        // 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with alpha
    bool interlaced = false;  // Adam7
    int paletteSize = 0;      // entries of PLTE for colour type 3 (0: 2^bitDepth)
    bool smooth = false;      // colour samples as gradients (for lossy routes) instead of noise
    bool trns = false;        // a tRNS chunk (palette: alphas; gray/RGB: the colour of pixel 0, 0)
    std::vector<std::uint8_t> alphas;  // the palette's tRNS alphas (empty: 0, 128, 255, 60)
    bool phys300 = false;     // a pHYs chunk of 300 pixels per inch
    int idatSize = 0;         // > 0: IDAT chunks of at most this many bytes
};

// The samples of the picture as the PNG stores them, row after row: packed below 8 bits,
// big-endian at 16 bits, palette indices for colour type 3.
std::vector<std::uint8_t> PngSamples(const PngSpec& spec);
// The palette of colour type 3 pictures: red, green, blue of each entry.
std::vector<std::uint8_t> PngPalette(const PngSpec& spec);
// The PNG file's bytes.
std::string EncodePng(const PngSpec& spec);
// An 8-bit RGB PNG of the pixels given.
std::string EncodeRgbPng(const RgbImage& image);

struct PngChunkData {
    std::string type;
    std::string data;
};
// The chunks of a PNG file (behind the signature), without checking anything.
std::vector<PngChunkData> SplitPngChunks(const std::string& png);
// Signature plus the chunks, each with its length and a correct CRC.
std::string JoinPngChunks(const std::vector<PngChunkData>& chunks);
// The data of all IDAT chunks, in file order.
std::string IdatData(const std::string& png);

// What a viewer shows of the PNG on a white page; throws std::runtime_error if libpng refuses it.
// A tRNS chunk counts only with `transparency`.
RgbImage DecodePngOnWhite(const std::string& png, bool transparency = false);
// The PNG with an eXIf chunk holding `tiffBlock` right after IHDR.
std::string WithExifChunk(const std::string& png, const std::string& tiffBlock);
// The alpha samples (8 bits, 16-bit ones scaled) of a PNG with an alpha channel (or, with
// `transparency`, a tRNS chunk), row by row.
std::string DecodePngAlpha(const std::string& png, bool transparency = false);

}  // namespace quorvel::test
