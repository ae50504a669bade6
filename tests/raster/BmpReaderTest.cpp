// The BMP reader on its own, fed with files written byte by byte: every variant it takes comes out
// as the same top-down pixels, and every file it must refuse is refused with a reason.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "raster/BmpTestFiles.h"
#include "sources/raster/BmpReader.h"

namespace quorvel::test {
namespace {

bool ReadBytes(const std::string& bytes, BmpImage& image, std::string& reason) {
    std::FILE* file = std::tmpfile();
    if (!file) throw std::runtime_error("tmpfile failed");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const bool ok = ReadBmp(file, image, reason);
    std::fclose(file);
    return ok;
}

// Pixel (x, y) of the result, y from the top: an index, or 0xRRGGBB for 24 bits.
std::uint32_t PixelAt(const BmpImage& image, int x, int y) {
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.rowBytes;
    switch (image.bitsPerPixel) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        case 8: return row[x];
        default: return static_cast<std::uint32_t>(row[x * 3 + 2]) << 16 | row[x * 3 + 1] << 8 | row[x * 3];
    }
}

// A 5-bit (or 6-bit) field scaled to 8 bits as value x 255 / maximum.
std::uint32_t Scale(std::uint32_t v, std::uint32_t max) { return v * 255 / max; }

std::uint32_t Rgb555(std::uint32_t w) {
    return Scale((w >> 10) & 31, 31) << 16 | Scale((w >> 5) & 31, 31) << 8 | Scale(w & 31, 31);
}
std::uint32_t Rgb565(std::uint32_t w) {
    return Scale((w >> 11) & 31, 31) << 16 | Scale((w >> 5) & 63, 63) << 8 | Scale(w & 31, 31);
}

std::vector<std::uint32_t> Grays(int n) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t g = static_cast<std::uint32_t>(i * 255 / (n - 1));
        palette.push_back(g << 16 | g << 8 | (255 - g));
    }
    return palette;
}

struct VariantCase {
    const char* name;
    BmpFile file;
    int bitsPerPixel;         // of the result
    std::size_t rowBytes;
    std::size_t paletteSize;  // entries read
    std::function<std::uint32_t(int, int)> expected;
};

std::vector<VariantCase> VariantCases() {
    std::vector<VariantCase> cases;
    auto checker = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 3 == 0); };
    cases.push_back({"1-bit, 33 wide: 5 bytes + 3 filler per file row",
                     Uncompressed(40, 1, 33, 3, {0xFFFFFF, 0x000000}, checker), 1, 5, 2, checker});

    auto nibbles = [](int x, int y) { return static_cast<std::uint32_t>((x + 7 * y) % 16); };
    cases.push_back({"4-bit with 16 entries", Uncompressed(40, 4, 7, 3, Grays(16), nibbles), 4, 4, 16, nibbles});

    auto three = [](int x, int y) { return static_cast<std::uint32_t>((x * y + x) % 3); };
    {
        BmpFile f = Uncompressed(40, 8, 5, 4, {0xFF0000, 0x00FF00, 0x0000FF}, three);
        f.colorsUsed = 3;
        cases.push_back({"8-bit with a palette of 3 colours (biClrUsed)", f, 8, 5, 3, three});
    }

    auto words = [](int x, int y) { return static_cast<std::uint32_t>((x * 2731 + y * 40503 + 0x0421) & 0xFFFF); };
    cases.push_back({"16-bit without masks is 5-5-5, top bit ignored", Uncompressed(40, 16, 9, 4, {}, words), 24, 27, 0,
                     [&](int x, int y) { return Rgb555(words(x, y)); }});
    {
        BmpFile f = Uncompressed(40, 16, 9, 4, {}, words);
        f.compression = 3;
        f.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back({"16-bit 5-6-5 bit fields after a 40-byte header", f, 24, 27, 0,
                         [&](int x, int y) { return Rgb565(words(x, y)); }});
    }
    {
        BmpFile f = Uncompressed(108, 16, 9, 4, {}, words);
        f.compression = 3;
        f.masks = {0xF800, 0x07E0, 0x001F, 0};
        cases.push_back({"16-bit 5-6-5 bit fields inside a 108-byte header", f, 24, 27, 0,
                         [&](int x, int y) { return Rgb565(words(x, y)); }});
    }

    auto colours = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x3F1A07 + y * 0x0B2C5D) & 0xFFFFFF; };
    cases.push_back({"24-bit, 5 wide: 15 bytes + 1 filler", Uncompressed(40, 24, 5, 3, {}, colours), 24, 15, 0, colours});
    cases.push_back({"32-bit without masks: alpha byte ignored",
                     Uncompressed(40, 32, 5, 3, {}, [&](int x, int y) { return colours(x, y) | 0x5A000000u; }), 24, 15,
                     0, colours});
    {
        BmpFile f = Uncompressed(40, 32, 5, 3, {}, [&](int x, int y) { return colours(x, y) << 8; });
        f.compression = 3;
        f.masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
        cases.push_back({"32-bit bit fields, red in the top byte", f, 24, 15, 0, colours});
    }
    {
        BmpFile f = Uncompressed(40, 32, 5, 3, {}, [&](int x, int y) { return colours(x, y) | 0xFF000000u; });
        f.compression = 6;
        f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        cases.push_back({"32-bit alpha bit fields after a 40-byte header", f, 24, 15, 0, colours});
    }
    {
        auto tenBits = [&](int x, int y) {  // 10-10-10 fields: each 8-bit value times 4
            const std::uint32_t c = colours(x, y);
            return ((c >> 16) & 0xFF) << 22 | ((c >> 8) & 0xFF) << 12 | (c & 0xFF) << 2;
        };
        BmpFile f = Uncompressed(52, 32, 5, 3, {}, tenBits);
        f.compression = 3;
        f.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        cases.push_back({"32-bit 10-10-10 fields inside a 52-byte header", f, 24, 15, 0, [&](int x, int y) {
                             const std::uint32_t c = colours(x, y);
                             return Scale(((c >> 16) & 0xFF) * 4, 1023) << 16 | Scale(((c >> 8) & 0xFF) * 4, 1023) << 8 |
                                    Scale((c & 0xFF) * 4, 1023);
                         }});
    }
    {
        BmpFile f = Uncompressed(56, 32, 5, 3, {}, [&](int x, int y) { return colours(x, y) | 0x80000000u; });
        f.compression = 3;
        f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        cases.push_back({"32-bit fields inside a 56-byte header", f, 24, 15, 0, colours});
    }

    auto bytes = [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y); };
    cases.push_back({"8-bit top-down (negative height)", Uncompressed(40, 8, 6, -4, Grays(256), bytes), 8, 6, 256, bytes});
    cases.push_back({"8-bit, 124-byte header", Uncompressed(124, 8, 6, 4, Grays(256), bytes), 8, 6, 256, bytes});
    {
        BmpFile f = Uncompressed(40, 8, 6, 4, Grays(256), bytes);
        f.pixelOffset = 14 + 40 + 1024 + 100;  // a gap before the pixels
        cases.push_back({"8-bit with a gap before the pixel data", f, 8, 6, 256, bytes});
    }
    auto two = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 4); };
    cases.push_back({"OS/2 1.x core header, 3-byte palette of 4 entries",
                     Uncompressed(12, 8, 6, 4, {0x102030, 0x405060, 0x708090, 0xA0B0C0}, two), 8, 6, 4, two});
    cases.push_back({"OS/2 2.x 16-byte header", Uncompressed(16, 8, 6, 4, Grays(256), bytes), 8, 6, 256, bytes});
    cases.push_back({"OS/2 2.x 64-byte header", Uncompressed(64, 4, 6, 4, Grays(16), two), 4, 3, 16, two});

    {
        BmpFile f;
        f.width = 6;
        f.height = 4;
        f.bits = 8;
        f.compression = 1;
        f.palette = Grays(256);
        f.pixelData = std::string(
            "\x03\x05" "\x00\x03\x01\x02\x03\x00" "\x00\x00"  // bottom row: run, odd absolute run + pad, EOL
            "\x02\x07" "\x00\x02\x02\x01"                     // run, then delta 2 right, 1 up
            "\x02\x09" "\x00\x00"                             // run, EOL
            "\x06\x04" "\x00\x01",                            // top row, end of bitmap
            24);
        const char* rows[] = {"444444", "000099", "770000", "555123"};
        cases.push_back({"RLE8: runs, absolute runs, delta, end of line and of bitmap", f, 8, 6, 256,
                         [rows](int x, int y) { return static_cast<std::uint32_t>(rows[y][x] - '0'); }});
    }
    {
        BmpFile f;
        f.width = 5;
        f.height = 3;
        f.bits = 4;
        f.compression = 2;
        f.palette = Grays(16);
        f.pixelData = std::string(
            "\x05\x12" "\x00\x00"              // bottom row: alternating run 1 2 1 2 1, EOL
            "\x00\x03\x34\x50" "\x02\x67"      // absolute 3 4 5 (2 bytes, no pad), run 6 7
            "\x00\x01",                        // end of bitmap: the top row stays index 0
            12);
        const char* rows[] = {"00000", "34567", "12121"};
        cases.push_back({"RLE4: alternating runs, absolute run, early end of bitmap", f, 4, 3, 16,
                         [rows](int x, int y) { return static_cast<std::uint32_t>(rows[y][x] - '0'); }});
    }
    return cases;
}

TEST(BmpReader, ReadsEveryVariantIntoTopDownRows) {
    for (const VariantCase& c : VariantCases()) {
        SCOPED_TRACE(c.name);
        BmpImage image;
        std::string reason;
        ASSERT_TRUE(ReadBytes(c.file.Bytes(), image, reason)) << reason;
        const int height = c.file.height < 0 ? -c.file.height : c.file.height;
        EXPECT_EQ(image.width, static_cast<std::uint32_t>(c.file.width));
        EXPECT_EQ(image.height, static_cast<std::uint32_t>(height));
        EXPECT_EQ(image.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(image.rowBytes, c.rowBytes);
        ASSERT_EQ(image.pixels.size(), c.rowBytes * static_cast<std::size_t>(height));
        EXPECT_EQ(image.palette.size(), c.paletteSize);
        for (std::size_t i = 0; i < std::min(image.palette.size(), c.file.palette.size()); ++i) {
            const std::uint32_t want = c.file.palette[i];
            const BmpColor got = image.palette[i];
            EXPECT_EQ(static_cast<std::uint32_t>(got.red) << 16 | got.green << 8 | got.blue, want) << "entry " << i;
        }
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.file.width; ++x) {
                if (PixelAt(image, x, y) != c.expected(x, y) && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << PixelAt(image, x, y)
                                  << " instead of " << c.expected(x, y);
                }
            }
        }
    }
}

TEST(BmpReader, KnownColoursOfSixteenBitPixels) {
    // 5-5-5: white, a 1-step gray and pure red; 5-6-5: pure green.
    static const std::uint32_t kWords[] = {0x7FFF, 0x0421, 0x7C00};
    BmpFile f = Uncompressed(40, 16, 3, 1, {}, [](int x, int) { return kWords[x]; });
    BmpImage image;
    std::string reason;
    ASSERT_TRUE(ReadBytes(f.Bytes(), image, reason)) << reason;
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 1, 0), 0x080808u);
    EXPECT_EQ(PixelAt(image, 2, 0), 0xFF0000u);
    f = Uncompressed(40, 16, 1, 1, {}, [](int, int) { return 0x07E0u; });
    f.compression = 3;
    f.masks = {0xF800, 0x07E0, 0x001F};
    ASSERT_TRUE(ReadBytes(f.Bytes(), image, reason)) << reason;
    EXPECT_EQ(PixelAt(image, 0, 0), 0x00FF00u);
}

TEST(BmpReader, LastRowMayLackItsFiller) {
    BmpFile f = Uncompressed(40, 24, 1, 2, {}, [](int, int y) { return y ? 0x112233u : 0x445566u; });
    f.pixelData.pop_back();
    BmpImage image;
    std::string reason;
    ASSERT_TRUE(ReadBytes(f.Bytes(), image, reason)) << reason;
    EXPECT_EQ(PixelAt(image, 0, 0), 0x445566u);
    EXPECT_EQ(PixelAt(image, 0, 1), 0x112233u);
}

TEST(BmpReader, LargeImageReadAcrossManyBlocks) {
    // 1,500 file rows of 2,397 bytes + 3 filler: four read blocks.
    auto value = [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFFFFFF); };
    const BmpFile f = Uncompressed(40, 24, 799, 1500, {}, value);
    BmpImage image;
    std::string reason;
    ASSERT_TRUE(ReadBytes(f.Bytes(), image, reason)) << reason;
    int wrong = 0;
    for (int y = 0; y < 1500; ++y) {
        for (int x = 0; x < 799; ++x) wrong += PixelAt(image, x, y) != value(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

struct RefusalCase {
    const char* name;
    std::string bytes;
    const char* reason;  // part of the reason given
};

std::vector<RefusalCase> RefusalCases() {
    auto gray8 = [](int width, int height) {
        return Uncompressed(40, 8, width, height, Grays(256), [](int x, int y) { return std::uint32_t(x + y); });
    };
    auto rgb = [](int width, int height) {
        return Uncompressed(40, 24, width, height, {}, [](int x, int y) { return std::uint32_t(x + y); });
    };
    auto rle8 = [](std::int32_t height, std::string data) {
        BmpFile f;
        f.width = 4;
        f.height = height;
        f.bits = 8;
        f.compression = 1;
        f.palette = Grays(2);
        f.colorsUsed = 2;
        f.pixelData = std::move(data);
        return f.Bytes();
    };
    std::vector<RefusalCase> cases;
    auto with = [&](const char* name, BmpFile f, const std::function<void(BmpFile&)>& change, const char* reason) {
        change(f);
        cases.push_back({name, f.Bytes(), reason});
    };
    cases.push_back({"empty file", "", "not a BMP"});
    cases.push_back({"not a BMP", std::string("GIF89a") + std::string(100, '\0'), "not a BMP"});
    with("OS/2 bitmap array", gray8(2, 2), [](BmpFile& f) { f.signature = "BA"; }, "bitmap arrays");
    with("unknown header size 66", gray8(2, 2), [](BmpFile& f) { f.headerSize = 66; }, "header size 66");
    with("file ends inside the header", gray8(2, 2), [](BmpFile& f) { f.headerSize = 124; f.palette.clear(); f.pixelData.clear(); f.pixelOffset = 0; },
         "ends inside its header");
    cases.back().bytes.resize(60);
    with("embedded JPEG", rgb(2, 2), [](BmpFile& f) { f.compression = 4; f.bits = 0; }, "JPEG");
    with("embedded PNG", rgb(2, 2), [](BmpFile& f) { f.compression = 5; f.bits = 0; }, "PNG");
    with("OS/2 Huffman coding", gray8(2, 2), [](BmpFile& f) { f.headerSize = 64; f.bits = 1; f.compression = 3; },
         "Huffman");
    with("64-bit pixels", rgb(2, 2), [](BmpFile& f) { f.bits = 64; }, "64-bit");
    with("2-bit pixels", gray8(2, 2), [](BmpFile& f) { f.bits = 2; }, "2-bit");
    with("7 bits per pixel", gray8(2, 2), [](BmpFile& f) { f.bits = 7; }, "7 bits");
    with("30000 bits per pixel", gray8(2, 2), [](BmpFile& f) { f.bits = 30000; }, "30000 bits");
    with("2 planes", gray8(2, 2), [](BmpFile& f) { f.planes = 2; }, "planes");
    with("zero width", gray8(2, 2), [](BmpFile& f) { f.width = 0; }, "0 pixels wide");
    with("negative width", gray8(2, 2), [](BmpFile& f) { f.width = -2; }, "-2 pixels wide");
    with("zero height", gray8(2, 2), [](BmpFile& f) { f.height = 0; }, "0 pixels high");
    with("most negative height", gray8(2, 2), [](BmpFile& f) { f.height = INT32_MIN; }, "too large");
    with("3,000,000 x 2,000,000 pixels", rgb(2, 2), [](BmpFile& f) { f.width = 3000000; f.height = 2000000; },
         "too large");
    with("10,000 x 10,000 pixels in a few bytes", rgb(2, 2), [](BmpFile& f) { f.width = 10000; f.height = 10000; },
         "shorter than its rows");
    with("rows cut short", rgb(7, 5), [](BmpFile& f) { f.pixelData.resize(f.pixelData.size() - 4); },
         "shorter than its rows");
    with("pixel offset past the end", gray8(2, 2), [](BmpFile& f) { f.pixelOffset = 5000; f.pixelData.clear(); },
         "offset");
    cases.back().bytes.resize(14 + 40 + 1024 + 10);
    with("palette that cannot exist", gray8(2, 2), [](BmpFile& f) { f.colorsUsed = 305402420; }, "palette");
    with("no palette", gray8(2, 2), [](BmpFile& f) { f.palette.clear(); }, "no palette");
    with("RLE8 on a 4-bit image", gray8(2, 2), [](BmpFile& f) { f.bits = 4; f.compression = 1; }, "compression type 1");
    with("bit fields on a 24-bit image", rgb(2, 2), [](BmpFile& f) { f.compression = 3; f.masks = {0xFF0000, 0xFF00, 0xFF}; },
         "compression type 3");
    with("bit masks without blue", rgb(2, 2),
         [](BmpFile& f) { f.bits = 16; f.compression = 3; f.masks = {0xFF00, 0x00FF, 0}; f.pixelData = std::string(8, '\0'); },
         "no bits for blue");
    with("overlapping bit masks", rgb(2, 2),
         [](BmpFile& f) { f.bits = 16; f.compression = 3; f.masks = {0xF800, 0x0FE0, 0x001F}; f.pixelData = std::string(8, '\0'); },
         "masks are not valid");
    with("split bit mask", rgb(2, 2),
         [](BmpFile& f) { f.bits = 16; f.compression = 3; f.masks = {0xF800, 0x07E0, 0x0015}; f.pixelData = std::string(8, '\0'); },
         "masks are not valid");
    with("16-bit mask wider than the pixel", rgb(2, 2),
         [](BmpFile& f) { f.bits = 16; f.compression = 3; f.masks = {0x1F0000, 0x07E0, 0x001F}; f.pixelData = std::string(8, '\0'); },
         "masks are not valid");
    with("bit masks cut off by the end of the file", rgb(2, 2),
         [](BmpFile& f) { f.bits = 16; f.compression = 3; f.pixelData.clear(); f.pixelOffset = 0; },
         "ends inside its bit masks");
    cases.back().bytes.resize(58);
    cases.push_back({"RLE8 top-down", rle8(-2, std::string("\x04\x01\x00\x00\x04\x01\x00\x01", 8)), "top-down"});
    cases.push_back({"RLE8 run past the row end", rle8(2, std::string("\x05\x01\x00\x01", 4)), "outside the image"});
    cases.push_back({"RLE8 absolute run past the row end",
                     rle8(2, std::string("\x02\x01\x00\x03\x01\x02\x03\x00\x00\x01", 10)), "outside the image"});
    cases.push_back({"RLE8 delta above the image", rle8(2, std::string("\x00\x02\x00\x03\x00\x01", 6)),
                     "outside the image"});
    cases.push_back({"RLE8 rows past the top", rle8(1, std::string("\x04\x01\x00\x00\x04\x01\x00\x01", 8)),
                     "outside the image"});
    cases.push_back({"RLE8 data cut short", rle8(2, std::string("\x04\x01\x00\x00\x02", 5)), "ends inside its RLE"});
    cases.push_back({"RLE8 absolute run cut short", rle8(2, std::string("\x00\x04\x01\x02", 4)), "ends inside its RLE"});
    return cases;
}

TEST(BmpReader, RefusesWithAReason) {
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        BmpImage image;
        std::string reason;
        EXPECT_FALSE(ReadBytes(c.bytes, image, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(BmpReader, RleWithoutEndOfBitmapIsCompleteWhenEveryRowIsThere) {
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bits = 8;
    f.compression = 1;
    f.palette = Grays(256);
    f.pixelData = std::string("\x02\x01\x00\x00\x02\x02", 6);
    BmpImage image;
    std::string reason;
    ASSERT_TRUE(ReadBytes(f.Bytes(), image, reason)) << reason;
    EXPECT_EQ(PixelAt(image, 1, 0), 2u);
    EXPECT_EQ(PixelAt(image, 1, 1), 1u);
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

// What ReadBmp says of `bytes` in a child process whose address space is capped at 256 MiB
// (not capped under AddressSanitizer): "ok", the refusal reason, or "crashed".
std::string ReadWithinMemoryBound(const std::string& bytes) {
    TempDir dir;
    const std::string answer = dir.File("answer");
    const pid_t child = ::fork();
    if (child == 0) {
        if (!kAddressSanitizer) {
            rlimit limit{std::size_t{256} << 20, std::size_t{256} << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        BmpImage image;
        std::string reason;
        const bool read = ReadBytes(bytes, image, reason);
        if (std::FILE* out = std::fopen(answer.c_str(), "w")) {
            std::fputs(read ? "ok" : reason.c_str(), out);
            std::fclose(out);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "crashed";
    return ReadFile(answer);
}

TEST(BmpReader, TinyRleFilesDeclaringHugeImagesCostLittleMemory) {
    auto rle8 = [](std::int32_t width, std::int32_t height, std::string data) {
        BmpFile f;
        f.width = width;
        f.height = height;
        f.bits = 8;
        f.compression = 1;
        f.palette = Grays(2);
        f.colorsUsed = 2;
        f.pixelData = std::move(data);
        return f.Bytes();
    };
    // 8 runs and then the end of the bitmap: the rest of the image is skipped.
    std::string runs;
    for (int k = 0; k < 8; ++k) runs += std::string("\xFF\x07", 2);
    runs += std::string("\x00\x01", 2);
    const std::string hostile = rle8(32000, 32000, runs + std::string(1080 - 54 - 8 - runs.size(), '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        const char* answer;
    } cases[] = {
        {"1 KB declaring 32000 x 32000", hostile, "far too short for a BMP of 32000 x 32000 pixels"},
        {"the same for 6000 x 6000 (36 MB, below the check)", rle8(6000, 6000, runs), "ok"},
    };
    EXPECT_EQ(hostile.size(), 1080u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = ReadWithinMemoryBound(c.bytes);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
}

}  // namespace
}  // namespace quorvel::test
