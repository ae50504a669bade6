// HEIF files (HEIC, AVIF): every top-level image a page, the primary image first. Each image is
// decoded as a viewer shows it (the file's rotation, mirroring and crop applied; with the
// document's ignoreOrientation, as coded, none of them applied); its colour
// becomes a quality-90 JPEG and its alpha, if any, a Flate gray soft mask, as for PNG images
// with alpha. HEIF files carry no resolution a page size could come from, so a page is one
// point per pixel (or the default resolution of the page layout).
#include <new>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "sources/JpegEncoder.h"
#include "sources/heif/HeifFile.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

bool WriteHeifImage(PdfPage& page, const HeifFile::Picture& picture) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();

    std::vector<std::uint8_t> jpeg;
    std::string error;
    const JpegRowSource colour = [&](std::uint32_t y) { return picture.pixels + picture.stride * y; };
    if (!EncodeJpegRows(picture.width, picture.height, 90, JpegSettings::Tuned,
                        picture.alpha ? JpegPixels::Rgbx : JpegPixels::Rgb, colour, jpeg, error)) {
        return page.Fail("the colour could not be encoded as JPEG (" + error + ")");
    }

    const std::uint32_t image = page.BeginImageObject();
    page.imageObjectNumber = image;
    const std::int32_t m = picture.alpha ? document.NextObjectNumber() : 0;
    out.Write(Format("%lu 0 obj\n<</Type /XObject /Subtype /Image /Name /Im%ld\n/Width %lu\n/Height %lu\n"
                     "/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Length %lu\n",
                     static_cast<unsigned long>(image), static_cast<long>(document.ImageCount()),
                     static_cast<unsigned long>(picture.width), static_cast<unsigned long>(picture.height),
                     static_cast<unsigned long>(jpeg.size())));
    if (picture.alpha) out.Write(Format("/SMask %ld 0 R\n", static_cast<long>(m)));
    out.Write("/Filter /DCTDecode\n>>\nstream\n");
    out.Write(jpeg.data(), jpeg.size());
    out.Write("\nendstream\nendobj\n");
    if (!picture.alpha) return true;

    std::vector<std::uint8_t> row(picture.width);
    return WriteAlphaMask(document, m, picture.width, picture.height, [&](std::uint32_t y) {
        const std::uint8_t* p = picture.pixels + picture.stride * y + 3;
        for (std::uint32_t x = 0; x < picture.width; ++x, p += 4) row[x] = *p;
        return row.data();
    });
}

}  // namespace

bool PdfPage::AddHeif(HeifFile& file, std::uint32_t imageId) {
    try {
        HeifFile::Picture picture;
        if (!file.Decode(imageId, picture, document.ignoreOrientation)) return Fail(file.Error());
        if (!WriteHeifImage(*this, picture)) return false;
        return WritePage(ImageExtent{picture.width, picture.height});
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to convert the image");
    }
}

bool PdfDocument::AddHeifFile(const std::string& path) {
    HeifFile file;
    if (!file.Open(path)) return Fail(file.Error());

    // As for multi-page TIFF files: an image that gives nothing costs only itself, and is
    // reported on its own when other images of the file made it.
    std::vector<std::pair<int, std::string>> skipped;
    bool anyPage = false;
    const auto count = static_cast<int>(file.Images().size());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && StopRequested()) break;
        AnnouncePage(i, count);
        if (TryAddPage(path, [&](PdfPage& page) { return page.AddHeif(file, file.Images()[i]); })) {
            anyPage = true;
        } else {
            skipped.emplace_back(i, FailureReason());
        }
    }
    ReportSkippedPages(path, anyPage, skipped);
    return true;
}

}  // namespace quorvel
