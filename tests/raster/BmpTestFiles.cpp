/*
 * Builds BMP files byte by byte for the tests and reads simple ones back into RGB pixels.
 * Uncompressed packs a picture function into rows through PackRows and returns a BmpFile whose
 * fields a test may still change; Bytes then serialises whatever they hold. Nothing checks that
 * the fields agree, which is how damaged or odd files are made. DecodePlainBmp goes the other way
 * with its own offsets and shares no code with the writer.
 */
#include "raster/BmpTestFiles.h"

#include <stdexcept>

namespace quorvel::test {

std::string Le16(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Low half first, so 0x01020304 is written as 04 03 02 01.
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Writes file header, info header, masks, palette, any gap and pixel data in that order. Sizes
// come from the actual contents, so they follow a shortened pixelData.
std::string BmpFile::Bytes() const {
    std::string header;
    // This header has 16-bit dimensions and no compression or resolution fields, so those members
    // are not written.
    if (headerSize == 12) {
        header = Le32(12) + Le16(static_cast<std::uint32_t>(width)) + Le16(static_cast<std::uint32_t>(height)) +
                 Le16(planes) + Le16(bits);
    } else {
        header = Le32(headerSize) + Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) +
                 Le16(planes) + Le16(bits) + Le32(compression) + Le32(static_cast<std::uint32_t>(pixelData.size())) +
                 Le32(static_cast<std::uint32_t>(xPixelsPerMeter)) + Le32(static_cast<std::uint32_t>(yPixelsPerMeter)) +
                 Le32(colorsUsed) + Le32(0);
        std::string extra;
        // From 52 bytes on, the masks lie inside the header; for shorter headers they follow it,
        // ahead of the palette.
        if (headerSize >= 52) {
            for (std::uint32_t m : masks) extra += Le32(m);
        }
        header += extra;
        header.resize(headerSize, '\0');  // short OS/2 headers are cut; long ones zero-filled
    }
    std::string afterHeader;
    if (headerSize < 52) {
        for (std::uint32_t m : masks) afterHeader += Le32(m);
    }
    for (std::uint32_t c : palette) {
        // Colours are 0xRRGGBB in memory but blue, green, red in the file.
        afterHeader += static_cast<char>(c & 0xFF);
        afterHeader += static_cast<char>((c >> 8) & 0xFF);
        afterHeader += static_cast<char>((c >> 16) & 0xFF);
        if (headerSize != 12) afterHeader += '\0';
    }
    const std::size_t natural = 14 + header.size() + afterHeader.size();
    // A negative pixelOffset means directly after the palette: 14 + 40 + 8 = 62 for two colours. A
    // larger offset is filled with zeros; a smaller one changes only the field, and the pixels
    // stay where they are.
    const std::size_t offset = pixelOffset >= 0 ? static_cast<std::size_t>(pixelOffset) : natural;
    std::string body = header + afterHeader;
    if (offset > natural) body.append(offset - natural, '\0');
    const std::string fileHeader = signature + Le32(static_cast<std::uint32_t>(14 + body.size() + pixelData.size())) +
                                   Le32(0) + Le32(static_cast<std::uint32_t>(offset));
    return fileHeader + body + pixelData;
}

std::string PackRows(int bits, int width, int height, bool topDown,
                     const std::function<std::uint32_t(int x, int y)>& value) {
    // Rows are rounded up to whole 32-bit words: 33 pixels of 1 bit give 64 / 32 * 4 = 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(bits) * width + 31) / 32 * 4;
    std::string rows;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = topDown ? fileRow : height - 1 - fileRow;
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits < 8) {
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits: with 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0. A value too large for its depth would spill into its neighbour.
                const int shift = 8 - bits - bit % 8;
                row[bit / 8] = static_cast<char>(static_cast<unsigned char>(row[bit / 8]) | (v << shift));
            } else if (bits == 8) {
                row[x] = static_cast<char>(v);
            } else if (bits == 16) {
                row.replace(x * 2, 2, Le16(v));
            } else if (bits == 24) {
                row[x * 3] = static_cast<char>(v & 0xFF);
                row[x * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
            } else {
                row.replace(x * 4, 4, Le32(v));
            }
        }
        rows += row;
    }
    return rows;
}

BmpFile Uncompressed(std::uint32_t headerSize, int bits, int width, int height, std::vector<std::uint32_t> palette,
                     const std::function<std::uint32_t(int, int)>& value) {
    BmpFile f;
    f.headerSize = headerSize;
    f.width = width;
    f.height = height;
    f.bits = static_cast<std::uint16_t>(bits);
    f.palette = std::move(palette);
    // The sign of the height picks the row order and stays in the field, while packing needs the
    // plain row count.
    f.pixelData = PackRows(bits, width, height < 0 ? -height : height, height < 0, value);
    return f;
}

RgbImage DecodePlainBmp(const std::string& bytes) {
    auto at = [&](std::size_t offset, int size) {
        // Every read passes this check, so a truncated file throws instead of being read past its
        // end.
        if (offset + size > bytes.size()) throw std::runtime_error("short BMP");
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
        return v;
    };
    const std::uint32_t offset = at(10, 4);
    const int width = static_cast<int>(at(18, 4));
    const int height = static_cast<int>(at(22, 4));
    const int bits = static_cast<int>(at(28, 2));
    if (at(14, 4) != 40 || at(30, 4) != 0 || width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
        throw std::runtime_error("not a plain BMP");
    }
    // A zero count stands for the full palette, 2 to the power of the depth.
    const std::uint32_t colours = bits == 24 ? 0 : (at(46, 4) ? at(46, 4) : 1u << bits);
    const std::size_t stride = (static_cast<std::size_t>(bits) * width + 31) / 32 * 4;
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        // The file starts with the bottom row, so y = 0 is read from the last one.
        const std::size_t row = offset + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t bgr = 0xFFFFFF;
            if (bits == 24) {
                bgr = at(row + 3 * x, 3);
            } else {
                const std::uint32_t byte = at(row + x * bits / 8, 1);
                // For 1 bit and x = 10 this is byte 1 shifted by 8 - 1 - 2 = 5.
                const std::uint32_t index = (byte >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
                // The palette starts at 54, after headers of 14 and 40 bytes. An index beyond it
                // leaves the pixel white.
                if (index < colours) bgr = at(54 + 4 * index, 3);
            }
            image.pixels.push_back(static_cast<std::uint8_t>(bgr >> 16));
            image.pixels.push_back(static_cast<std::uint8_t>(bgr >> 8));
            image.pixels.push_back(static_cast<std::uint8_t>(bgr));
        }
    }
    return image;
}

}  // namespace quorvel::test
