/*
 * Takes a page's ink samples from libtiff to a Flate image without a colour conversion. Applies
 * decides on the page's tags alone; Prepare relies on its answer and does not test the tags again,
 * so it is to be called only for pages Applies accepted. Prepare does all the reading, checking
 * and compressing, and hands the results to a write step that runs later and adds the objects to
 * the document. Failures of the TIFF data thus show before anything of the page is written.
 */
#include "sources/raster/TiffArchivalCmyk.h"

#include <cstring>
#include <vector>

#include <tiffio.h>

#include "pdf/IccProfiles.h"
#include "pdf/PageLayout.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Trace.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/RasterEncoders.h"
#include "sources/raster/TiffBlockReader.h"

namespace quorvel {

bool TiffArchivalCmyk::Applies(CtImageTIF& reader, int page) {
    TIFF* tif = reader.handle;
    if (!tif || !reader.SelectPage(page)) return false;
    // These starting values stand when a tag is absent: a file without InkSet counts as CMYK, one
    // without Orientation as upright. Photometric has no such fallback, and a page lacking it is
    // turned down.
    std::uint16_t photometric = 0, bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, inkSet = INKSET_CMYK;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED) return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_INKSET, &inkSet);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    return bits == 8 && samples == 4 && planar == PLANARCONFIG_CONTIG && inkSet == INKSET_CMYK &&
           format == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT && width > 0 && height > 0 &&
           width <= 0x7FFFFFFF && height <= 0x7FFFFFFF;
}

PreparedPage TiffArchivalCmyk::Prepare(CtImageTIF& reader, int page, const PageOptions& options) {
    TIFF* tif = reader.handle;
    if (!tif || !reader.SelectPage(page)) return PreparedPage::Failed("the TIFF page cannot be read");
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // A missing, zero or oversized value means one strip for the whole page. With the height limit
    // in Applies, the clamp also keeps height + rowsPerStrip - 1 in CheckDataCanFill within 32
    // bits.
    if (!TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0 || rowsPerStrip > height) {
        rowsPerStrip = height;
    }
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    // The copy loop below moves exactly rowBytes a row, so libtiff's row size must agree: a page
    // 1000 pixels wide needs 4000 bytes.
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) != rowBytes) {
        return PreparedPage::Failed("the CMYK page's rows are not of four samples a pixel");
    }
    // Done before the raster is allocated, so that a small file declaring a huge page costs no
    // memory.
    const std::string tooShort = TiffBlockReader::CheckDataCanFill(tif, height, rowsPerStrip, rowBytes);
    if (!tooShort.empty()) return PreparedPage::Failed(tooShort);

    // The file's own profile, when it is one of CMYK colours.
    std::vector<std::uint8_t> profile;
    std::uint32_t profileSize = 0;
    void* profileData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profileData) && profileData && profileSize > 0) {
        const auto* p = static_cast<const std::uint8_t*>(profileData);
        // Copied because libtiff owns the tag's memory and the write step runs later, when the
        // reader may have moved to another page.
        profile.assign(p, p + profileSize);
        if (IccProfiles::Check(profile) != "CMYK") {
            options.trace->Write("the TIFF's ICC profile is not a CMYK profile: the default CMYK profile is used\n");
            // An empty profile is the sign, here and in the write step, that the document's
            // default profile is to be used.
            profile.clear();
        }
    }

    std::vector<std::uint8_t> samples(static_cast<std::size_t>(rowBytes) * height);
    TiffBlockReader blocks;
    std::string error;
    if (!blocks.Begin(tif, width, height, rowsPerStrip, 1, rowBytes, error)) return PreparedPage::Failed(error);
    std::uint32_t first = 0, count = 0, done = 0;
    // Next returns false both at the end and on a failure; only `error` tells the two apart, hence
    // the test after the loop.
    while (blocks.Next(first, count, error)) {
        for (std::uint32_t r = 0; r < count && first + r < height; ++r) {
            std::memcpy(samples.data() + (first + r) * rowBytes, blocks.Row(0, r), static_cast<std::size_t>(rowBytes));
        }
        done += count;
    }
    if (!error.empty()) return PreparedPage::Failed(error);
    // Rows never filled would still be zeros, which is no ink, and would pass for white paper.
    if (done < height) return PreparedPage::Failed("the CMYK page's data end before its last row");
    CodedBytes coded = DeflateBytes(*options.trace, samples.data(), samples.size());

    std::int32_t xDpi = 0, yDpi = 0;
    reader.PageResolution(xDpi, yDpi);
    const ImageExtent extent{width, height, static_cast<double>(xDpi), static_cast<double>(yDpi)};
    // The step owns the coded bytes and the profile and uses nothing of the reader.
    return PreparedPage::Ready([coded = std::move(coded), profile = std::move(profile), extent](PdfPage& pdfPage) {
        PdfDocument& document = pdfPage.document;
        PdfOutputStream& out = document.Stream();
        // The image dictionary names the profile and the length before either is written, so their
        // numbers are reserved first. The same two numbers must be used for the objects written
        // below.
        const std::int32_t space = profile.empty() ? document.DefaultCmykProfile() : document.NextObjectNumber();
        const std::uint32_t image = pdfPage.BeginImageObject();
        pdfPage.imageObjectNumber = image;
        const std::int32_t length = document.NextObjectNumber();
        out.Write(Format("%ld 0 obj\n<</Type /XObject /Subtype /Image /Width %lu /Height %lu /BitsPerComponent 8\n"
                         "/ColorSpace [/ICCBased %ld 0 R] /Filter /FlateDecode /Length %ld 0 R>>\nstream\n",
                         static_cast<long>(image), static_cast<unsigned long>(extent.widthPixels),
                         static_cast<unsigned long>(extent.heightPixels), static_cast<long>(space),
                         static_cast<long>(length)));
        out.Write(coded.data(), coded.size());
        out.Write("\nendstream\nendobj\n");
        // The length counts the coded bytes only, not the line break written before endstream.
        WriteLengthObject(document, length, coded.size());
        if (!profile.empty()) document.WriteIccProfile(space, profile, 4);
        return pdfPage.WritePage(extent);
    });
}

}  // namespace quorvel
