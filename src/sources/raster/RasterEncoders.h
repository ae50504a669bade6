#pragma once
// Encoders shared by the decoded-raster sources (TIFF pages and BMP files). Each takes the image
// as rows handed out top row first by a RowSource and writes straight into the document:
//
//  * WriteGroup4Code — CCITT Group 4 code (K -1, one block ending with EOFB) of a 1-bit image,
//    produced by libtiff's coder through a client handle whose write procedure appends to the
//    output stream: no file is created and no TIFF header or directory bytes reach the stream.
//    The caller writes the image dictionary before and the stream's end after; the code's byte
//    count is returned for its length object.
//  * WriteIndexedImage — the 768-byte colour table object (plus its length object) and a Flate
//    indexed image XObject (plus its length object) of 4- or 8-bit palette rows.
//  * EncodeJpegQuality80 / WriteDctImage — a baseline JPEG of blue, green, red rows at quality 80
//    with the JPEG library's defaults (no other setting changed), and the DCT image XObject that
//    holds it (plus its length object).
//  * WriteAlphaMask — the Flate 8-bit DeviceGray soft mask of an image with alpha (plus its
//    length object), referred to by the image's /SMask; every source with alpha writes this one.
//
// Rows: RowSource(y) returns row y (0 = top) and the pointer stays valid until the next call;
// a null pointer ends the encoding with failure. Rows are read in order, each exactly once.
// Row layouts: 1-bit rows ceil(width / 8) bytes, leftmost pixel in the most significant bit;
// 4-bit rows ceil(width / 2) bytes, leftmost pixel in the high nibble; 8-bit rows width bytes;
// colour rows 3 x width bytes of blue, green, red. Bits past the width are ignored.
//
// Each image can also be made in two steps, which is how pages are prepared apart from the
// document (on other threads, ahead of the page being written): the coded bytes first
// (DeflateRows, CodeGroup4, EncodeJpegQuality80, into memory, with no object numbers), then the
// writer of the objects given those bytes. The one-step forms run the same two steps, so both
// give the same bytes.
//
// Failures return false with nothing cleaned up: whatever was written stays in the stream, and
// the page's caller (PdfDocument::TryAddPage) rolls the page back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class PdfDocument;
class PdfOutputStream;
class PdfPage;
class Trace;

using RowSource = std::function<const std::uint8_t*(std::uint32_t y)>;
// A stream's data as they go into the file, coded in memory before the page is written.
using CodedBytes = std::vector<std::uint8_t>;

// The Flate stream (the document's compression) of `height` rows of `rowBytes` bytes. False when a
// row cannot be read.
bool DeflateRows(Trace& trace, std::size_t rowBytes, std::uint32_t height, const RowSource& rows, CodedBytes& out);

// The same stream of `size` bytes held in memory, compressed where they are.
CodedBytes DeflateBytes(Trace& trace, const std::uint8_t* bytes, std::size_t size);

// WriteGroup4Code into memory.
bool CodeGroup4(Trace& trace, std::uint32_t width, std::uint32_t height, const RowSource& rows, bool invertBits,
                CodedBytes& code, std::string& error);

// Group 4 code of a width x height 1-bit image into `out`. Set bits are coded as black runs
// (clear bits with `invertBits`, for a bitmap whose entry 0 is its dark colour). On success
// `byteCount` holds the number of bytes appended. libtiff's messages go to `trace`. On failure
// `error` says why.
bool WriteGroup4Code(PdfOutputStream& out, Trace& trace, std::uint32_t width, std::uint32_t height,
                     const RowSource& rows, bool invertBits, std::uint64_t& byteCount, std::string& error);

// The colour table of an indexed image: 256 entries of red, green, blue, all white except the
// first `entryCount` (at most 256), taken from 4-byte palette entries blue, green, red, unused.
std::array<std::uint8_t, 768> ColourTable(const std::uint8_t* bgrxEntries, std::size_t entryCount);

// Writes the colour table P with its length object PL, then the indexed image N (numbered
// through page.BeginImageObject) with its length object L, rows compressed with Flate one by
// one. bitsPerPixel is 4 or 8. With `alphaRows` (width bytes each, top row first) the image
// refers to a soft mask M written after L (see WriteAlphaMask). With a `colourKey` of 0..255
// the pixels of that index are masked out (/Mask [k k]) and show what lies below.
bool WriteIndexedImage(PdfPage& page, const std::uint8_t* bgrxEntries, std::size_t entryCount,
                       std::uint32_t width, std::uint32_t height, int bitsPerPixel, const RowSource& rows,
                       const RowSource& alphaRows = nullptr, int colourKey = -1);
// The same objects from rows already coded (DeflateRows), and alpha rows (width bytes each) coded
// the same way when `alpha` is given.
bool WriteIndexedImage(PdfPage& page, const std::uint8_t* bgrxEntries, std::size_t entryCount,
                       std::uint32_t width, std::uint32_t height, int bitsPerPixel, const CodedBytes& samples,
                       const CodedBytes* alpha, int colourKey = -1);

// Baseline JPEG, quality 80, the library's defaults otherwise, of blue, green, red rows into
// `jpeg`. A fatal error of the JPEG library (out of memory) returns false with its message in
// `error`; it never ends the process.
bool EncodeJpegQuality80(std::uint32_t width, std::uint32_t height, const RowSource& bgrRows,
                         std::vector<std::uint8_t>& jpeg, std::string& error);

// Encodes with EncodeJpegQuality80 and writes the DCT image N (through page.BeginImageObject)
// with its length object L. False (reason given through page.Fail) when encoding fails. With
// `alphaRows` the image refers to a soft mask M written after L, as above.
bool WriteDctImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& bgrRows,
                   const RowSource& alphaRows = nullptr);
// The same objects from the JPEG already encoded and the alpha rows already coded (DeflateRows).
void WriteDctImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const CodedBytes& jpeg,
                   const CodedBytes* alpha);

// The soft mask M (8-bit DeviceGray, Flate, width x height) and its length object N (numbered
// here). Rows of `width` alpha bytes, top row first. False when a row cannot be read.
bool WriteAlphaMask(PdfDocument& document, std::int32_t m, std::uint32_t width, std::uint32_t height,
                    const RowSource& alphaRows);
// The same from the alpha rows already coded (DeflateRows).
void WriteAlphaMask(PdfDocument& document, std::int32_t m, std::uint32_t width, std::uint32_t height,
                    const CodedBytes& alpha);

// The Group 4 image mask of a TIFF page, whose code is coded here or copied from the file: image
// N (through page.BeginImageObject), named /I and the document's image count, written through
// "stream\r\n"; returns its length object's number L. The mask paints black where the decoded
// sample is 0, or where it is 1 with `blackIs1`.
std::int32_t BeginGroup4Mask(PdfPage& page, std::uint32_t width, std::uint32_t height, bool blackIs1);
// Ends the mask's stream after `count` bytes of code and writes its length object L.
void EndGroup4Mask(PdfDocument& document, std::int32_t length, std::uint64_t count);
// Whether the first of two 4-byte palette entries (blue, green, red, unused) is the darker one,
// by the luminance the BMP source also uses: then the mask needs /BlackIs1.
bool DarkEntryFirst(const std::uint8_t* bgrxEntries);

// "%ld 0 obj %ld endobj\r" at a recorded offset: the length object of a stream.
void WriteLengthObject(PdfDocument& document, std::int32_t number, std::uint64_t length);

}  // namespace quorvel
