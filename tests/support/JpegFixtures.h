#pragma once
// JPEG files made with libjpeg for tests: any size, colour space and JFIF density.
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace quorvel::test {

struct JpegSpec {
    int width = 16;
    int height = 8;
    // "gray", "ycbcr", "rgb" (no colour transform), "cmyk" (Adobe marker, transform 0), "ycck"
    // (Adobe marker, transform 2) or "two" (two components, colour space unknown).
    std::string kind = "ycbcr";
    bool jfif = true;
    int densityUnit = 1;  // 0 none, 1 per inch, 2 per centimetre
    int xDensity = 72;
    int yDensity = 72;
    int quality = 95;
};

// Writes the JPEG and returns its bytes. The picture is a smooth colour gradient.
std::string WriteTestJpeg(const std::string& path, const JpegSpec& spec);
// The gradient WriteTestJpeg encodes for an RGB image of that size (RGB, top row first).
std::vector<std::uint8_t> TestGradient(int width, int height);
// A JPEG stream decoded with libjpeg's defaults (gray expanded to RGB); empty if it fails.
RgbImage DecodeJpeg(const std::string& jpeg);
// Every component of a JPEG stream as libjpeg's defaults give them (CMYK and YCCK as CMYK), row
// after row, and their count; empty if it fails.
std::vector<std::uint8_t> DecodeJpegSamples(const std::string& jpeg, int& components);
// The JPEG with an APP1 segment "Exif\0\0" + `tiffBlock` put right after its JFIF segment (or its
// start-of-image marker when it has none).
std::string WithExifSegment(const std::string& jpeg, const std::string& tiffBlock);
// A TIFF-structured EXIF block whose first directory holds one entry: Orientation, a SHORT of
// `orientation`, in big-endian ("MM") or little-endian ("II") byte order.
std::string ExifBlock(int orientation, bool littleEndian = false);
// What a viewer shows of a picture stored as `stored` with EXIF orientation 1 to 8.
RgbImage Oriented(const RgbImage& stored, int orientation);

}  // namespace quorvel::test
