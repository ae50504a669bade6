// The BMP source: PrepareBmp reads the whole file with ReadBmp (nothing is written for a file it
// refuses) and codes the image by depth; the page written from it holds that image XObject, one
// point per pixel whatever the file's resolution fields say.
//
//   1 bit          CCITT Group 4 DeviceGray image, dark palette colour black (JBIG2 on request)
//   4 and 8 bits   Flate indexed image with a 768-byte colour table (RLE images included)
//   16 to 32 bits  quality-80 JPEG
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "pdf/PreparedPage.h"
#include "sources/jbig2/Jbig2Route.h"
#include "sources/raster/BmpReader.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

// An index past the end of the palette shows white, as in the indexed image's colour table.
BmpColor Entry(const BmpImage& image, std::size_t index) {
    return index < image.palette.size() ? image.palette[index] : BmpColor{};
}

unsigned Luminance(const BmpColor& c) { return (601u * c.green + 306u * c.red + 117u * c.blue) >> 10; }

// A 1-bit DeviceGray image: decoded 0 is black, so the darker palette colour must be coded as the
// Group 4 black runs (set bits). The bits are flipped on the way to the coder when entry 0 is the
// darker one; either way the BMP's dark pixels come out black.
bool DarkEntryFirst(const BmpImage& image) { return Luminance(Entry(image, 0)) < Luminance(Entry(image, 1)); }

// The Group 4 image of code made by CodeGroup4, with its length object.
void WriteGroup4Image(PdfPage& page, std::uint32_t width, std::uint32_t height, const CodedBytes& code) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const std::uint32_t number = page.BeginImageObject();
    const std::int32_t length = document.NextObjectNumber();
    // Archival documents end the obj line before the dictionary.
    out.Write(Format(document.PdfA() ? "%ld 0 obj\n<</Subtype /Image /Name /I%ld /Length %ld 0 R /Filter /CCITTFaxDecode "
                                     : "%ld 0 obj<</Subtype /Image /Name /I%ld /Length %ld 0 R /Filter /CCITTFaxDecode ",
                     static_cast<long>(number), static_cast<long>(document.ImageCount()), static_cast<long>(length)));
    out.Write(Format("/BitsPerComponent %ld/Width %ld /Height %ld", 1L, static_cast<long>(width),
                     static_cast<long>(height)));
    out.Write("/ColorSpace\r/DeviceGray");
    out.Write(Format("/DecodeParms <</K -1 /Columns %d /Rows %d >> /Type /XObject >> stream\r\n",
                     static_cast<int>(width), static_cast<int>(height)));
    out.Write(code.data(), code.size());
    out.Write("\r\nendstream\rendobj\r");
    out.Flush();
    WriteLengthObject(document, length, code.size());
}

}  // namespace

// Codes a BMP image read by PrepareBmp, by its depth.
static PreparedPage CodeBmp(const BmpImage& image, const PageOptions& options);

PreparedPage PrepareBmp(const std::string& path, const PageOptions& options) {
    BmpImage image;
    std::string reason;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return PreparedPage::Failed(std::string("cannot be read: ") + std::strerror(errno));
        const bool read = ReadBmp(file, image, reason);
        std::fclose(file);
        if (!read) return PreparedPage::Failed(reason);
    }
    // The image is coded as a step of its own, which a worker may run after reading the next file.
    return PreparedPage::Later([image = std::make_shared<BmpImage>(std::move(image)), options] {
        return CodeBmp(*image, options);
    });
}

static PreparedPage CodeBmp(const BmpImage& image, const PageOptions& options) {
    std::string reason;
    // One point per pixel: the file's pixels per metre are not read.
    const ImageExtent extent{image.width, image.height};
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    const RowSource rows = [&image](std::uint32_t y) { return image.pixels.data() + y * image.rowBytes; };
    switch (image.bitsPerPixel) {
        case 1: {
            // Compact documents code the page by symbol too, and keep whichever code is smaller.
            std::shared_ptr<const Jbig2PageSymbols> symbols;
            if (RecodesLosslessly(options.compact)) {
                symbols = AnalyseJbig2Image(rows, DarkEntryFirst(image), width, height, 0, 0);
            }
            if (options.ccittForBilevel) {
                CodedBytes code;
                if (!CodeGroup4(*options.trace, width, height, rows, DarkEntryFirst(image), code, reason)) {
                    return PreparedPage::Failed("the bilevel image could not be coded: " + reason);
                }
                return PreparedPage::Ready([code = std::move(code), extent, symbols](PdfPage& page) {
                    if (!symbols || !WriteJbig2SymbolImage(page, *symbols, code.size())) {
                        WriteGroup4Image(page, extent.widthPixels, extent.heightPixels, code);
                    }
                    return page.WritePage(extent);
                });
            }
            // JBIG2 mode: the decoded bits, dark colour black, as in Group 4 mode.
            std::vector<std::uint8_t> code =
                symbols ? symbols->generic : CodeJbig2Image(rows, DarkEntryFirst(image), width, height, 0, 0);
            return PreparedPage::Ready([code = std::move(code), extent, symbols](PdfPage& page) {
                if (!symbols || !WriteJbig2SymbolImage(page, *symbols, code.size())) {
                    WriteJbig2Image(page, code, extent.widthPixels, extent.heightPixels);
                }
                return page.WritePage(extent);
            });
        }
        case 4:
        case 8: {
            const int bits = image.bitsPerPixel;
            // The rows lie one after the other, top row first.
            CodedBytes samples = DeflateBytes(*options.trace, image.pixels.data(), image.rowBytes * height);
            std::vector<std::uint8_t> entries;
            for (const BmpColor& c : image.palette) entries.insert(entries.end(), {c.blue, c.green, c.red, 0});
            return PreparedPage::Ready([samples = std::move(samples), entries = std::move(entries), extent,
                                        bits](PdfPage& page) {
                return WriteIndexedImage(page, entries.data(), entries.size() / 4, extent.widthPixels,
                                         extent.heightPixels, bits, samples, nullptr) &&
                       page.WritePage(extent);
            });
        }
        case 24: {
            CodedBytes jpeg;
            if (!EncodeJpegQuality80(width, height, rows, jpeg, reason)) return PreparedPage::Failed(reason);
            return PreparedPage::Ready([jpeg = std::move(jpeg), extent](PdfPage& page) {
                WriteDctImage(page, extent.widthPixels, extent.heightPixels, jpeg, nullptr);
                return page.WritePage(extent);
            });
        }
        default:
            return PreparedPage::Failed(Format("%d-bit images have no route", image.bitsPerPixel));
    }
}

}  // namespace quorvel
