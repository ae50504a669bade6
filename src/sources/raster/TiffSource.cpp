// The TIFF source: every page of a TIFF file, written in turn by the document. Group 4 and JPEG
// pages whose coded data a PDF filter reads as they are go in unchanged (TiffPassThrough), copied
// from the file as they are written; the others are decoded by CtImageTIF and coded, on a worker
// when the run has them (PrepareTiffPage, see PagePreparer). Bilevel pages become CCITT Group 4 image masks (or JBIG2 images of the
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
#include "sources/raster/TiffSource.h"

namespace quorvel {

namespace {

// Whether the bilevel raster's dark colour is bit 0: the palette's entry 0 is the darker one
// (MinIsBlack pages, and palette pages whose first colour is the dark one). Both bilevel routes
// paint black what this calls dark.
bool DarkIsBitZero(const CtImageTIF& image) {
    return image.palette && image.paletteBytes >= 8 ? DarkEntryFirst(image.palette.get()) : image.blackIsOne;
}

// A page that is not copied: decoded, then coded by its depth.
PreparedPage DecodeTiffPage(CtImageTIF& image, int pageIndex, const PageOptions& options) {
    if (!image.DecodePage(pageIndex)) return PreparedPage::Failed(image.LastError());

    Trace& trace = *options.trace;
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const ImageExtent extent{width, height, image.xDpiFromFile ? static_cast<double>(image.xDpi) : 0,
                             image.yDpiFromFile ? static_cast<double>(image.yDpi) : 0};
    const RowSource topDown = [&image](std::uint32_t r) { return image.TopRow(r); };
    const bool hasAlpha = image.alphaMask.pixels != nullptr;
    CodedBytes alpha;
    if (hasAlpha && !DeflateRows(trace, width, height, [&image](std::uint32_t r) { return image.alphaMask.TopRow(r); },
                                 alpha)) {
        return PreparedPage::Failed("a row of the image's alpha could not be read");
    }
    switch (image.BitsPerPixel()) {
        case 1: {
            const bool darkIsBitZero = DarkIsBitZero(image);
            if (options.ccittForBilevel) {
                // The Group 4 image mask paints black where the decoded sample is 0: raster bits 1
                // (coded as black runs) without /BlackIs1, raster bits 0 with it.
                CodedBytes code;
                std::string error;
                if (!CodeGroup4(trace, width, height, topDown, false, code, error)) {
                    return PreparedPage::Failed("the bilevel page could not be coded: " + error);
                }
                return PreparedPage::Ready([code = std::move(code), extent, darkIsBitZero](PdfPage& page) {
                    const std::int32_t length =
                        BeginGroup4Mask(page, extent.widthPixels, extent.heightPixels, darkIsBitZero);
                    page.document.Stream().Write(code.data(), code.size());
                    EndGroup4Mask(page.document, length, code.size());
                    return page.WritePage(extent);
                });
            }
            // The page information carries the file's resolution, 0 (unknown) when it gives none.
            std::vector<std::uint8_t> code =
                CodeJbig2Image(topDown, darkIsBitZero, width, height,
                               PixelsPerMetre(image.xDpiFromFile ? image.xDpi : 0),
                               PixelsPerMetre(image.yDpiFromFile ? image.yDpi : 0));
            return PreparedPage::Ready([code = std::move(code), extent](PdfPage& page) {
                WriteJbig2Image(page, code, extent.widthPixels, extent.heightPixels);
                return page.WritePage(extent);
            });
        }
        case 4:
        case 8: {
            const int bits = image.BitsPerPixel();
            CodedBytes samples;
            if (!DeflateRows(trace, (static_cast<std::size_t>(width) * bits + 7) / 8, height, topDown, samples)) {
                return PreparedPage::Failed("a row of the image could not be read");
            }
            std::vector<std::uint8_t> palette;
            if (image.palette) palette.assign(image.palette.get(), image.palette.get() + image.paletteBytes);
            return PreparedPage::Ready([samples = std::move(samples), alpha = std::move(alpha), palette = std::move(palette),
                                        extent, bits, hasAlpha](PdfPage& page) {
                return WriteIndexedImage(page, palette.empty() ? nullptr : palette.data(), palette.size() / 4,
                                         extent.widthPixels, extent.heightPixels, bits, samples,
                                         hasAlpha ? &alpha : nullptr) &&
                       page.WritePage(extent);
            });
        }
        case 24: {
            CodedBytes jpeg;
            std::string error;
            if (!EncodeJpegQuality80(width, height, topDown, jpeg, error)) return PreparedPage::Failed(error);
            return PreparedPage::Ready([jpeg = std::move(jpeg), alpha = std::move(alpha), extent, hasAlpha](PdfPage& page) {
                WriteDctImage(page, extent.widthPixels, extent.heightPixels, jpeg, hasAlpha ? &alpha : nullptr);
                return page.WritePage(extent);
            });
        }
        default:
            return PreparedPage::Failed("the decoded page has no usable depth");
    }
}

}  // namespace

PreparedPage PrepareTiffPage(CtImageTIF& image, int pageIndex, const PageOptions& options) {
    // Workers are given only pages that are decoded: the document examines every page itself and
    // copies those whose coded data go into the PDF as they are (AddTiffFile).
    return DecodeTiffPage(image, pageIndex, options);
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
        // Copied pages are copied from the file as they are written; the others may have been
        // prepared by the workers.
        const TiffPassThrough copy(reader, i, CcittForBilevel());
        PreparedPage prepared;
        if (copy.Applies()) {
            prepared = copy.CopiedWhenWritten();  // written below, while `copy` lives
        } else if (!TakePrepared(path, i, prepared)) {
            prepared = DecodeTiffPage(reader, i, Options());
        }
        if (AddPrepared(path, prepared)) {
            anyPage = true;
        } else {
            skipped.emplace_back(i, FailureReason());
        }
    }
    ReportSkippedPages(path, anyPage, skipped);
    return true;
}

}  // namespace quorvel
