/*
 * Writes 8-bit RGB images into the document as image objects, compressed with Flate or as
 * quality-90 JPEG, with an optional soft mask. The dictionary goes first and names length and mask
 * objects that do not exist yet; the data follow, then the length object, then the mask. The Flate
 * form that takes rows compresses them directly into the document, so a row that fails leaves a
 * partly written image for the page's caller to roll back. The JPEG form encodes in memory first,
 * and alpha rows are read only after the last colour row.
 */
#include "sources/raster/RgbImageWriters.h"

#include <cstring>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "sources/JpegEncoder.h"

namespace quorvel {

namespace {

// Format's %ld needs an argument of type long; the numbers passed here have other integer types,
// which may differ in width.
long L(std::int64_t value) { return static_cast<long>(value); }

// The image dictionary up to "stream"; returns the length object's number, `mask` the mask's.
std::int32_t WriteImageHead(PdfPage& page, std::uint32_t width, std::uint32_t height, const char* filter,
                            bool withMask, std::int32_t& mask) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const std::uint32_t image = page.BeginImageObject();
    page.imageObjectNumber = image;
    out.Write(Format("%ld 0 obj\n<</Type /XObject /Subtype /Image /Width %ld /Height %ld /BitsPerComponent 8\n"
                     "/ColorSpace /DeviceRGB /Filter /%s",
                     L(image), L(width), L(height), filter));
    const std::int32_t length = document.NextObjectNumber();
    // 0 means no mask, and EndImage relies on that to skip it. A caller that asks for a mask must
    // write the object with this number, or /SMask would point at nothing.
    mask = withMask ? document.NextObjectNumber() : 0;
    if (mask) out.Write(Format(" /SMask %ld 0 R", L(mask)));
    out.Write(Format(" /Length %ld 0 R >>\nstream\n", L(length)));
    return length;
}

// Reads the alpha rows only now, so a null one fails after the image and its length object are
// already in the stream.
bool EndImage(PdfPage& page, std::int32_t length, std::uint64_t bytes, std::int32_t mask, std::uint32_t width,
              std::uint32_t height, const RowSource& alphaRows) {
    PdfDocument& document = page.document;
    document.Stream().Write("\nendstream\nendobj\n");
    WriteLengthObject(document, length, bytes);
    if (mask && !WriteAlphaMask(document, mask, width, height, alphaRows)) {
        return page.Fail("a row of the image's alpha could not be read");
    }
    return true;
}

}  // namespace

bool WriteFlateRgbImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& rgbRows,
                        const RowSource& alphaRows) {
    PdfOutputStream& out = page.document.Stream();
    std::int32_t mask = 0;
    const std::int32_t length = WriteImageHead(page, width, height, "FlateDecode", static_cast<bool>(alphaRows), mask);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Taken after the dictionary and before the first compressed byte, so that the difference at
    // the end is the compressed size alone.
    const std::int64_t start = out.Offset();
    out.BeginDeflate();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgbRows(y);
        if (!row) {
            // The compressed stream is closed on this path too, before the failure is reported.
            out.EndDeflate();
            return page.Fail("a row of the image could not be read");
        }
        out.Deflate(row, rowBytes);
    }
    out.EndDeflate();
    // The offset is read before EndImage writes "endstream", which keeps that line out of the
    // length.
    return EndImage(page, length, static_cast<std::uint64_t>(out.Offset() - start), mask, width, height, alphaRows);
}

// `rgb` must already be Flate data of 3 x width bytes per row, in red, green, blue order; it is
// copied unchanged under a FlateDecode dictionary.
void WriteFlateRgbImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const CodedBytes& rgb,
                        const CodedBytes* alpha) {
    PdfDocument& document = page.document;
    std::int32_t mask = 0;
    const std::int32_t length = WriteImageHead(page, width, height, "FlateDecode", alpha != nullptr, mask);
    document.Stream().Write(rgb.data(), rgb.size());
    document.Stream().Write("\nendstream\nendobj\n");
    WriteLengthObject(document, length, rgb.size());
    if (alpha) WriteAlphaMask(document, mask, width, height, *alpha);
}

bool WriteJpeg90Image(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& rgbRows,
                      const RowSource& alphaRows) {
    // Encoded before anything is written, as every JPEG the converter makes.
    std::vector<std::uint8_t> jpeg;
    std::string error;
    if (!EncodeJpegRows(width, height, 90, JpegSettings::Tuned, JpegPixels::Rgb, rgbRows, jpeg, error)) {
        return page.Fail("the colour could not be encoded as JPEG: " + error);
    }
    std::int32_t mask = 0;
    // Object numbers are taken only once the encoding has succeeded.
    const std::int32_t length = WriteImageHead(page, width, height, "DCTDecode", static_cast<bool>(alphaRows), mask);
    page.document.Stream().Write(jpeg.data(), jpeg.size());
    return EndImage(page, length, jpeg.size(), mask, width, height, alphaRows);
}

}  // namespace quorvel
