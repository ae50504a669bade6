#include "sources/ExifOrientation.h"

#include <cstring>
#include <string>
#include <vector>

#include "sources/PngChunks.h"

namespace quorvel {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
// Enough of an eXIf chunk for its first directory, which writers put near the start; what lies
// beyond (thumbnails, maker notes) is not read.
constexpr std::size_t kPngExifBytes = std::size_t{1} << 16;

}  // namespace

int ExifOrientation(const std::uint8_t* block, std::size_t size) {
    if (!block || size < 8) return 1;
    bool little = false;
    if (block[0] == 'I' && block[1] == 'I') little = true;
    else if (!(block[0] == 'M' && block[1] == 'M')) return 1;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? block[at] | (block[at + 1] << 8) : (block[at] << 8) | block[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint64_t {
        return little ? u16(at) | (std::uint64_t{u16(at + 2)} << 16) : (std::uint64_t{u16(at)} << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::uint64_t directory = u32(4);
    if (directory < 8 || directory + 2 > size) return 1;
    const std::uint64_t entries = u16(static_cast<std::size_t>(directory));
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * i;
        if (entry + 12 > size) return 1;
        const auto at = static_cast<std::size_t>(entry);
        if (u16(at) != kOrientationTag) continue;
        if (u16(at + 2) != kShortType || u32(at + 4) < 1) return 1;
        // One SHORT sits in the first two bytes of the value field.
        const std::uint32_t value = u16(at + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int ReadJpegOrientation(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return 1;
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) return 1;
    for (;;) {
        int c = std::fgetc(file);
        if (c != 0xFF) return 1;
        while (c == 0xFF) c = std::fgetc(file);  // fill bytes
        if (c == EOF) return 1;
        const int marker = c;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no segment
        // A frame, a scan or the end: the EXIF segment, if any, came before.
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                                 marker != 0xC8 && marker != 0xCC)) {
            return 1;
        }
        const int high = std::fgetc(file);
        const int low = std::fgetc(file);
        if (high == EOF || low == EOF) return 1;
        const int length = (high << 8) | low;
        if (length < 2) return 1;
        const auto data = static_cast<std::size_t>(length - 2);
        if (marker == 0xE1 && data >= 6) {
            std::vector<std::uint8_t> segment(data);
            if (std::fread(segment.data(), 1, data, file) != data) return 1;
            if (std::memcmp(segment.data(), "Exif\0\0", 6) == 0) return ExifOrientation(segment.data() + 6, data - 6);
            continue;  // another APP1 (XMP, say)
        }
        if (std::fseek(file, static_cast<long>(data), SEEK_CUR) != 0) return 1;
    }
}

int ReadPngOrientation(std::FILE* file) {
    PngChunk exif;
    bool found = false;
    std::string error;
    // A walk that ends early (a damaged chunk list) leaves the orientation of what it saw.
    WalkPngChunks(
        file,
        [&](const PngChunk& chunk) {
            if (!chunk.Is("eXIf")) return true;
            exif = chunk;
            found = true;
            return false;
        },
        error);
    if (!found) return 1;
    std::vector<std::uint8_t> block(exif.length < kPngExifBytes ? exif.length : kPngExifBytes);
    if (fseeko(file, exif.dataOffset, SEEK_SET) != 0 || std::fread(block.data(), 1, block.size(), file) != block.size()) {
        return 1;
    }
    return ExifOrientation(block.data(), block.size());
}

}  // namespace quorvel
