#include "sources/PngChunks.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/PrintableText.h"

namespace quorvel {

namespace {

constexpr std::int64_t kSignatureBytes = 8;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;  // lengths are 31-bit in PNG
constexpr std::size_t kPiece = std::size_t{1} << 16;

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

}  // namespace

bool PngChunk::Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }

namespace {

// Positions the file at `position`. Chunks follow each other closely (a CRC, or one chunk's data,
// between two reads), and every fseeko costs a system call and a refill of the whole buffer
// even when the target is already buffered; short forward skips are therefore read past.
bool MoveTo(std::FILE* file, std::int64_t position) {
    const std::int64_t here = ftello(file);
    if (here == position) return true;
    if (here >= 0 && position > here && position - here <= (std::int64_t{1} << 16)) {
        unsigned char skip[4096];
        std::int64_t left = position - here;
        while (left > 0) {
            const std::size_t want = left < static_cast<std::int64_t>(sizeof skip) ? static_cast<std::size_t>(left) : sizeof skip;
            if (std::fread(skip, 1, want, file) != want) return false;
            left -= static_cast<std::int64_t>(want);
        }
        return true;
    }
    return fseeko(file, position, SEEK_SET) == 0;
}

}  // namespace

namespace {

// The walk, whatever reads the chunk heads: `readHead(position, head)` reads the 8 bytes at
// `position`.
template <typename ReadHead>
bool Walk(std::int64_t fileSize, const ReadHead& readHead, const std::function<bool(const PngChunk&)>& visit,
          std::string& error) {
    std::int64_t position = kSignatureBytes;
    for (;;) {
        unsigned char head[8];
        if (position + 8 > fileSize) {
            error = "the PNG file is truncated (it ends before its IEND chunk)";
            return false;
        }
        if (!readHead(position, head)) {
            error = "cannot be read: read error in the chunk list";
            return false;
        }
        PngChunk chunk;
        chunk.length = BigEndian32(head);
        std::memcpy(chunk.type, head + 4, 4);
        const std::string shownType = PrintableText(std::string_view(chunk.type, 4));  // any bytes at all
        chunk.dataOffset = position + 8;
        if (chunk.length > kMaxChunkLength) {
            error = "the PNG file is damaged (chunk \"" + shownType + "\" has an impossible length)";
            return false;
        }
        const std::int64_t next = chunk.dataOffset + static_cast<std::int64_t>(chunk.length) + 4;  // data + CRC
        if (next > fileSize) {
            error = "the PNG file is truncated (chunk \"" + shownType + "\" runs past the end of the file)";
            return false;
        }
        if (!visit(chunk)) return false;
        if (chunk.Is("IEND")) return true;
        position = next;
    }
}

}  // namespace

bool WalkPngChunks(std::FILE* file, const std::function<bool(const PngChunk&)>& visit, std::string& error) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        error = "cannot be read: seek failed";
        return false;
    }
    const std::int64_t fileSize = ftello(file);
    const auto readHead = [file](std::int64_t position, unsigned char* head) {
        return MoveTo(file, position) && std::fread(head, 1, 8, file) == 8;
    };
    return Walk(fileSize, readHead, visit, error);
}

namespace {

// The walk over an open file's descriptor: each head is read where it lies, so the data between
// them are not read at all (a read of the stream would read past them).
bool WalkHeadsOnly(std::FILE* file, const std::function<bool(const PngChunk&)>& visit, std::string& error) {
    const int fd = fileno(file);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = "cannot be read: seek failed";
        return false;
    }
    const auto readHead = [fd](std::int64_t position, unsigned char* head) {
        for (;;) {
            const ssize_t n = ::pread(fd, head, 8, position);
            if (n < 0 && errno == EINTR) continue;
            return n == 8;
        }
    };
    return Walk(static_cast<std::int64_t>(status.st_size), readHead, visit, error);
}

}  // namespace

bool CopyIdatRanges(std::FILE* file, std::uint64_t total,
                    const std::function<bool(std::int64_t, std::uint32_t)>& copy, std::string& error) {
    std::uint64_t copied = 0;
    const bool walked = WalkHeadsOnly(
        file,
        [&](const PngChunk& chunk) {
            if (!chunk.Is("IDAT") || chunk.length == 0) return true;
            if (!copy(chunk.dataOffset, chunk.length)) {
                error = "cannot be read: read error in the image data";
                return false;
            }
            copied += chunk.length;
            return true;
        },
        error);
    if (!walked) return false;
    if (copied != total) {
        error = "the PNG file changed while it was being read";
        return false;
    }
    return true;
}

bool SumIdatLengths(std::FILE* file, std::uint64_t& total, std::string& error) {
    total = 0;
    // The data are read once, by the copy (or not at all here, when it is made in the system).
    const bool walked = WalkHeadsOnly(
        file,
        [&](const PngChunk& chunk) {
            if (chunk.Is("IDAT")) total += chunk.length;
            return true;
        },
        error);
    if (!walked) return false;
    if (total == 0) {
        error = "the PNG file has no image data";
        return false;
    }
    return true;
}

bool CopyIdatData(std::FILE* file, std::uint64_t total,
                  const std::function<void(const std::uint8_t*, std::size_t)>& sink, std::string& error) {
    std::uint64_t copied = 0;
    std::vector<std::uint8_t> buffer(kPiece);
    std::uint8_t* const piece = buffer.data();
    const bool walked = WalkPngChunks(
        file,
        [&](const PngChunk& chunk) {
            if (!chunk.Is("IDAT")) return true;
            if (!MoveTo(file, chunk.dataOffset)) {
                error = "cannot be read: seek failed";
                return false;
            }
            std::uint32_t left = chunk.length;
            while (left > 0) {
                const std::size_t want = left < kPiece ? left : kPiece;
                if (std::fread(piece, 1, want, file) != want) {
                    error = "cannot be read: read error in the image data";
                    return false;
                }
                sink(piece, want);
                left -= static_cast<std::uint32_t>(want);
                copied += want;
            }
            return true;
        },
        error);
    if (!walked) return false;
    if (copied != total) {
        error = "the PNG file changed while it was being read";
        return false;
    }
    return true;
}

}  // namespace quorvel
