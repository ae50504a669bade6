#include "raster/TiffFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <tiffio.h>

namespace quorvel::test {

std::size_t TiffSpec::RowBytes() const {
    const std::size_t layout = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    return (static_cast<std::size_t>(width) * layout * bits + 7) / 8;
}

void FillPattern(TiffSpec& page, unsigned seed) {
    const std::size_t planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
    page.data.assign(page.RowBytes() * page.height * planes, 0);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < page.data.size(); ++i) {
        state = state * 1103515245u + 12345u;
        page.data[i] = static_cast<std::uint8_t>((state >> 16) ^ (i * 7));
    }
}

std::uint8_t TextLikeByte(std::uint32_t xByte, std::uint32_t y) {
    // Lines of "letters" 40 rows high with 20-row gaps; each letter a few vertical strokes.
    const std::uint32_t line = y % 60;
    if (line >= 40 || xByte % 10 == 9) return 0;
    const std::uint32_t h = (xByte * 2654435761u) ^ ((y / 60) * 40503u);
    const std::uint8_t strokes[] = {0x18, 0x66, 0x3C, 0x81, 0xC3, 0x7E, 0x24, 0x99};
    if (line == 0 || line == 39) return (h & 1) ? 0xFF : 0x00;
    return strokes[(h >> 3) & 7];
}

void WriteTiff(const std::string& path, const std::vector<TiffSpec>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot create " + path);
    for (const TiffSpec& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar);
        if (page.fillOrder) TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
        if (page.group4Options) TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, page.group4Options);
        if (page.ycbcrSubsampling) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, page.ycbcrSubsampling, page.ycbcrSubsampling);
        // A YCbCr JPEG page takes RGB rows; libtiff's codec converts them.
        if (page.compression == COMPRESSION_JPEG && page.photometric == PHOTOMETRIC_YCBCR) {
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        if (page.extraSamples) {
            std::vector<std::uint16_t> kinds(page.extraSamples, page.extraKind);
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, page.extraSamples, kinds.data());
        }
        if (page.sampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, page.sampleFormat);
        if (page.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
        if (page.xResolution > 0) TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.xResolution);
        if (page.yResolution > 0) TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.yResolution);
        if (page.resolutionUnit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
        if (!page.red.empty()) {
            TIFFSetField(tif, TIFFTAG_COLORMAP, page.red.data(), page.green.data(), page.blue.data());
        }
        const std::size_t rowBytes = page.RowBytes();
        const std::size_t planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
        if (page.data.size() < rowBytes * page.height * planes) throw std::runtime_error("short page data");
        if (page.tileWidth && page.tileLength) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tileWidth);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tileLength);
            const std::size_t tileRow = (static_cast<std::size_t>(page.tileWidth) * (planes == 1 ? page.samples : 1) *
                                             page.bits + 7) / 8;
            std::vector<std::uint8_t> tile(tileRow * page.tileLength);
            for (std::size_t plane = 0; plane < planes; ++plane) {
                for (std::uint32_t ty = 0; ty < page.height; ty += page.tileLength) {
                    for (std::uint32_t tx = 0; tx < page.width; tx += page.tileWidth) {
                        std::fill(tile.begin(), tile.end(), 0);
                        const std::size_t byteColumn = tileRow * (tx / page.tileWidth);
                        for (std::uint32_t r = 0; r < page.tileLength && ty + r < page.height; ++r) {
                            if (byteColumn >= rowBytes) break;
                            const std::size_t n = std::min(tileRow, rowBytes - byteColumn);
                            std::memcpy(tile.data() + r * tileRow,
                                        page.data.data() + (plane * page.height + ty + r) * rowBytes + byteColumn, n);
                        }
                        const ttile_t index = TIFFComputeTile(tif, tx, ty, 0, static_cast<tsample_t>(plane));
                        if (TIFFWriteEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) {
                            throw std::runtime_error("cannot write tile");
                        }
                    }
                }
            }
        } else {
            const std::uint32_t rows = page.rowsPerStrip ? page.rowsPerStrip : page.height;
            if (page.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
            for (std::size_t plane = 0; plane < planes; ++plane) {
                for (std::uint32_t y = 0; y < page.height; y += rows) {
                    const std::uint32_t n = std::min(rows, page.height - y);
                    const tstrip_t index = TIFFComputeStrip(tif, y, static_cast<tsample_t>(plane));
                    if (TIFFWriteEncodedStrip(tif, index,
                                              const_cast<std::uint8_t*>(page.data.data()) +
                                                  (plane * page.height + y) * rowBytes,
                                              static_cast<tmsize_t>(n * rowBytes)) < 0) {
                        throw std::runtime_error("cannot write strip");
                    }
                }
            }
        }
        if (!TIFFWriteDirectory(tif)) throw std::runtime_error("cannot write directory");
    }
    TIFFClose(tif);
}

namespace {

void Put16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t Get(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in.at(at + i))) << (8 * i);
    return v;
}

}  // namespace

std::string HandMadeTiff(std::vector<IfdEntry> entries, const std::string& data, std::uint32_t nextDirectory) {
    std::sort(entries.begin(), entries.end(), [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
    const std::uint32_t dataAt = HandMadeDataOffset(entries.size());
    std::string out(dataAt, '\0');
    out[0] = 'I';
    out[1] = 'I';
    Put16(out, 2, 42);
    Put32(out, 4, 8);
    Put16(out, 8, static_cast<std::uint32_t>(entries.size()));
    out += data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 10 + 12 * i;
        const IfdEntry& e = entries[i];
        Put16(out, at, e.tag);
        Put16(out, at + 2, e.type);
        Put32(out, at + 4, 1);
        if (e.type == 3) {
            Put16(out, at + 8, e.value);
        } else if (e.type == 5) {
            Put32(out, at + 8, static_cast<std::uint32_t>(out.size()));
            std::string rational(8, '\0');
            Put32(rational, 0, e.value);
            Put32(rational, 4, e.denominator);
            out += rational;
        } else {
            Put32(out, at + 8, e.value);
        }
    }
    Put32(out, 10 + 12 * entries.size(), nextDirectory);
    return out;
}

void PatchTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    if (bytes.compare(0, 4, std::string("II*\0", 4)) != 0) throw std::runtime_error("not a little-endian TIFF");
    std::uint32_t ifd = Get(bytes, 4, 4);
    for (int i = 0; i < page; ++i) ifd = Get(bytes, ifd + 2 + 12 * Get(bytes, ifd, 2), 4);
    const std::uint32_t count = Get(bytes, ifd, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        if (Get(bytes, at, 2) != tag) continue;
        std::string patched(4, '\0');
        if (Get(bytes, at + 2, 2) == 3) {
            Put16(patched, 0, value);
            patched.resize(2);
        } else {
            Put32(patched, 0, value);
        }
        std::fseek(file, static_cast<long>(at + 8), SEEK_SET);
        std::fwrite(patched.data(), 1, patched.size(), file);
        std::fclose(file);
        return;
    }
    std::fclose(file);
    throw std::runtime_error("tag not found");
}

std::vector<std::uint8_t> DecodeGroup4(const std::string& code, std::uint32_t width, std::uint32_t height,
                                       const std::string& scratchPath) {
    TIFF* out = TIFFOpen(scratchPath.c_str(), "w");
    if (!out) throw std::runtime_error("cannot create " + scratchPath);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFWriteRawStrip(out, 0, const_cast<char*>(code.data()), static_cast<tmsize_t>(code.size()));
    TIFFClose(out);

    TIFF* in = TIFFOpen(scratchPath.c_str(), "r");
    if (!in) throw std::runtime_error("cannot reopen " + scratchPath);
    const std::size_t rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * height);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(in);
    if (got != static_cast<tmsize_t>(rows.size())) throw std::runtime_error("Group 4 code does not decode");
    return rows;
}

std::vector<std::string> RawStriles(const std::string& path) {
    std::vector<std::string> pieces;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pieces;
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string bytes(TIFFGetStrileByteCount(tif, i), '\0');
        const tmsize_t n = tiled ? TIFFReadRawTile(tif, i, bytes.data(), static_cast<tmsize_t>(bytes.size()))
                                 : TIFFReadRawStrip(tif, i, bytes.data(), static_cast<tmsize_t>(bytes.size()));
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        pieces.push_back(bytes);
    }
    std::uint32_t size = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &size, &tables) && tables) {
        pieces.insert(pieces.begin(), std::string(static_cast<const char*>(tables), size));
    }
    TIFFClose(tif);
    return pieces;
}

std::string CodeBits(const std::string& code) {
    std::string bits;
    for (unsigned char c : code) {
        for (int i = 7; i >= 0; --i) bits += (c >> i) & 1 ? '1' : '0';
    }
    return bits;
}

std::string CodeBytes(const std::string& bits) {
    std::string out;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 8; ++k) v = (v << 1) | (i + k < bits.size() && bits[i + k] == '1');
        out += static_cast<char>(v);
    }
    return out;
}

std::string WithoutEndOfBlock(const std::string& code) {
    std::string bits = CodeBits(code);
    bits.resize(bits.find_last_of('1') + 1);
    const std::string eofb = "000000000001000000000001";
    if (bits.size() < eofb.size() || bits.compare(bits.size() - eofb.size(), eofb.size(), eofb) != 0) return "";
    bits.resize(bits.size() - eofb.size());
    return CodeBytes(bits);
}

}  // namespace quorvel::test
