// The TIFF source: every page of a TIFF file, written by PdfPage::AddTiffPage. Group 4 and JPEG
// pages whose coded data a PDF filter reads as they are go in unchanged (TiffPassThrough); the
// others are decoded by CtImageTIF. Bilevel pages become CCITT Group 4 image masks (or JBIG2 images of the
// same bits when the run asks for them), 4- and 8-bit pages Flate indexed images, 24-bit pages
// quality-80 JPEGs; a page with alpha gets a Flate soft mask beside its image. The page size
// follows the resolution. A page that cannot be decoded is skipped with its reason; the file's
// other pages still convert.
#include <utility>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "sources/jbig2/Jbig2Encoder.h"
#include "sources/jbig2/Jbig2Route.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/RasterEncoders.h"
#include "sources/raster/TiffPassThrough.h"

namespace quorvel {

namespace {

// Whether the bilevel raster's dark colour is bit 0: the palette's entry 0 is the darker one
// (MinIsBlack pages, and palette pages whose first colour is the dark one). Both bilevel routes
// paint black what this calls dark.
bool DarkIsBitZero(const CtImageTIF& image) {
    return image.palette && image.paletteBytes >= 8 ? DarkEntryFirst(image.palette.get()) : image.blackIsOne;
}

// The Group 4 image mask. It paints black where the decoded sample is 0: raster bits 1 (coded as
// black runs) without /BlackIs1, raster bits 0 with it. /BlackIs1 is therefore written when the
// dark colour is bit 0.
bool WriteGroup4Mask(PdfPage& page, const CtImageTIF& image) {
    PdfDocument& document = page.document;
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const std::int32_t length = BeginGroup4Mask(page, width, height, DarkIsBitZero(image));
    std::uint64_t count = 0;
    std::string error;
    const bool ok = WriteGroup4Code(
        document.Stream(), document.GetTrace(), width, height, [&image](std::uint32_t r) { return image.TopRow(r); },
        false, count, error);
    if (!ok) return page.Fail("the bilevel page could not be coded: " + error);
    EndGroup4Mask(document, length, count);
    return true;
}

}  // namespace

bool PdfPage::AddTiffPage(CtImageTIF& image, int /*pageIndex*/, const TiffPassThrough& copy) {
    if (copy.Applies()) {
        if (!copy.WriteImage(*this)) return false;
        if (!WritePage(ImageExtent{copy.Width(), copy.Height(), static_cast<double>(copy.XDpi()),
                                   static_cast<double>(copy.YDpi())})) {
            return false;
        }
        document.Stream().Flush();
        return true;
    }
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const RowSource topDown = [&image](std::uint32_t r) { return image.TopRow(r); };
    const RowSource alpha = image.alphaMask.pixels ? RowSource([&image](std::uint32_t r) {
        return image.alphaMask.TopRow(r);
    }) : RowSource();
    bool written = false;
    switch (image.BitsPerPixel()) {
        case 1:
            if (document.CcittForBilevel()) {
                written = WriteGroup4Mask(*this, image);
            } else {
                // The page information carries the file's resolution, 0 (unknown) when it gives none.
                WriteJbig2Image(*this, topDown, DarkIsBitZero(image), width, height,
                                PixelsPerMetre(image.xDpiFromFile ? image.xDpi : 0),
                                PixelsPerMetre(image.yDpiFromFile ? image.yDpi : 0));
                written = true;
            }
            break;
        case 4:
        case 8:
            written = WriteIndexedImage(*this, image.palette.get(), image.paletteBytes / 4, width, height,
                                        image.BitsPerPixel(), topDown, alpha);
            break;
        case 24:
            written = WriteDctImage(*this, width, height, topDown, alpha);
            break;
        default:
            return Fail("the decoded page has no usable depth");
    }
    if (!written) return false;
    if (!WritePage(ImageExtent{width, height, image.xDpiFromFile ? static_cast<double>(image.xDpi) : 0,
                               image.yDpiFromFile ? static_cast<double>(image.yDpi) : 0})) {
        return false;
    }
    document.Stream().Flush();
    return true;
}

bool PdfDocument::AddTiffFile(const std::string& path) {
    CtImageTIF reader(trace_);
    if (!reader.Open(path)) return Fail(reader.LastError());

    // Pages that give nothing are announced one by one when other pages of the file made it;
    // when none did, the first reason is the file's. A page that cannot be decoded costs only
    // itself: the file stays open for the pages after it.
    std::vector<std::pair<int, std::string>> skipped;
    bool anyPage = false;
    const auto pages = static_cast<int>(reader.pageCount);
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && StopRequested()) break;  // the pages written so far stay
        AnnouncePage(i, pages);
        // A page whose coded data go into the PDF as they are is not decoded at all.
        const TiffPassThrough copy(reader, i, CcittForBilevel());
        if (!copy.Applies() && !reader.DecodePage(i)) {
            skipped.emplace_back(i, reader.LastError());
            continue;
        }
        if (TryAddPage(path, [&](PdfPage& page) { return page.AddTiffPage(reader, i, copy); })) {
            anyPage = true;
        } else {
            skipped.emplace_back(i, FailureReason());
        }
    }
    ReportSkippedPages(path, anyPage, skipped);
    return true;
}

}  // namespace quorvel
