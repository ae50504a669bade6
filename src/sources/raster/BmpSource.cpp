// The BMP source: PdfPage::AddBmp reads the whole file with ReadBmp (nothing is written for a
// file it refuses), writes the image XObject by depth and then the page, one point per pixel
// whatever the file's resolution fields say.
//
//   1 bit          CCITT Group 4 DeviceGray image, dark palette colour black (JBIG2 on request)
//   4 and 8 bits   Flate indexed image with a 768-byte colour table (RLE images included)
//   16 to 32 bits  quality-80 JPEG
#include <cerrno>
#include <cstring>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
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
bool WriteGroup4Image(PdfPage& page, const BmpImage& image) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const long width = static_cast<long>(image.width);
    const long height = static_cast<long>(image.height);

    const std::uint32_t number = page.BeginImageObject();
    const std::int32_t length = document.NextObjectNumber();
    out.Write(Format("%ld 0 obj<</Subtype /Image /Name /I%ld /Length %ld 0 R /Filter /CCITTFaxDecode ",
                     static_cast<long>(number), static_cast<long>(document.ImageCount()), static_cast<long>(length)));
    out.Write(Format("/BitsPerComponent %ld/Width %ld /Height %ld", 1L, width, height));
    out.Write("/ColorSpace\r/DeviceGray");
    out.Write(Format("/DecodeParms <</K -1 /Columns %d /Rows %d >> /Type /XObject >> stream\r\n",
                     static_cast<int>(width), static_cast<int>(height)));

    const bool invert = Luminance(Entry(image, 0)) < Luminance(Entry(image, 1));
    std::uint64_t count = 0;
    std::string error;
    const RowSource rows = [&image](std::uint32_t y) { return image.pixels.data() + y * image.rowBytes; };
    if (!WriteGroup4Code(out, document.GetTrace(), image.width, image.height, rows, invert, count, error)) {
        return page.Fail("the bilevel image could not be coded: " + error);
    }
    out.Write("\r\nendstream\rendobj\r");
    out.Flush();
    WriteLengthObject(document, length, count);
    return true;
}

// JBIG2 mode: the decoded bits, dark colour black, as in Group 4 mode.
bool WriteJbig2Page(PdfPage& page, const BmpImage& image) {
    const bool invert = Luminance(Entry(image, 0)) < Luminance(Entry(image, 1));
    WriteJbig2Image(
        page, [&image](std::uint32_t y) { return image.pixels.data() + y * image.rowBytes; }, invert, image.width,
        image.height, 0, 0);
    return true;
}

// The image objects of the BMP's route. False (reason given) when the route cannot write it.
bool WriteBmpImage(PdfPage& page, const BmpImage& image) {
    const RowSource rows = [&image](std::uint32_t y) { return image.pixels.data() + y * image.rowBytes; };
    switch (image.bitsPerPixel) {
        case 1:
            if (page.document.CcittForBilevel()) return WriteGroup4Image(page, image);
            return WriteJbig2Page(page, image);
        case 4:
        case 8: {
            std::vector<std::uint8_t> entries;
            for (const BmpColor& c : image.palette) entries.insert(entries.end(), {c.blue, c.green, c.red, 0});
            return WriteIndexedImage(page, entries.data(), image.palette.size(), image.width, image.height,
                                     image.bitsPerPixel, rows);
        }
        case 24:
            return WriteDctImage(page, image.width, image.height, rows);
        default:
            return page.Fail(Format("%d-bit images have no route", image.bitsPerPixel));
    }
}

}  // namespace

bool PdfPage::AddBmp(const std::string& path) {
    BmpImage image;
    std::string reason;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return Fail(std::string("cannot be read: ") + std::strerror(errno));
        const bool read = ReadBmp(file, image, reason);
        std::fclose(file);
        if (!read) return Fail(reason);
    }
    if (!WriteBmpImage(*this, image)) return false;
    // One point per pixel: the file's pixels per metre are not read.
    if (!WritePage(ImageExtent{image.width, image.height})) return false;
    document.Stream().Flush();
    return true;
}

}  // namespace quorvel
