// The colour table and indexed Flate image, the quality-80 JPEG encoder and the DCT image.
#include "sources/raster/RasterEncoders.h"

#include <algorithm>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfOutputStream.h"
#include "pdf/PdfPage.h"
#include "platform/Trace.h"
#include "sources/JpegEncoder.h"

namespace quorvel {

// Called once a stream is complete, because its dictionary names this object before the byte count
// is known. The offset is recorded directly before the write, so that it marks where this object
// starts; nothing may be written between the two.
void WriteLengthObject(PdfDocument& document, std::int32_t number, std::uint64_t length) {
    document.RecordOffset(number);
    // Archival documents put the number on a line of its own, between obj and endobj lines.
    document.Stream().Write(Format(document.PdfA() ? "%ld 0 obj\n%ld\nendobj\n" : "%ld 0 obj %ld endobj\r",
                                   static_cast<long>(number), static_cast<long>(length)));
}

// Opens the mask object and leaves the stream ready for the code itself: the caller appends the
// Group 4 bytes next and then passes the returned number to EndGroup4Mask. The length object gets
// its number here because /Length has to refer to it before the code has been counted.
std::int32_t BeginGroup4Mask(PdfPage& page, std::uint32_t width, std::uint32_t height, bool blackIs1) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const std::uint32_t number = page.BeginImageObject();
    const std::int32_t length = document.NextObjectNumber();
    out.Write(Format(document.PdfA() ? "%ld 0 obj\n<</Subtype /Image /Name /I%ld /Length %ld 0 R /Filter /CCITTFaxDecode "
                                     : "%ld 0 obj<</Subtype /Image /Name /I%ld /Length %ld 0 R /Filter /CCITTFaxDecode ",
                     static_cast<long>(number), static_cast<long>(document.ImageCount()), static_cast<long>(length)));
    out.Write(Format("/BitsPerComponent %ld/Width %ld /Height %ld", 1L, static_cast<long>(width),
                     static_cast<long>(height)));
    out.Write("/ImageMask true");
    // /Columns and /Rows must equal the size the rows were coded with, since the Group 4 code
    // carries neither.
    out.Write(Format("/DecodeParms <</K -1 /Columns %d /Rows %d ", static_cast<int>(width), static_cast<int>(height)));
    // Without this entry the decoder gives black pixels as 0, the value an image mask paints, so
    // the black runs show. The entry changes how the decoded samples read, not the coded bytes.
    if (blackIs1) out.Write("/BlackIs1 true\n");
    out.Write(">>\n/Type /XObject >> stream\r\n");
    return length;
}

// `count` covers the code alone: the line ends after "stream" and before "endstream" are not part
// of it.
void EndGroup4Mask(PdfDocument& document, std::int32_t length, std::uint64_t count) {
    PdfOutputStream& out = document.Stream();
    out.Write("\r\nendstream\rendobj\r");
    out.Flush();
    WriteLengthObject(document, length, count);
}

// The weights add up to 1024, so the shift by 10 brings the result back to 0..255: pure red gives
// 306 x 255 >> 10 = 76 and pure blue 29, so a blue entry followed by a red one returns true.
// Entries of equal luminance return false. Eight bytes are read.
bool DarkEntryFirst(const std::uint8_t* bgrxEntries) {
    auto luminance = [](const std::uint8_t* bgrx) { return (601u * bgrx[1] + 306u * bgrx[2] + 117u * bgrx[0]) >> 10; };
    return luminance(bgrxEntries) < luminance(bgrxEntries + 4);
}

// Reorders blue, green, red, unused into red, green, blue. A null palette gives an all-white
// table, and entries past 256 are ignored. The size is fixed at 768 bytes so that each 8-bit index
// has a colour: with two entries, bytes 0 to 5 come from the palette and 6 to 767 stay 255.
std::array<std::uint8_t, 768> ColourTable(const std::uint8_t* bgrxEntries, std::size_t entryCount) {
    std::array<std::uint8_t, 768> table;
    table.fill(255);
    const std::size_t n = bgrxEntries ? std::min<std::size_t>(entryCount, 256) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        table[3 * i] = bgrxEntries[4 * i + 2];
        table[3 * i + 1] = bgrxEntries[4 * i + 1];
        table[3 * i + 2] = bgrxEntries[4 * i];
    }
    return table;
}

// Compresses into a stream of its own in memory, so the document is untouched whatever happens.
// `out` is assigned only after the last row; on a null row it keeps its former contents.
bool DeflateRows(Trace& trace, std::size_t rowBytes, std::uint32_t height, const RowSource& rows, CodedBytes& out) {
    PdfOutputStream stream(trace, PdfOutputStream::InMemory{});
    std::size_t total = 0;
    // The product is the uncompressed size; where it does not fit in size_t, 0 is passed instead
    // of a wrapped number.
    stream.BeginDeflate(__builtin_mul_overflow(rowBytes, std::size_t{height}, &total) ? 0 : total);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows(y);
        if (!row) {
            stream.EndDeflate();
            return false;
        }
        stream.Deflate(row, rowBytes);
    }
    stream.EndDeflate();
    out = stream.TakeBytes();
    return true;
}

CodedBytes DeflateBytes(Trace& trace, const std::uint8_t* bytes, std::size_t size) {
    PdfOutputStream stream(trace, PdfOutputStream::InMemory{});
    stream.DeflateWhole(bytes, size);
    return stream.TakeBytes();
}

// The count is dropped because the size of `code` gives it. `code` is replaced only on success; on
// failure `error` holds the reason.
bool CodeGroup4(Trace& trace, std::uint32_t width, std::uint32_t height, const RowSource& rows, bool invertBits,
                CodedBytes& code, std::string& error) {
    PdfOutputStream stream(trace, PdfOutputStream::InMemory{});
    std::uint64_t count = 0;
    if (!WriteGroup4Code(stream, trace, width, height, rows, invertBits, count, error)) return false;
    code = stream.TakeBytes();
    return true;
}

// `m` must be the number the image's /SMask already names, so the caller reserves it while writing
// that dictionary. Only the length object's number is taken here. `alpha` must be the Flate form
// of `width` bytes per row, as the dictionary declares 8 bits per sample.
void WriteAlphaMask(PdfDocument& document, std::int32_t m, std::uint32_t width, std::uint32_t height,
                    const CodedBytes& alpha) {
    PdfOutputStream& out = document.Stream();
    document.RecordOffset(m);
    const std::int32_t n = document.NextObjectNumber();
    std::string text = Format("%ld 0 obj\n<<", static_cast<long>(m));
    text += "/Type /XObject\n/Subtype /Image\n";
    text += Format("/Length %ld 0 R\r/Width %i\n/Height %i\n/BitsPerComponent %i\n", static_cast<long>(n),
                   static_cast<int>(width), static_cast<int>(height), 8);
    text += "/ColorSpace /DeviceGray\n/Filter\n/FlateDecode\r>>\nstream\n";
    out.Write(text);
    out.Write(alpha.data(), alpha.size());
    out.Write("\nendstream\nendobj\n");
    WriteLengthObject(document, n, alpha.size());
}

// The rows are compressed before the mask object is begun, so a null row returns false with no
// part of the mask written.
bool WriteAlphaMask(PdfDocument& document, std::int32_t m, std::uint32_t width, std::uint32_t height,
                    const RowSource& alphaRows) {
    CodedBytes alpha;
    if (!DeflateRows(document.GetTrace(), width, height, alphaRows, alpha)) return false;
    WriteAlphaMask(document, m, width, height, alpha);
    return true;
}

// Codes all samples, then all alpha, and only then writes objects through the overload below, so
// an unreadable row leaves nothing of this image in the document. The two row sources are read one
// after the other, not in step, so a source serving both must allow that.
bool WriteIndexedImage(PdfPage& page, const std::uint8_t* bgrxEntries, std::size_t entryCount,
                       std::uint32_t width, std::uint32_t height, int bitsPerPixel, const RowSource& rows,
                       const RowSource& alphaRows, int colourKey) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8) return page.Fail("indexed images have 4 or 8 bits per pixel");
    Trace& trace = page.document.GetTrace();
    // Rounded up to whole bytes: 5 pixels at 4 bits are 20 bits, (20 + 7) / 8 = 3 bytes. The depth
    // is checked before this, as well as in the overload, because the samples are compressed with
    // this row size.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
    CodedBytes samples;
    CodedBytes alpha;
    if (!DeflateRows(trace, rowBytes, height, rows, samples)) return page.Fail("a row of the image could not be read");
    if (alphaRows && !DeflateRows(trace, width, height, alphaRows, alpha)) {
        return page.Fail("a row of the image's alpha could not be read");
    }
    // An empty alphaRows becomes a null pointer, which the overload takes as no soft mask.
    return WriteIndexedImage(page, bgrxEntries, entryCount, width, height, bitsPerPixel, samples,
                             alphaRows ? &alpha : nullptr, colourKey);
}

bool WriteIndexedImage(PdfPage& page, const std::uint8_t* bgrxEntries, std::size_t entryCount,
                       std::uint32_t width, std::uint32_t height, int bitsPerPixel, const CodedBytes& samples,
                       const CodedBytes* alpha, int colourKey) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8) return page.Fail("indexed images have 4 or 8 bits per pixel");
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();

    // Numbers are taken in the order table, table length, image, image length, soft mask; the
    // mask's own length object is numbered last, by WriteAlphaMask.
    const std::int32_t table = document.NextObjectNumber();
    const std::int32_t tableLength = document.NextObjectNumber();
    document.RecordOffset(table);
    out.Write(Format("%ld 0 obj\r<</Length %ld 0 R\r/Filter/FlateDecode>>\nstream\r\n", static_cast<long>(table),
                     static_cast<long>(tableLength)));
    const std::array<std::uint8_t, 768> colours = ColourTable(bgrxEntries, entryCount);
    // The table is compressed straight into the document, so its length is the difference of the
    // offsets around the compressed bytes. Both must be read inside the stream keywords, or the
    // line ends would be counted.
    const std::int64_t start = out.Offset();
    out.BeginDeflate();
    out.Deflate(colours.data(), colours.size());
    out.EndDeflate();
    const std::int64_t end = out.Offset();
    out.Write("\rendstream\rendobj\r");
    WriteLengthObject(document, tableLength, static_cast<std::uint64_t>(end - start));

    const std::uint32_t image = page.BeginImageObject();
    out.Write(Format("%ld 0 obj\n<</Subtype/Image/Type/XObject", static_cast<long>(image)));
    out.Write(Format("/Width %ld/Height %ld/BitsPerComponent %ld\n", static_cast<long>(width),
                     static_cast<long>(height), static_cast<long>(bitsPerPixel)));
    const std::int32_t length = document.NextObjectNumber();
    // 0 stands for no mask and is tested below before /SMask and the mask object are written.
    const std::int32_t mask = alpha ? document.NextObjectNumber() : 0;
    // "stream" ends with CR LF: a CR alone is not a valid end of line there.
    out.Write(std::string("/ColorSpace ") +
              Format("[/Indexed /DeviceRGB 255 %ld 0 R\r]\r", static_cast<long>(table)) +
              Format("/Filter/FlateDecode/Length %ld 0 R", static_cast<long>(length)) +
              (mask ? Format("/SMask %ld 0 R", static_cast<long>(mask)) : std::string()) +
              (colourKey >= 0 && colourKey < 256 ? Format("/Mask [%d %d]", colourKey, colourKey) : std::string()) +
              ">>\rstream\r\n");
    out.Write(samples.data(), samples.size());
    out.Write("\rendstream\rendobj\r");
    WriteLengthObject(document, length, samples.size());
    if (mask) WriteAlphaMask(document, mask, width, height, *alpha);
    return true;
}

bool EncodeJpegQuality80(std::uint32_t width, std::uint32_t height, const RowSource& bgrRows,
                         std::vector<std::uint8_t>& jpeg, std::string& error) {
    if (!EncodeJpegRows(width, height, 80, JpegSettings::LibraryDefaults, JpegPixels::Bgr, bgrRows, jpeg, error)) {
        error = "the JPEG encoder failed: " + error;
        return false;
    }
    return true;
}

// The JPEG and the alpha are both finished in memory before an object number is taken, so a
// failure here writes nothing.
bool WriteDctImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const RowSource& bgrRows,
                   const RowSource& alphaRows) {
    CodedBytes jpeg;
    CodedBytes alpha;
    std::string error;
    if (!EncodeJpegQuality80(width, height, bgrRows, jpeg, error)) return page.Fail(error);
    if (alphaRows && !DeflateRows(page.document.GetTrace(), width, height, alphaRows, alpha)) {
        return page.Fail("a row of the image's alpha could not be read");
    }
    WriteDctImage(page, width, height, jpeg, alphaRows ? &alpha : nullptr);
    return true;
}

// Has no failure result, as the data are already coded. `jpeg` must hold three-component data of
// this width and height to agree with the dictionary.
void WriteDctImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const CodedBytes& jpeg,
                   const CodedBytes* alpha) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const std::uint32_t image = page.BeginImageObject();
    out.Write(Format("%ld 0 obj\n<</Subtype /Image /Type /XObject\n", static_cast<long>(image)));
    out.Write(Format("/Width %ld\n/Height %ld\n/BitsPerComponent 8\n", static_cast<long>(width),
                     static_cast<long>(height)));
    const std::int32_t length = document.NextObjectNumber();
    const std::int32_t mask = alpha ? document.NextObjectNumber() : 0;
    out.Write("/ColorSpace/DeviceRGB/Filter/DCTDecode\r");
    if (mask) out.Write(Format("/SMask %ld 0 R\r", static_cast<long>(mask)));
    out.Write(Format("/Length %ld 0 R\r>>\rstream\r\n", static_cast<long>(length)));  // CR LF, as above
    out.Write(jpeg.data(), jpeg.size());
    out.Write("\rendstream\rendobj\r");
    WriteLengthObject(document, length, jpeg.size());
    // Comes last because the mask is a separate object; the image has already named its number in
    // /SMask.
    if (mask) WriteAlphaMask(document, mask, width, height, *alpha);
}

}  // namespace quorvel
