#pragma once
// What the box structure of a JPEG 2000 file says, read without decoding anything: whether the
// file is the JP2/JPX file format or a bare code stream, the resolution from the header's
// resolution boxes (the display resolution before the capture resolution), and the code stream's
// image and tile size (its SIZ marker segment), so that sizes no check could afford are refused
// before openjpeg allocates anything for them.
//
// Boxes are walked by their headers only (fseek past their bodies), so a file of any size costs
// a few reads; box lengths that run past the end of the file are refused, but for the code
// stream's box: its length is then taken to be the rest of the file, as decoders read it (the
// code stream ends with its own marker), and `lengthRepair` says how a copy states that length.
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel {

class Jp2Boxes {
public:
    enum class Kind { FileFormat, CodeStream };

    // Reads the structure of `file` (of `size` bytes, read from its start). False with Error()
    // when it is neither a JP2/JPX file nor a code stream, or its boxes are damaged.
    bool Read(std::FILE* file, std::uint64_t size);

    Kind kind = Kind::CodeStream;
    // Dots per inch from the resolution boxes; 0 when the file gives none (or none usable).
    double xDpi = 0;
    double yDpi = 0;
    // From the code stream's SIZ marker segment.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t tileWidth = 0;   // of one tile, clipped to the image
    std::uint64_t tileHeight = 0;
    std::uint64_t tiles = 0;
    std::uint32_t components = 0;
    // When the code stream's box claims more bytes than the file holds: the bytes at `offset`
    // that a copy writes instead of its length field (a length of 0, "to the end of the file",
    // or the true length in an extended length field). Empty when the file is right.
    struct LengthRepair {
        std::uint64_t offset = 0;
        std::string bytes;
    } lengthRepair;
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string reason);
    bool ReadHeaderBox(std::FILE* file, std::uint64_t start, std::uint64_t end);
    bool ReadResolutionBox(std::FILE* file, std::uint64_t start, std::uint64_t end);
    bool ReadSize(std::FILE* file, std::uint64_t start, std::uint64_t end);

    std::string error_;
};

}  // namespace quorvel
