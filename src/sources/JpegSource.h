#pragma once
// JPEG pass-through: the header is read with libjpeg; the file itself is copied unchanged into
// a DCTDecode image (PdfPage::AddJpeg).
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel {

struct JpegHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    std::uint16_t xDensity = 1;  // JFIF densities; 1 when the file has no JFIF marker
    std::uint16_t yDensity = 1;
};

// Reads the header of an open JPEG file (an image is required). False, with the reason in words
// in `error` ("not a JPEG file (...)", "a 12-bit JPEG, which PDF cannot hold", ...), when the
// library cannot read it; never ends the process.
bool ReadJpegHeader(std::FILE* file, JpegHeader& header, std::string& error);

// The resolution a JFIF density gives, in dots per inch: the density itself when it exceeds 10
// (whatever the density unit says), else 0, no usable resolution.
double JpegDpi(std::uint16_t density);

// Decodes the whole open JPEG file (from its start) and drops the pixels: false, with libjpeg's
// message in `error`, when the library fails or warns of corrupt data. The optional full check.
bool DecodeJpeg(std::FILE* file, std::string& error);

}  // namespace quorvel
