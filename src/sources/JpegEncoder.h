#pragma once
// The one libjpeg compressor behind both JPEG encoders: the shared helper PdfPage::EncodeJpeg
// (tuned settings) and the quality-80 encoder of decoded TIFF and BMP pages (library defaults).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

enum class JpegSettings {
    Tuned,            // fast integer DCT, optimised Huffman tables, JFIF 1 x 1 dpi, gamma 1, no smoothing
    LibraryDefaults,  // jpeg_set_defaults and the quality, nothing else changed
};

// Fills `rgb` (3 x width bytes, red first) with row y (0 = top); false ends the encoding.
using JpegRowFiller = std::function<bool(std::uint32_t y, std::uint8_t* rgb)>;

// Baseline JPEG of height rows into `jpeg`, rows asked for in order, each once. False when a row
// cannot be filled or the JPEG library fails (out of memory, a size it cannot code), with the
// reason in `error`; a library failure never ends the process.
bool EncodeJpegRows(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings,
                    const JpegRowFiller& fillRow, std::vector<std::uint8_t>& jpeg, std::string& error);

}  // namespace quorvel
