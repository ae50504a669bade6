#pragma once
// TIFF files written with libtiff for the reader and page tests: any depth, photometric
// interpretation, strips or tiles, colour map, orientation and resolution; several pages.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

struct TiffSpec {
    std::uint32_t width = 8;
    std::uint32_t height = 4;
    std::uint16_t bits = 8;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 1;  // MinIsBlack
    std::uint16_t compression = 1;  // none
    std::uint16_t planar = 1;       // contiguous
    std::uint32_t rowsPerStrip = 0;  // 0: tag left out (one strip)
    std::uint32_t tileWidth = 0;     // tiled when both are set (multiples of 16)
    std::uint32_t tileLength = 0;
    std::uint16_t orientation = 0;  // 0: tag left out
    float xResolution = 0;          // 0: tag left out
    float yResolution = 0;
    std::uint16_t resolutionUnit = 0;  // 0: tag left out
    std::vector<std::uint16_t> red, green, blue;  // colour map, when photometric is 3
    std::uint16_t extraSamples = 0;  // number of extra samples declared
    std::uint16_t extraKind = 2;     // their kind: 2 unassociated alpha, 1 associated, 0 unspecified
    std::uint16_t sampleFormat = 0;  // 0: tag left out (unsigned integers)
    std::uint16_t fillOrder = 0;     // 0: tag left out
    std::uint32_t group4Options = 0;  // T6Options; 0: tag left out
    std::uint16_t ycbcrSubsampling = 0;  // horizontal and vertical factor (1 or 2); 0: libtiff's 2 x 2
    // Rows top first, as the file stores them: ceil(width x samples x bits / 8) bytes each
    // (for separate planes: every plane's rows, plane after plane, ceil(width x bits / 8) each).
    std::vector<std::uint8_t> data;

    std::size_t RowBytes() const;
};

// Writes the pages as one file (libtiff's machine byte order).
void WriteTiff(const std::string& path, const std::vector<TiffSpec>& pages);

// Deterministic content: a pattern of `bits`-bit samples filling page.data for its size.
void FillPattern(TiffSpec& page, unsigned seed = 1);

// A byte of 8 one-bit pixels of a text-like pattern at (x, y): dense runs, like letters.
std::uint8_t TextLikeByte(std::uint32_t xByte, std::uint32_t y);

// One directory entry of a hand-made TIFF: a SHORT (type 3) or LONG (type 4) value held in the
// entry itself (count 1), or a RATIONAL (type 5) whose 8 bytes the builder places after the data.
struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t value;
    std::uint32_t denominator = 1;  // RATIONAL only
};

// A little-endian TIFF: header, one directory at offset 8 holding `entries` (sorted by the
// builder), then `data` at HandMadeDataOffset(entries.size()), then the rationals. The directory's
// next offset is `nextDirectory` (0 ends the chain; 8 makes it point to itself).
std::string HandMadeTiff(std::vector<IfdEntry> entries, const std::string& data, std::uint32_t nextDirectory = 0);
constexpr std::uint32_t HandMadeDataOffset(std::size_t entries) {
    return static_cast<std::uint32_t>(8 + 2 + 12 * entries + 4);
}

// Overwrites the inline value of tag `tag` in directory `page` of a little-endian classic TIFF.
void PatchTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value);

// Group 4 code as bits, '0' and '1', and back (the last byte filled with zero bits).
std::string CodeBits(const std::string& code);
std::string CodeBytes(const std::string& bits);
// The code without the end-of-facsimile-block libtiff writes at its end (the trailing EOL EOL
// taken off, the last byte filled with zero bits); empty when it has none.
std::string WithoutEndOfBlock(const std::string& code);

// The still coded strips (or tiles) of the first page, as the file holds them (the JPEGTables
// first, when it has them).
std::vector<std::string> RawStriles(const std::string& path);

// Decodes a CCITT Group 4 block (K -1, no EOL alignment) of width x height with libtiff, by
// wrapping it as the single strip of a TIFF; rows of ceil(width / 8) bytes, 1 = black run.
std::vector<std::uint8_t> DecodeGroup4(const std::string& code, std::uint32_t width, std::uint32_t height,
                                       const std::string& scratchPath);

}  // namespace quorvel::test
