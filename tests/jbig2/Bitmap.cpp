/*
 * Builds bilevel test pages in memory, compares them pixel by pixel and reads back what jbig2dec
 * decodes. The random pages come from seeded generators, so the number and order of draws are part
 * of the picture: one more draw changes what follows it. DecodeWithJbig2dec hands a stream to the
 * program through files and ends in ReadPbm; in both, an empty Bitmap means failure.
 */
#include "jbig2/Bitmap.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "support/TestSupport.h"

namespace quorvel::test {

// A stride of 0 means tightly packed rows; one given must be at least (w + 7) / 8. The size of
// bits uses the member stride, so stride has to stay declared before bits.
Bitmap::Bitmap(std::uint32_t w, std::uint32_t h, std::size_t rowStride)
    : width(w), height(h), stride(rowStride ? rowStride : (w + 7) / 8), bits(stride * h, 0) {}

// No bounds check: an x past the width changes padding or a later row. The leftmost pixel is the
// top bit, so x = 10 is mask 0x20 in byte 1.
void Bitmap::Set(std::uint32_t x, std::uint32_t y, bool black) {
    std::uint8_t& byte = bits[y * stride + x / 8];
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = black ? (byte | mask) : (byte & ~mask);
}

// Goes through Get, so strides and padding bits may differ. In a page 500 wide, a first difference
// at (3, 2) gives 1003. Unequal sizes give 0, which looks the same as a difference in the first
// pixel.
std::size_t Bitmap::FirstDifference(const Bitmap& other) const {
    if (width != other.width || height != other.height) return 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (Get(x, y) != other.Get(x, y)) return static_cast<std::size_t>(y) * width + x;
        }
    }
    return static_cast<std::size_t>(-1);
}

bool Bitmap::SamePixels(const Bitmap& other) const {
    return FirstDifference(other) == static_cast<std::size_t>(-1);
}

Bitmap WhiteBitmap(std::uint32_t w, std::uint32_t h) { return Bitmap(w, h); }

Bitmap BlackBitmap(std::uint32_t w, std::uint32_t h) {
    Bitmap b(w, h);
    for (auto& byte : b.bits) byte = 0xFF;
    return b;
}

// The top left cell is white; cell must not be 0, as it divides.
Bitmap Checkerboard(std::uint32_t w, std::uint32_t h, std::uint32_t cell) {
    Bitmap b(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) b.Set(x, y, ((x / cell) + (y / cell)) % 2 == 1);
    return b;
}

Bitmap Noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed, int blackPercent) {
    Bitmap b(w, h);
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) b.Set(x, y, static_cast<int>(random() % 100) < blackPercent);
    return b;
}

Bitmap TextLike(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Bitmap b(w, h);
    std::mt19937 random(seed);
    const std::uint32_t margin = w / 12 + 1;
    const std::uint32_t lineHeight = 42;
    // For a 500 by 300 page the margin is 42 and the limit 279, so lines start at 42, 84, 126, 168
    // and 210.
    for (std::uint32_t top = margin; top + 30 < h - margin / 2; top += lineHeight) {
        std::uint32_t x = margin;
        // Glyphs are at most 23 wide, so the 30 kept free here spares the loops below a check on
        // columns; a descent can still pass the bottom, so rows are checked.
        while (x + 30 < w - margin) {
            const std::uint32_t glyphWidth = 8 + random() % 16;
            const std::uint32_t ascent = random() % 3 == 0 ? 0 : 9;
            const std::uint32_t descent = random() % 6 == 0 ? 8 : 0;
            const std::uint32_t stem = 3 + random() % 2;
            // A stem, a bowl or bar, and now and then a dot: enough variety for real contexts.
            for (std::uint32_t y = top + ascent; y < top + 30 + descent && y < h; ++y) {
                for (std::uint32_t dx = 0; dx < stem; ++dx) b.Set(x + dx, y, true);
            }
            const std::uint32_t barY = top + 12 + random() % 14;
            for (std::uint32_t y = barY; y < barY + stem && y < h; ++y) {
                for (std::uint32_t dx = 0; dx < glyphWidth; ++dx) b.Set(x + dx, y, true);
            }
            if (random() % 4 == 0) {
                for (std::uint32_t y = top; y < top + 4; ++y)
                    for (std::uint32_t dx = glyphWidth - 4; dx < glyphWidth; ++dx) b.Set(x + dx, y, true);
            }
            x += glyphWidth + 3 + (random() % 7 == 0 ? 14 : 0);
        }
    }
    return b;
}

Bitmap RepeatedGlyphs(std::uint32_t w, std::uint32_t h, std::uint32_t seed, std::uint32_t alphabetSeed) {
    // The alphabet: random strokes in boxes of 6 to 20 pixels.
    std::mt19937 shapes(alphabetSeed);
    std::vector<Bitmap> alphabet;
    for (int i = 0; i < 14; ++i) {
        Bitmap glyph(6 + shapes() % 15, 8 + shapes() % 13);
        for (int stroke = 0; stroke < 3; ++stroke) {
            const bool across = shapes() % 2 == 0;
            const std::uint32_t at = shapes() % (across ? glyph.height : glyph.width);
            for (std::uint32_t k = 0; k < (across ? glyph.width : glyph.height); ++k) {
                glyph.Set(across ? k : at, across ? at : k, true);
                if (across && at + 1 < glyph.height) glyph.Set(k, at + 1, true);
            }
        }
        alphabet.push_back(glyph);
    }
    Bitmap b(w, h);
    // The page has its own generator, apart from the alphabet's, so pages with different seeds
    // still share glyphs pixel for pixel.
    std::mt19937 random(seed);
    // Copies black pixels only, so a glyph merges with what is there, and clips at the right and
    // bottom edges.
    const auto draw = [&b](const Bitmap& glyph, std::uint32_t x0, std::uint32_t y0) {
        for (std::uint32_t y = 0; y < glyph.height && y0 + y < b.height; ++y)
            for (std::uint32_t x = 0; x < glyph.width && x0 + x < b.width; ++x)
                if (glyph.Get(x, y)) b.Set(x0 + x, y0 + y, true);
    };
    // Glyphs are at most 20 high, so top + 22 - height stays positive; the 3 extra rows of a
    // lowered one can pass the bottom, where draw clips them.
    for (std::uint32_t top = 6; top + 24 < h; top += 30) {
        for (std::uint32_t x = 4 + random() % 5; x + 22 < w;) {
            const Bitmap& glyph = alphabet[random() % alphabet.size()];
            // Bottoms on a common line, but not always.
            draw(glyph, x, top + 22 - glyph.height + (random() % 9 == 0 ? 3 : 0));
            x += glyph.width + 2 + random() % 6;
        }
    }
    // Specks may coincide or fall on black, so fewer than 60 can show. Neither w nor h may be 0.
    for (int i = 0; i < 60; ++i) b.Set(random() % w, random() % h, true);
    if (w > 300 && h > 40) {
        for (std::uint32_t x = 10; x < 290; ++x) b.Set(x, h - 3, true);  // a rule wider than any symbol
        for (std::uint32_t y = 0; y < h; ++y) b.Set(w - 1, y, true);      // a frame side at the edge
    }
    // A glyph inside a ring: boxes that overlap, pixels that do not.
    if (w > 40 && h > 40) {
        // The ring runs from 5 to 34 on both axes; the glyph drawn at 10 is at most 20 wide and
        // high and ends by 29, so it cannot touch the ring.
        for (std::uint32_t k = 0; k < 30; ++k) {
            b.Set(5 + k, 5, true);
            b.Set(5 + k, 34, true);
            b.Set(5, 5 + k, true);
            b.Set(34, 5 + k, true);
        }
        draw(alphabet[0], 10, 10);
    }
    return b;
}

Bitmap DecodeWithJbig2dec(const std::vector<std::uint8_t>& stream, const TempDir& dir, std::string* log,
                          const std::vector<std::uint8_t>& globals) {
    const std::string in = dir.File("page.jb2");
    const std::string globalsFile = dir.File("globals.jb2");
    const std::string out = dir.File("page.pbm");
    WriteFile(in, std::string(stream.begin(), stream.end()));
    std::string command = "jbig2dec -e -t pbm -o " + ShellQuote(out) + " ";
    if (!globals.empty()) {
        WriteFile(globalsFile, std::string(globals.begin(), globals.end()));
        command += ShellQuote(globalsFile) + " ";
    }
    // An output left by an earlier call in the same folder must not pass for this one's result.
    std::remove(out.c_str());
    if (RunCommand(command + ShellQuote(in), log) != 0) return {};
    return ReadPbm(out);
}

Bitmap ReadPbm(const std::string& path) {
    std::string data;
    try {
        data = ReadFile(path);
    } catch (...) {
        return {};
    }
    if (data.size() < 2 || data[0] != 'P' || data[1] != '4') return {};
    std::size_t at = 2;
    long numbers[2] = {0, 0};
    for (long& number : numbers) {
        while (at < data.size() && (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) number = number * 10 + (data[at++] - '0');
    }
    // Exactly one byte is skipped, since a raster byte can itself have the value of a space.
    ++at;  // the single whitespace byte before the raster
    Bitmap b(static_cast<std::uint32_t>(numbers[0]), static_cast<std::uint32_t>(numbers[1]));
    // PBM rows are packed like the default stride, so the raster copies over in one piece. A short
    // raster gives an empty bitmap; extra bytes are ignored.
    if (data.size() < at + b.bits.size()) return {};
    std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + b.bits.size()), b.bits.begin());
    return b;
}

}  // namespace quorvel::test
