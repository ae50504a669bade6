/*
 * Follows the next-directory offsets straight from the file's bytes, without libtiff, remembering
 * each offset visited. True means only that an offset came up twice; a file that cannot be opened,
 * is no TIFF or breaks off gives false, just as a chain that ends does.
 */
#include "sources/raster/TiffDirectoryChain.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>

#include <sys/types.h>

namespace quorvel {

bool TiffDirectoryChainLoops(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    unsigned char head[16];
    if (std::fread(head, 1, sizeof head, file.get()) < 8) return false;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M')) return false;
    // Reads a number in the file's byte order, whatever the machine's: 2A 00 after II and 00 2A
    // after MM both give 42.
    auto number = [little](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= std::uint64_t{p[little ? i : bytes - 1 - i]} << (8 * i);
        }
        return v;
    };
    const std::uint64_t version = number(head + 2, 2);
    const bool big = version == 43;
    if (version != 42 && !big) return false;
    std::uint64_t offset = big ? number(head + 8, 8) : number(head + 4, 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int offsetBytes = big ? 8 : 4;
    std::set<std::uint64_t> seen;
    while (offset != 0) {
        if (!seen.insert(offset).second) return true;
        unsigned char buffer[8];
        if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(buffer, 1, countBytes, file.get()) != static_cast<std::size_t>(countBytes)) {
            return false;
        }
        const std::uint64_t entries = number(buffer, countBytes);
        // Keeps the product below well within 64 bits.
        if (entries > (std::uint64_t{1} << 32)) return false;
        // The next offset follows the entries: a classic directory at 8 with 10 entries has it at
        // 8 + 2 + 120 = 130.
        const std::uint64_t next = offset + countBytes + entries * entryBytes;
        if (fseeko(file.get(), static_cast<off_t>(next), SEEK_SET) != 0 ||
            std::fread(buffer, 1, offsetBytes, file.get()) != static_cast<std::size_t>(offsetBytes)) {
            return false;
        }
        offset = number(buffer, offsetBytes);
    }
    return false;
}

}  // namespace quorvel
