// The TIFF source: every page of a TIFF file, written in turn by the document. Group 4 and JPEG
// pages whose coded data a PDF filter reads as they are go in unchanged (TiffPassThrough), copied
// from the file as they are written; the others are decoded by CtImageTIF and coded, on a worker
// when the run has them (PrepareTiffPage, see PagePreparer). Bilevel pages become CCITT Group 4 image masks (or JBIG2 images of the
// same bits when the run asks for them), 4- and 8-bit pages Flate indexed images, 24-bit pages
// quality-80 JPEGs; a page with alpha gets a Flate soft mask beside its image. The page size
// follows the resolution. A page that cannot be decoded is skipped with its reason; the file's
// other pages still convert.
#include <algorithm>
#include <memory>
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
#include "sources/raster/RgbImageWriters.h"
#include "sources/raster/TiffArchivalCmyk.h"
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

// A palette page of more than 8 bits, decoded to 24-bit colour: a graphic, kept lossless. Flate
// indexed when it uses at most 256 colours (whatever its colour map holds), else Flate RGB.
PreparedPage WidePalettePage(const CtImageTIF& image, const PageOptions& options, const ImageExtent& extent,
                             bool hasAlpha, CodedBytes alpha) {
    Trace& trace = *options.trace;
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    // The colours in use, as blue, green, red keys, sorted; more than 256 ends the count.
    std::vector<std::uint32_t> colours;
    colours.reserve(257);
    bool many = false;
    for (std::uint32_t y = 0; y < height && !many; ++y) {
        const std::uint8_t* row = image.TopRow(y);
        std::uint32_t last = 0xFFFFFFFFu;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 3 * std::size_t{x};
            const std::uint32_t key = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            if (key == last) continue;
            last = key;
            const auto at = std::lower_bound(colours.begin(), colours.end(), key);
            if (at != colours.end() && *at == key) continue;
            if (colours.size() == 256) {
                many = true;
                break;
            }
            colours.insert(at, key);
        }
    }
    if (many) {
        std::vector<std::uint8_t> rgb(std::size_t{width} * 3);
        CodedBytes samples;
        const bool ok = DeflateRows(trace, rgb.size(), height,
                                    [&image, &rgb, width](std::uint32_t y) {
                                        const std::uint8_t* bgr = image.TopRow(y);
                                        for (std::size_t i = 0; i < std::size_t{width} * 3; i += 3) {
                                            rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
                                        }
                                        return rgb.data();
                                    },
                                    samples);
        if (!ok) return PreparedPage::Failed("a row of the image could not be read");
        return PreparedPage::Ready([samples = std::move(samples), alpha = std::move(alpha), extent, hasAlpha](PdfPage& page) {
            WriteFlateRgbImage(page, extent.widthPixels, extent.heightPixels, samples, hasAlpha ? &alpha : nullptr);
            return page.WritePage(extent);
        });
    }
    std::vector<std::uint8_t> palette(colours.size() * 4, 0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(colours[i]);
        palette[4 * i + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
        palette[4 * i + 2] = static_cast<std::uint8_t>(colours[i] >> 16);
    }
    std::vector<std::uint8_t> indices(width);
    CodedBytes samples;
    const bool ok = DeflateRows(trace, width, height,
                                [&image, &indices, &colours, width](std::uint32_t y) {
                                    const std::uint8_t* row = image.TopRow(y);
                                    for (std::uint32_t x = 0; x < width; ++x) {
                                        const std::uint8_t* p = row + 3 * std::size_t{x};
                                        const std::uint32_t key = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                                                  std::uint32_t{p[2]} << 16;
                                        indices[x] = static_cast<std::uint8_t>(
                                            std::lower_bound(colours.begin(), colours.end(), key) - colours.begin());
                                    }
                                    return indices.data();
                                },
                                samples);
    if (!ok) return PreparedPage::Failed("a row of the image could not be read");
    return PreparedPage::Ready([samples = std::move(samples), alpha = std::move(alpha), palette = std::move(palette),
                                extent, hasAlpha](PdfPage& page) {
        return WriteIndexedImage(page, palette.data(), palette.size() / 4, extent.widthPixels, extent.heightPixels, 8,
                                 samples, hasAlpha ? &alpha : nullptr) &&
               page.WritePage(extent);
    });
}

// A page that is not copied: decoded, then coded by its depth.
PreparedPage DecodeTiffPage(CtImageTIF& image, int pageIndex, const PageOptions& options) {
    // Archival documents keep plain CMYK pages in CMYK, with the file's colour profile.
    if (options.pdfa && TiffArchivalCmyk::Applies(image, pageIndex)) return TiffArchivalCmyk::Prepare(image, pageIndex, options);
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
            const std::uint32_t xPixelsPerMetre = PixelsPerMetre(image.xDpiFromFile ? image.xDpi : 0);
            const std::uint32_t yPixelsPerMetre = PixelsPerMetre(image.yDpiFromFile ? image.yDpi : 0);
            // Compact documents code the page by symbol too, and keep whichever code is smaller.
            std::shared_ptr<const Jbig2PageSymbols> symbols;
            if (RecodesLosslessly(options.compact)) {
                symbols = AnalyseJbig2Image(topDown, darkIsBitZero, width, height, xPixelsPerMetre, yPixelsPerMetre);
            }
            if (options.ccittForBilevel) {
                // The Group 4 image mask paints black where the decoded sample is 0: raster bits 1
                // (coded as black runs) without /BlackIs1, raster bits 0 with it.
                CodedBytes code;
                std::string error;
                if (!CodeGroup4(trace, width, height, topDown, false, code, error)) {
                    return PreparedPage::Failed("the bilevel page could not be coded: " + error);
                }
                return PreparedPage::Ready([code = std::move(code), extent, darkIsBitZero, symbols](PdfPage& page) {
                    if (!symbols || !WriteJbig2SymbolImage(page, *symbols, code.size())) {
                        const std::int32_t length =
                            BeginGroup4Mask(page, extent.widthPixels, extent.heightPixels, darkIsBitZero);
                        page.document.Stream().Write(code.data(), code.size());
                        EndGroup4Mask(page.document, length, code.size());
                    }
                    return page.WritePage(extent);
                });
            }
            // The page information carries the file's resolution, 0 (unknown) when it gives none.
            std::vector<std::uint8_t> code =
                symbols ? symbols->generic
                        : CodeJbig2Image(topDown, darkIsBitZero, width, height, xPixelsPerMetre, yPixelsPerMetre);
            return PreparedPage::Ready([code = std::move(code), extent, symbols](PdfPage& page) {
                if (!symbols || !WriteJbig2SymbolImage(page, *symbols, code.size())) {
                    WriteJbig2Image(page, code, extent.widthPixels, extent.heightPixels);
                }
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
            if (image.widePalette) return WidePalettePage(image, options, extent, hasAlpha, std::move(alpha));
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
        // Copied pages are copied from the file as they are written (a worker may have checked
        // a Group 4 strip ahead); the others may have been prepared by the workers.
        const CheckAhead ahead =
            TiffPassThrough::HasGroup4Check(reader, i, CopiesGroup4(Options())) ? CheckedAhead(path, i) : CheckAhead{};
        const TiffPassThrough copy(reader, i, CopiesGroup4(Options()), ahead);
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
