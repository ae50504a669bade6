/*
 * Turns a Bitmap of wanted black pixels into TIFF and BMP files whose stored bits vary with the
 * kind while the picture shown stays the same. Both writers pass pixels through StoredBit and take
 * palette colours from PaletteOf, so those two must agree on which index is dark. Oriented and
 * DarkSquares serve the checking side: one works out the picture an orientation tag should give,
 * the other samples a rendered page back into a Bitmap.
 */
#include "jbig2/BilevelFixtures.h"

#include <stdexcept>

#include <tiffio.h>

#include "support/TestSupport.h"

namespace quorvel::test {

namespace {

// Inverts the pixel for kinds whose index 0 is the dark one: a black pixel is stored as 0 for
// MinIsBlack and as 1 for MinIsWhite. A new palette kind has to be placed here and in PaletteOf
// alike, or its picture may come out negative.
bool StoredBit(Bilevel kind, bool black) {
    switch (kind) {
        case Bilevel::MinIsBlack:
        case Bilevel::PaletteBlackWhite:
            return !black;
        case Bilevel::PaletteColours:  // entry 1 is the dark one
        case Bilevel::MinIsWhite:
        case Bilevel::PaletteWhiteBlack:
            break;
    }
    return black;
}

// Colour map entries 0 and 1 as 8-bit red, green, blue.
void PaletteOf(Bilevel kind, std::uint8_t entries[2][3]) {
    const std::uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    const std::uint8_t yellow[3] = {255, 230, 0}, darkBlue[3] = {0, 0, 120};
    const std::uint8_t* first = kind == Bilevel::PaletteBlackWhite ? black : kind == Bilevel::PaletteColours ? yellow : white;
    const std::uint8_t* second = kind == Bilevel::PaletteBlackWhite ? white : kind == Bilevel::PaletteColours ? darkBlue : black;
    for (int i = 0; i < 3; ++i) {
        entries[0][i] = first[i];
        entries[1][i] = second[i];
    }
}

// Little-endian, as BMP wants, and into bytes that must already exist: the string is not grown.
// Bits above the low 16 are dropped.
void Put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}

}  // namespace

void WriteBilevelTiff(const std::string& path, const std::vector<TiffPage>& pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot create " + path);
    for (const TiffPage& page : pages) {
        const Bitmap& b = page.picture;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, b.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, b.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, b.height);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
        // Only a label: the rows below are written as stored, and turning them is left to the
        // reader.
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
        if (pages.size() > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.dpi > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.dpi);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.dpi);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        switch (page.kind) {
            case Bilevel::MinIsWhite:
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
                break;
            case Bilevel::MinIsBlack:
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                break;
            default: {
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                std::uint8_t entries[2][3];
                PaletteOf(page.kind, entries);
                std::uint16_t red[2], green[2], blue[2];
                for (int i = 0; i < 2; ++i) {
                    // TIFF colour maps hold 16-bit values; times 257 stretches 8 bits over the
                    // full range, 255 to 65535 and 230 to 59110.
                    red[i] = static_cast<std::uint16_t>(entries[i][0] * 257);
                    green[i] = static_cast<std::uint16_t>(entries[i][1] * 257);
                    blue[i] = static_cast<std::uint16_t>(entries[i][2] * 257);
                }
                // libtiff takes 2 to the power BitsPerSample values from each array, so that tag
                // has to be set first; here it is 1, hence two entries.
                TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue);
            }
        }
        std::vector<std::uint8_t> row((b.width + 7) / 8);
        for (std::uint32_t y = 0; y < b.height; ++y) {
            // Bits are only switched on below, so without this the previous row would show
            // through.
            std::fill(row.begin(), row.end(), 0);
            for (std::uint32_t x = 0; x < b.width; ++x) {
                if (StoredBit(page.kind, b.Get(x, y))) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) throw std::runtime_error("cannot write " + path);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

void WriteBilevelBmp(const std::string& path, const Bitmap& b, Bilevel kind, std::uint32_t pixelsPerMetre) {
    // BMP rows are padded to four bytes: 301 pixels need 38 bytes and take 40.
    const std::size_t fileRow = (b.width + 31) / 32 * 4;
    // 14 bytes of file header, 40 of info header and 8 of palette make 62. Fields not written
    // below stay zero, among them compression, where zero means uncompressed.
    std::string file(62 + fileRow * b.height, '\0');
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<std::uint32_t>(file.size()));
    Put32(file, 10, 62);  // pixel rows after the headers and the two palette entries
    Put32(file, 14, 40);
    Put32(file, 18, b.width);
    Put32(file, 22, b.height);  // positive: bottom row first
    Put16(file, 26, 1);
    Put16(file, 28, 1);
    Put32(file, 34, static_cast<std::uint32_t>(fileRow * b.height));
    Put32(file, 38, pixelsPerMetre);
    Put32(file, 42, pixelsPerMetre);
    Put32(file, 46, 2);
    std::uint8_t entries[2][3];
    PaletteOf(kind, entries);
    for (int i = 0; i < 2; ++i) {  // blue, green, red, reserved
        file[54 + 4 * i] = static_cast<char>(entries[i][2]);
        file[55 + 4 * i] = static_cast<char>(entries[i][1]);
        file[56 + 4 * i] = static_cast<char>(entries[i][0]);
    }
    for (std::uint32_t y = 0; y < b.height; ++y) {
        // With 200 rows of 40 bytes, the top row y = 0 starts at 62 + 40 * 199 = 8022, the last
        // row in the file.
        const std::size_t rowAt = 62 + fileRow * (b.height - 1 - y);
        for (std::uint32_t x = 0; x < b.width; ++x) {
            if (StoredBit(kind, b.Get(x, y))) file[rowAt + x / 8] = static_cast<char>(file[rowAt + x / 8] | (0x80 >> (x % 8)));
        }
    }
    WriteFile(path, file);
}

// Moves each stored pixel to the place where it shows; 5 to 8 swap the sides. With orientation 6 a
// 4 by 3 picture becomes 3 by 4 and its top left pixel lands at (2, 0), the top right. Values
// outside 1 to 8 give a plain copy.
Bitmap Oriented(const Bitmap& s, int orientation) {
    const bool turned = orientation >= 5 && orientation <= 8;
    Bitmap d(turned ? s.height : s.width, turned ? s.width : s.height);
    const std::uint32_t w = s.width, h = s.height;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t dx = x, dy = y;
            switch (orientation) {
                case 2: dx = w - 1 - x; break;                    // mirrored left-right
                case 3: dx = w - 1 - x; dy = h - 1 - y; break;    // turned half way
                case 4: dy = h - 1 - y; break;                    // flipped top-bottom
                case 5: dx = y; dy = x; break;                    // transposed
                case 6: dx = h - 1 - y; dy = x; break;            // turned clockwise
                case 7: dx = h - 1 - y; dy = w - 1 - x; break;    // transposed the other way
                case 8: dx = y; dy = w - 1 - x; break;            // turned counter-clockwise
                default: break;
            }
            d.Set(dx, dy, s.Get(x, y));
        }
    }
    return d;
}

Bitmap DarkSquares(const RgbImage& rendered) {
    Bitmap b(static_cast<std::uint32_t>(rendered.width / 4), static_cast<std::uint32_t>(rendered.height / 4));
    // Green alone tells dark from light for the palettes above: yellow has 230 and dark blue 0, on
    // either side of 128. Offset 2 in a square of four keeps the sample away from the outer edge.
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) b.Set(x, y, rendered.G(4 * x + 2, 4 * y + 2) < 128);
    return b;
}

}  // namespace quorvel::test
