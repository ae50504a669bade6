/*
 * Walks a JPEG's segments from byte 0, files each profile piece under its sequence number and
 * joins the pieces once the first scan or the image end is reached. A stray byte, a short read or
 * an inconsistent piece makes the result empty, never partial. The public function wraps this walk
 * to save and restore the stream position.
 */
#include "sources/JpegIccProfile.h"

#include <cstring>

namespace quorvel {

namespace {

// Reads the segments from the start of the file up to the first scan or image end.
std::vector<std::uint8_t> CollectChunks(std::FILE* file) {
    unsigned char two[2];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(two, 1, 2, file) != 2 || two[0] != 0xFF || two[1] != 0xD8) {
        return {};
    }
    std::vector<std::vector<std::uint8_t>> chunks;
    int count = 0;
    for (;;) {
        int c = std::fgetc(file);
        if (c != 0xFF) return {};
        do c = std::fgetc(file); while (c == 0xFF);  // fill bytes
        if (c == EOF) return {};
        const int marker = c;
        if (marker == 0xD9 || marker == 0xDA) break;  // image end, or the first scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (std::fread(two, 1, 2, file) != 2) return {};
        const std::size_t length = (std::size_t{two[0]} << 8) | two[1];
        if (length < 2) return {};
        std::vector<std::uint8_t> body(length - 2);
        if (!body.empty() && std::fread(body.data(), 1, body.size(), file) != body.size()) return {};
        static const char kName[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
        if (marker != 0xE2 || body.size() < 14 || std::memcmp(body.data(), kName, 12) != 0) continue;
        const int sequence = body[12];
        const int total = body[13];
        // A count of 0 means no piece has been seen yet; the first piece fixes the total and later
        // ones must repeat it. Numbers start at 1, so with a total of 3 a sequence of 0 or 4 is
        // refused before it can index outside chunks.
        if (total == 0 || sequence == 0 || sequence > total || (count != 0 && total != count)) return {};
        count = total;
        chunks.resize(static_cast<std::size_t>(count));
        auto& slot = chunks[static_cast<std::size_t>(sequence - 1)];
        if (!slot.empty()) return {};  // the same piece twice
        slot.assign(body.begin() + 14, body.end());
        // An empty slot stands for a missing piece, so a piece without data cannot be accepted.
        if (slot.empty()) return {};
    }
    std::vector<std::uint8_t> profile;
    for (const auto& chunk : chunks) {
        // With a total of 3 and only pieces 1 and 3 present, slot 2 is still empty here.
        if (chunk.empty()) return {};
        profile.insert(profile.end(), chunk.begin(), chunk.end());
    }
    return profile;
}

}  // namespace

std::vector<std::uint8_t> ReadJpegIccProfile(std::FILE* file) {
    const long resume = std::ftell(file);
    std::vector<std::uint8_t> profile = CollectChunks(file);
    // A failed read can leave the stream's error flag set, which fseek alone would not clear.
    std::clearerr(file);
    if (resume < 0 || std::fseek(file, resume, SEEK_SET) != 0) return {};
    return profile;
}

}  // namespace quorvel
