/*
 * Turns a PngSpec into PNG bytes, takes PNG bytes apart and joins them again, and decodes them for
 * comparison. Pixel values are a pure function of the spec and the position, so a test can work
 * out the expected samples without reading the file back. Encoding packs those values into rows
 * and hands them to libpng, which appends to a string; decoding reads from a string the same way.
 * A libpng error inside a guarded call jumps back to it and becomes a false result, and the caller
 * frees the libpng structs before it throws.
 */
#include "sources/PngFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

namespace quorvel::test {

namespace {

int ChannelCount(int colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Depends on the coordinates alone and wraps in unsigned arithmetic, so a picture repeats from run
// to run. Without the offsets on y and c, pixel 0, 0 of channel 0 would hash to 0.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

int PaletteSize(const PngSpec& spec) { return spec.paletteSize > 0 ? spec.paletteSize : 1 << spec.bitDepth; }

// Returns a value from 0 to max. For a palette, max is the last entry, not the limit of the depth:
// 200 entries at 8 bits give indices 0 to 199.
std::uint32_t Sample(const PngSpec& spec, int x, int y, int c) {
    const std::uint32_t max = spec.colorType == 3 ? static_cast<std::uint32_t>(PaletteSize(spec) - 1)
                                                  : (1u << spec.bitDepth) - 1;
    const bool alpha = (spec.colorType & 4) && c == ChannelCount(spec.colorType) - 1;
    // Alpha and palette indices stay noise even in a smooth picture.
    if (!spec.smooth || alpha || spec.colorType == 3) return Hash(x, y, c) % (max + 1);
    // At least 1, so a picture one pixel wide or high does not divide by zero. Width 35 gives w =
    // 34, and x = 34 reaches 34 * 255 / 34 = 255.
    const std::uint64_t w = spec.width > 1 ? spec.width - 1 : 1, h = spec.height > 1 ? spec.height - 1 : 1;
    switch (c) {
        case 0: return static_cast<std::uint32_t>(x * max / w);
        case 1: return static_cast<std::uint32_t>(y * max / h);
        default: return static_cast<std::uint32_t>((x + y) * max / (w + h));
    }
}

// Borrows the string: Decode keeps string and reader alive until the read struct is destroyed.
struct MemoryReader {
    const std::string* bytes;
    std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return but jumps to the setjmp of the guarded call, so the copy below
    // runs only with enough bytes left.
    if (reader->position + count > reader->bytes->size()) png_error(png, "read past the end");
    std::memcpy(out, reader->bytes->data() + reader->position, count);
    reader->position += count;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}

void Silent(png_structp, png_const_charp) {}

// Guarded libpng calls: plain C values only between setjmp and the library.
bool GuardedWrite(png_structp png, png_infop info, png_bytepp rows) {
    // Zero on the direct call, nonzero when libpng jumps back after an error. The setjmp must sit
    // in this function, as jumping into a function that has returned is undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// The transformations must be set between png_read_info and png_read_update_info; the update makes
// the row size, channels and colour type that Decode reads describe the converted rows.
bool GuardedReadInfo(png_structp png, png_infop info, bool transparency) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    if (transparency && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    // Gives samples below 8 bits a byte each without scaling: a 4-bit 15 stays 15 until
    // DecodePngOnWhite scales it.
    png_set_packing(png);
    png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool GuardedReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

struct Decoded {
    // Colour type and channels are those after the transformations: a palette picture with its
    // tRNS applied arrives as type 6, not 3.
    int width = 0, height = 0, colorType = 0, bitDepth = 0, channels = 0;
    bool expanded = false;  // tRNS made alpha: palette entries and gray below 8 bits expanded
    std::vector<std::uint8_t> samples;  // one byte per sample
    std::vector<std::uint8_t> palette;
};

Decoded Decode(const std::string& bytes, bool transparency = false) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Silent);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    Decoded d;
    bool ok = GuardedReadInfo(png, info, transparency);
    if (ok) {
        d.expanded = transparency && png_get_valid(png, info, PNG_INFO_tRNS);
        d.width = static_cast<int>(png_get_image_width(png, info));
        d.height = static_cast<int>(png_get_image_height(png, info));
        d.colorType = png_get_color_type(png, info);
        // Offset 24 is 8 bytes of signature plus 4 each of length, type, width and height.
        d.bitDepth = static_cast<std::uint8_t>(bytes[24]);  // as stored (IHDR); the samples are bytes now
        d.channels = png_get_channels(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        d.samples.resize(rowBytes * d.height);
        std::vector<png_bytep> rows(d.height);
        for (int y = 0; y < d.height; ++y) rows[y] = d.samples.data() + rowBytes * y;
        ok = GuardedReadImage(png, rows.data());
        png_colorp entries = nullptr;
        int count = 0;
        // The entries belong to libpng's info struct, so they are copied before it is destroyed
        // below.
        if (ok && png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) {
            for (int i = 0; i < count; ++i) {
                d.palette.insert(d.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw std::runtime_error("libpng cannot decode the PNG");
    return d;
}

}  // namespace

std::vector<std::uint8_t> PngSamples(const PngSpec& spec) {
    const int channels = ChannelCount(spec.colorType);
    const std::size_t bitsPerRow = static_cast<std::size_t>(spec.width) * channels * spec.bitDepth;
    // Rounds up to whole bytes: 35 samples of 1 bit take 5 bytes, and the 5 spare bits keep the
    // zeros of the fresh vector.
    const std::size_t rowBytes = (bitsPerRow + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * spec.height, 0);
    for (int y = 0; y < spec.height; ++y) {
        std::uint8_t* row = rows.data() + rowBytes * y;
        std::size_t bit = 0;
        for (int x = 0; x < spec.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = Sample(spec, x, y, c);
                if (spec.bitDepth == 16) {
                    row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
                } else if (spec.bitDepth == 8) {
                    row[bit / 8] = static_cast<std::uint8_t>(v);
                } else {
                    // The first sample lands in the highest bits. At 2 bits and bit = 4 the shift
                    // is 8 - 2 - 4 = 2. Depths 1, 2 and 4 divide 8, so no sample crosses a byte.
                    const int shift = 8 - spec.bitDepth - static_cast<int>(bit % 8);
                    row[bit / 8] |= static_cast<std::uint8_t>(v << shift);
                }
                bit += spec.bitDepth;
            }
        }
    }
    return rows;
}

// The casts wrap at 256: entry 4 has red 4 * 67 + 13 = 281, stored as 25. The three factors are
// odd, so up to 256 entries differ in each channel and a wrong index shows as a wrong colour.
std::vector<std::uint8_t> PngPalette(const PngSpec& spec) {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < PaletteSize(spec); ++i) {
        palette.push_back(static_cast<std::uint8_t>(i * 67 + 13));
        palette.push_back(static_cast<std::uint8_t>(i * 151 + 101));
        palette.push_back(static_cast<std::uint8_t>(i * 29 + 200));
    }
    return palette;
}

std::string EncodePng(const PngSpec& spec) {
    std::vector<std::uint8_t> samples = PngSamples(spec);
    const std::size_t rowBytes = samples.size() / spec.height;
    std::vector<png_bytep> rows(spec.height);
    for (int y = 0; y < spec.height; ++y) rows[y] = samples.data() + rowBytes * y;

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Silent);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToMemory, nullptr);
    // libpng emits an IDAT chunk when its compression buffer is full, so the buffer size bounds
    // the chunk's data.
    if (spec.idatSize > 0) png_set_compression_buffer_size(png, static_cast<std::size_t>(spec.idatSize));
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    const std::vector<std::uint8_t> entries = PngPalette(spec);
    if (spec.colorType == 3) {
        for (std::size_t i = 0; i < entries.size(); i += 3) palette.push_back({entries[i], entries[i + 1], entries[i + 2]});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    std::vector<png_byte> alphas = spec.alphas.empty() ? std::vector<png_byte>{0, 128, 255, 60} : spec.alphas;
    png_color_16 transparent{};
    if (spec.trns) {
        const std::uint32_t max = (1u << spec.bitDepth) - 1;
        transparent.gray = static_cast<png_uint_16>(Sample(spec, 0, 0, 0) & max);
        transparent.red = static_cast<png_uint_16>(Sample(spec, 0, 0, 0) & max);
        transparent.green = static_cast<png_uint_16>(Sample(spec, 0, 0, 1) & max);
        transparent.blue = static_cast<png_uint_16>(Sample(spec, 0, 0, 2) & max);
        // Alphas beyond the palette are cut off: a palette of 2 takes two of the four defaults.
        // Gray and RGB use the colour in transparent instead.
        const int count = spec.colorType == 3 ? std::min(static_cast<int>(alphas.size()), PaletteSize(spec)) : 0;
        png_set_tRNS(png, info, alphas.data(), count, &transparent);
    }
    // 300 / 0.0254 is about 11811 pixels per metre.
    if (spec.phys300) png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    const bool ok = GuardedWrite(png, info, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("libpng cannot write the test PNG");
    return out;
}

std::string EncodeRgbPng(const RgbImage& image) {
    std::vector<std::uint8_t> pixels = image.pixels;
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * image.width * 3;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Silent);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToMemory, nullptr);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool ok = GuardedWrite(png, info, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("libpng cannot write the test PNG");
    return out;
}

std::vector<PngChunkData> SplitPngChunks(const std::string& png) {
    std::vector<PngChunkData> chunks;
    std::size_t position = 8;
    while (position + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + position);
        const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
        // The 12 bytes are length, type and CRC. A chunk that would run past the end is dropped
        // and ends the split.
        if (position + 12 + length > png.size()) break;
        chunks.push_back({png.substr(position + 4, 4), png.substr(position + 8, length)});
        position += 12 + length;
    }
    return chunks;
}

std::string JoinPngChunks(const std::vector<PngChunkData>& chunks) {
    std::string out = "\x89PNG\r\n\x1a\n";
    auto put32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    };
    for (const PngChunkData& chunk : chunks) {
        put32(static_cast<std::uint32_t>(chunk.data.size()));
        const std::string typed = chunk.type + chunk.data;
        out += typed;
        // The CRC covers type and data but not the length. It is computed afresh, so data altered
        // after SplitPngChunks still pass a CRC check.
        put32(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    }
    return out;
}

std::string WithExifChunk(const std::string& png, const std::string& tiffBlock) {
    std::vector<PngChunkData> chunks = SplitPngChunks(png);
    chunks.insert(chunks.begin() + 1, {"eXIf", tiffBlock});
    return JoinPngChunks(chunks);
}

// Chunk borders carry no meaning in IDAT data: joined, they form the one zlib stream of the
// picture.
std::string IdatData(const std::string& png) {
    std::string data;
    for (const PngChunkData& chunk : SplitPngChunks(png)) {
        if (chunk.type == "IDAT") data += chunk.data;
    }
    return data;
}

RgbImage DecodePngOnWhite(const std::string& png, bool transparency) {
    const Decoded d = Decode(png, transparency);
    RgbImage image;
    image.width = d.width;
    image.height = d.height;
    image.pixels.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    const int gray = d.colorType & 2 ? 0 : 1;
    const bool alpha = d.colorType & 4;
    // Depth of the decoded values. Palette colours, expanded samples and reduced 16-bit samples
    // are full bytes; the rest keep the file's depth, and the scale is 255, 85, 17 or 1 for 1, 2,
    // 4 or 8 bits.
    const int stored = d.colorType == 3 || d.expanded ? 8 : d.bitDepth == 16 ? 8 : d.bitDepth;
    const int scale = 255 / ((1 << stored) - 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.width) * d.height; ++i) {
        const std::uint8_t* s = d.samples.data() + i * d.channels;
        int rgb[3];
        if (d.colorType == 3) {
            const std::size_t entries = d.palette.size() / 3;
            const std::size_t index = s[0] < entries ? s[0] : entries - 1;
            for (int c = 0; c < 3; ++c) rgb[c] = d.palette[index * 3 + c];
        } else {
            for (int c = 0; c < 3; ++c) rgb[c] = s[gray ? 0 : c] * scale;
        }
        const int a = alpha ? s[d.channels - 1] : 255;
        for (int c = 0; c < 3; ++c) {
            // Rounds to nearest: black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127. Alpha
            // 255 keeps the colour, alpha 0 gives white.
            image.pixels[i * 3 + c] = static_cast<std::uint8_t>((rgb[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return image;
}

std::string DecodePngAlpha(const std::string& png, bool transparency) {
    const Decoded d = Decode(png, transparency);
    if (!(d.colorType & 4)) throw std::runtime_error("the PNG has no alpha channel");
    std::string alpha;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.width) * d.height; ++i) {
        // Alpha is the last sample of a pixel: offset 1 of 2 for gray, 3 of 4 for RGB.
        alpha += static_cast<char>(d.samples[i * d.channels + d.channels - 1]);
    }
    return alpha;
}

}  // namespace quorvel::test
