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

// How the bytes of a pixel lie in the rows handed to the compressor. The library reads every
// layout itself (no row is copied or reordered first), and the same pixels give the same JPEG
// bytes in every layout.
enum class JpegPixels {
    Rgb,   // red, green, blue
    Bgr,   // blue, green, red: the rows of a device-independent bitmap
    Rgbx,  // red, green, blue and a fourth byte (alpha) that is not coded
};

// Row y (0 = top) of width pixels, read where it lies; the pointer stays valid until the next
// call. A null pointer ends the encoding with failure.
using JpegRowSource = std::function<const std::uint8_t*(std::uint32_t y)>;

// Baseline JPEG of height rows into `jpeg`, rows asked for in order, each once. False when a row
// cannot be had or the JPEG library fails (out of memory, a size it cannot code), with the
// reason in `error`; a library failure never ends the process.
bool EncodeJpegRows(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings, JpegPixels pixels,
                    const JpegRowSource& rows, std::vector<std::uint8_t>& jpeg, std::string& error);

}  // namespace quorvel
