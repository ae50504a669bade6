#pragma once
// Builder of one page: one image XObject drawn on the page. A source writes the image (numbered
// through BeginImageObject), then calls WritePage with the image's pixels and resolution; the
// document's PageLayout turns them into the page size and the image's place, and WritePage
// writes the content stream, its length, the page object and the resources.
//
// Each image source is a PdfPage operation named after its format; the sources' internals live
// in their own files (sources/, sources/raster/) as free functions.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/CopyVerdict.h"
#include "pdf/ImageOrientation.h"
#include "pdf/PageLayout.h"

namespace quorvel {

class PdfDocument;
class HeifFile;
class PnmReader;
class GifReader;
struct JpegHeader;

class PdfPage {
public:
    explicit PdfPage(PdfDocument& document) : document(document) {}

    std::uint32_t objectNumber = 0;
    std::uint32_t imageObjectNumber = 0;
    std::uint32_t contentsObject = 0;
    std::uint32_t resourcesObject = 0;
    std::vector<std::uint32_t> imageObjects;
    PdfDocument& document;
    // The PDF version (1.x) the page's objects need; the document's header states the highest.
    int pdfMinorVersion = 4;

    // Takes the image XObject's number, lists it in the page's resources and records its offset;
    // the XObject's header line is written right after.
    std::uint32_t BeginImageObject();
    // Writes content stream, length, page object and resources for an image of these pixels and
    // resolution, laid out by the document's PageLayout. Refuses (false, nothing written) an
    // image the layout cannot place. An image with an orientation is laid out as it is seen
    // upright, and the page turns and mirrors the stored data to show it so (unless the document
    // ignores orientations).
    bool WritePage(const ImageExtent& image);
    // The same for an image, as stored, whose own size in points is already known.
    bool WritePage(float width, float height);

    // Image sources. Each returns false, with a reason given through Fail, when the input gives
    // no page; the dispatcher then rolls back whatever the source wrote.
    // A JPEG file, copied as it is; `ahead`, when valid, is a worker's walk of its markers (else
    // they are walked here as the file is copied).
    bool AddJpeg(std::FILE* file, const JpegHeader& header, const CheckAhead& ahead = {});
    // One top-level image of a HEIF file (HEIC, AVIF).
    bool AddHeif(HeifFile& file, std::uint32_t imageId);
    // A JPEG 2000 file (JP2, JPX or a bare code stream), copied as it is.
    bool AddJpeg2000(const std::string& path);
    // The current image of a PBM, PGM or PPM file, its rows read here.
    bool AddPnmImage(PnmReader& reader);
    // The frame the GIF reader has just composed.
    bool AddGifFrame(const GifReader& reader);
    // A WebP picture or composed animation frame: width x height RGBA pixels (non-premultiplied).
    bool AddWebpPicture(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, bool lossless);

    // Baseline JPEG of 8-bit RGB rows (quality as given, fast integer DCT, optimised Huffman
    // tables, JFIF 1 x 1 dpi) into `out`. False when the JPEG library fails (out of memory).
    static bool EncodeJpeg(const std::uint8_t* rgb, std::size_t rowStride, std::uint32_t width,
                           std::uint32_t height, int quality, std::vector<std::uint8_t>& out);

    bool Fail(std::string reason);

private:
    // width x height: the upright picture's own size in points.
    bool WriteOrientedPage(float width, float height, int orientation);
    void WriteContentStream(const OrientedPage& page);
    void WriteResources();
};

}  // namespace quorvel
