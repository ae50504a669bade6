#pragma once
// The Orientation of a picture as its EXIF data give it (see ImageOrientation for the values):
// the tag 0x0112 of the first image directory of the TIFF-structured EXIF block, in either byte
// order. The block comes from outside: every offset is checked against the bytes at hand, and a
// block that is damaged, cut short, or gives no orientation or one outside 1 to 8 gives 1 (the
// picture as stored); nothing here fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quorvel {

// From a TIFF-structured block ("II*\0" or "MM\0*" first), as PNG's eXIf chunk holds it.
int ExifOrientation(const std::uint8_t* block, std::size_t size);

// From a JPEG file: the first APP1 segment that starts "Exif\0\0", looked for among the markers
// from the start of the file up to the first frame or scan header. Moves the file position.
int ReadJpegOrientation(std::FILE* file);

// From a PNG file whose chunks are walked from byte 8: the first eXIf chunk. Moves the file
// position.
int ReadPngOrientation(std::FILE* file);

}  // namespace quorvel
