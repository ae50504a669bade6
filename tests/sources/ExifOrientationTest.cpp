// The EXIF orientation reader: both byte orders, the segment found among other JPEG markers,
// and blocks that are damaged or cut short giving 1 instead of an error or a read past their end.
#include <gtest/gtest.h>

#include <cstdio>

#include "sources/ExifOrientation.h"
#include "sources/PngFixtures.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

int FromBlock(const std::string& block) {
    // A copy of exactly the block's size, so a read past its end is seen by the sanitizers.
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    return ExifOrientation(bytes.data(), bytes.size());
}

TEST(ExifOrientation, BlocksGiveTheirOrientationOrOne) {
    const std::string big = test::ExifBlock(6), little = test::ExifBlock(8, true);
    // An orientation entry behind another entry (ImageWidth), in a directory that starts late.
    std::string later = "MM";
    // Big-endian header: magic number 42 and directory offset 12. The four bytes of padding fill 8
    // to 11, and the entry count of 2 follows at 12. The explicit lengths are needed because the
    // literals contain NUL bytes.
    later += std::string("\0\x2A\0\0\0\x0C", 6) + "pad!" + std::string("\0\x02", 2);
    later += std::string("\x01\x00\0\x03\0\0\0\x01\x00\x10\0\0", 12);
    // Tag 0x0112, type 3 (SHORT), count 1, value 3. A SHORT fills the first two bytes of the
    // four-byte value field, so the rest is zero.
    later += std::string("\x01\x12\0\x03\0\0\0\x01\x00\x03\0\0", 12);
    // Copies the big-endian block and changes one byte, or two. `at2` = 0 means no second change.
    auto patched = [&](std::size_t at, char value, std::size_t at2 = 0, char value2 = 0) {
        std::string block = big;
        block[at] = value;
        if (at2 != 0) block[at2] = value2;
        return block;
    };
    // The patched offsets are low bytes of big-endian fields: 3 magic number, 7 directory offset,
    // 9 entry count, 11 tag, 13 type, 17 value count. With the entry count raised to 9, an intact
    // tag is found in the first entry and gives 6; with the tag changed to 0x0113 the search moves
    // on, runs out of data and gives 1.
    struct Case {
        const char* name;
        std::string block;
        int expected;
    } cases[] = {
        {"big-endian 6", big, 6},
        {"little-endian 8", little, 8},
        {"orientation behind another entry", later, 3},
        {"every value 1 to 8", "", 0},
        {"value 0", test::ExifBlock(0), 1},
        {"value 9", test::ExifBlock(9), 1},
        {"value 65535", test::ExifBlock(0xFFFF, true), 1},
        {"type LONG, not SHORT", patched(13, 4), 1},
        {"count 0", patched(17, 0), 1},
        {"directory offset past the end", patched(7, 0x40), 1},
        {"directory offset inside the header", patched(7, 2), 1},
        {"entry count running past the end before the tag", patched(9, 9, 11, 0x13), 1},
        {"entry count running past the end after the tag", patched(9, 9), 6},
        {"cut inside the entry", big.substr(0, 18), 1},
        {"cut inside the header", big.substr(0, 6), 1},
        {"empty", "", 1},
        {"wrong byte-order mark", "MI" + big.substr(2), 1},
        {"wrong magic number", patched(3, 43), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 is not an orientation, so it marks the row that stands for all eight valid values,
        // each tried in both byte orders.
        if (c.expected == 0) {
            for (int value = 1; value <= 8; ++value) {
                EXPECT_EQ(FromBlock(test::ExifBlock(value)), value);
                EXPECT_EQ(FromBlock(test::ExifBlock(value, true)), value);
            }
            continue;
        }
        EXPECT_EQ(FromBlock(c.block), c.expected);
    }
    // With no data at all the pointer must not be read.
    EXPECT_EQ(ExifOrientation(nullptr, 0), 1);
}

TEST(ExifOrientation, FilesGiveTheOrientationOfTheirFirstExifData) {
    test::TempDir dir;
    const std::string jpeg = test::WriteTestJpeg(dir.File("plain.jpg"), test::JpegSpec{});
    const std::string exif = test::ExifBlock(7);
    // An XMP segment uses the same APP1 marker as EXIF, so the marker alone does not identify it.
    // The length 0x000C is 12: two bytes for itself and ten of payload.
    const std::string xmp = std::string("\xFF\xE1\x00\x0C", 4) + std::string("http://x\0\0", 10);
    const std::size_t scan = jpeg.find("\xFF\xDA");
    const std::string png = test::EncodePng(test::PngSpec{});
    std::vector<test::PngChunkData> late = test::SplitPngChunks(png);
    // Inserted before the last chunk, IEND, and so behind the image data.
    late.insert(late.end() - 1, {"eXIf", test::ExifBlock(5, true)});
    std::vector<test::PngChunkData> cut = test::SplitPngChunks(test::WithExifChunk(png, exif));
    // The eXIf chunk follows IHDR, so it has index 1. Five bytes are less than the eight-byte TIFF
    // header.
    cut[1].data.resize(5);
    // `substr(2)` drops the start marker so that a joined file has only one. Offset 24 is where
    // "Exif" begins: 2 bytes of start marker, 18 of JFIF segment, 4 of APP1 marker and length. The
    // cut at 30 falls right behind "Exif" and its two NULs, before any of the TIFF block.
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
        int expected;
    } cases[] = {
        {"JPEG after its JFIF segment", "jpg", test::WithExifSegment(jpeg, exif), 7},
        {"JPEG after an XMP segment", "jpg", jpeg.substr(0, 2) + xmp + test::WithExifSegment(jpeg, exif).substr(2), 7},
        {"JPEG without EXIF", "jpg", jpeg, 1},
        {"JPEG with the segment after the scan header", "jpg",
         jpeg.substr(0, scan) + test::WithExifSegment("\xFF\xD8", exif).substr(2) + jpeg.substr(scan), 1},
        {"JPEG whose APP1 is not EXIF", "jpg", test::WithExifSegment(jpeg, exif).replace(24, 4, "Exit"), 1},
        {"JPEG cut inside the segment", "jpg", test::WithExifSegment(jpeg, exif).substr(0, 30), 1},
        {"not a JPEG", "jpg", "GIF89a", 1},
        {"PNG with eXIf after IHDR", "png", test::WithExifChunk(png, exif), 7},
        {"PNG with eXIf after the image data", "png", test::JoinPngChunks(late), 5},
        {"PNG with a cut eXIf", "png", test::JoinPngChunks(cut), 1},
        {"PNG without eXIf", "png", png, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with the same extension reuse one path, so each file is closed before the next
        // case overwrites it.
        const std::string path = dir.File(std::string("in.") + c.extension);
        test::WriteFile(path, c.bytes);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The comparison goes through `std::string` because comparing two char pointers would
        // compare addresses, not text.
        EXPECT_EQ(c.extension == std::string("jpg") ? ReadJpegOrientation(file) : ReadPngOrientation(file), c.expected);
        std::fclose(file);
    }
}

}  // namespace
}  // namespace quorvel
