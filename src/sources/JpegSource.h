#pragma once
// JPEG pass-through: the header is read with libjpeg; the file itself is copied unchanged into
// a DCTDecode image (PdfPage::AddJpeg), or in a compact document re-coded without loss.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/CopyVerdict.h"

namespace quorvel {

class PdfDocument;
class PdfPage;
struct PageOptions;
struct PreparedPage;

struct JpegHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    std::uint16_t xDensity = 1;  // JFIF densities; 1 when the file has no JFIF marker
    std::uint16_t yDensity = 1;
    int orientation = 1;  // from the EXIF segment (ReadJpegOrientation); not read by ReadJpegHeader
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

// A JPEG file re-coded into fewer bytes (compact documents), apart from the writer: the verdict
// of the marker walk the copy would get, on the file as it was read, and the re-coded stream
// (RecodeJpeg; empty when the file is copied: nothing smaller, or the walk failed).
struct JpegRecoding {
    CopyVerdict verdict;
    std::vector<std::uint8_t> data;
};
JpegRecoding RecodeJpegFile(const std::string& path);
// A JPEG file's page in a compact document, prepared by a worker or by the document: re-coded
// (RecodeJpegFile), and written when the page is written, as the file's header and the document
// then have it.
PreparedPage PrepareJpeg(const std::string& path, const PageOptions& options);

// The text after "/ColorSpace " for a JPEG of `components` components (1, 3 or 4; an inverted
// /Decode for 4, as Adobe writes CMYK); null for any other count.
const char* JpegColourSpace(int components);

// The DCT image XObject holding a JPEG stream as it is: image N (through page.BeginImageObject,
// kept as the page's imageObjectNumber), its dictionary written through "stream\n" and the
// stream flushed; `decodeParms` (may be empty) follows the filter. Returns the length object's
// number L. `colourSpace` comes from JpegColourSpace.
std::int32_t BeginJpegImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const char* colourSpace,
                            std::string_view decodeParms);
// Ends the stream after `count` bytes of JPEG data and writes its length object L.
void EndJpegImage(PdfDocument& document, std::int32_t length, std::int64_t count);

}  // namespace quorvel
