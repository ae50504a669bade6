/*
 * Turns one placed image into the PDF objects of its page. A source first takes numbers for its
 * image objects, then one of the WritePage overloads settles size and orientation and hands over
 * to a common routine. That routine places the image, applies the archival size limits when
 * needed, and writes the content stream, page object and resources in that order. The object
 * numbers kept in the members link these pieces, so each must be set before the text that refers
 * to it is written.
 */
#include "pdf/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

// Archival documents keep every page between 3 and 14400 units a side, the sizes PDF/A allows: a
// larger page is scaled down as a whole (image, clip and all) until its longer side is 14400
// units (200 inches), and a side shorter than 3 units gets a white margin around the image.
void KeepArchivalPageSize(OrientedPage& page) {
    // Shrinking comes before padding because it can push the short side under the minimum: 28800 x
    // 4 becomes 14400 x 2, then the height is padded to 3 with dy = 0.5.
    constexpr double kLargest = 14400.0;
    constexpr double kSmallest = 3.0;
    const double longer = std::max(page.mediaWidth, page.mediaHeight);
    if (longer > kLargest) {
        const double s = kLargest / longer;
        // The min keeps rounding in the product from landing just above the limit.
        page.mediaWidth = std::min(kLargest, page.mediaWidth * s);
        page.mediaHeight = std::min(kLargest, page.mediaHeight * s);
        ImageMatrix& m = page.matrix;
        m.a *= s;
        m.b *= s;
        m.c *= s;
        m.d *= s;
        m.e *= s;
        m.f *= s;
        page.clipX *= s;
        page.clipY *= s;
        page.clipWidth *= s;
        page.clipHeight *= s;
    }
    if (page.mediaWidth < kSmallest) {
        const double dx = (kSmallest - page.mediaWidth) / 2;
        page.mediaWidth = kSmallest;
        // Only the translation moves, by half the added width, so the image keeps its size and
        // sits centred.
        page.matrix.e += dx;
        page.clipX += dx;
    }
    if (page.mediaHeight < kSmallest) {
        const double dy = (kSmallest - page.mediaHeight) / 2;
        page.mediaHeight = kSmallest;
        page.matrix.f += dy;
        page.clipY += dy;
    }
}

}  // namespace

bool PdfPage::Fail(std::string reason) { return document.Fail(std::move(reason)); }

// Must run before WritePage, since WriteResources lists only the numbers gathered by then.
std::uint32_t PdfPage::BeginImageObject() {
    const std::int32_t number = document.NextObjectNumber();
    imageObjects.push_back(static_cast<std::uint32_t>(number));
    document.RecordOffset(number);
    return static_cast<std::uint32_t>(number);
}

bool PdfPage::WritePage(const ImageExtent& image) {
    ImageExtent stored = image;
    // Orientation 1 leaves the stored pixels unturned, both for the size computed below and for
    // the drawing.
    stored.orientation = document.ignoreOrientation ? 1 : ImageOrientation::Usable(image.orientation);
    float width = 0;
    float height = 0;
    document.pageLayout.ImageSizeInPoints(ImageOrientation::Upright(stored), width, height);
    return WriteOrientedPage(width, height, stored.orientation);
}

bool PdfPage::WritePage(float width, float height) { return WriteOrientedPage(width, height, 1); }

bool PdfPage::WriteOrientedPage(float width, float height, int orientation) {
    PagePlacement placement;
    std::string reason;
    // Placement is tried before any number is taken here, so a refusal leaves no gap in the
    // numbering from this call.
    if (!document.pageLayout.Place(width, height, placement, reason)) return Fail(reason);
    OrientedPage page = ImageOrientation::Orient(placement, orientation);
    if (document.PdfA()) KeepArchivalPageSize(page);
    PdfOutputStream& out = document.Stream();
    WriteContentStream(page);
    objectNumber = static_cast<std::uint32_t>(document.NextObjectNumber());
    // Reserved now because the page object refers to the resources before they are written;
    // WriteResources records the offset.
    resourcesObject = static_cast<std::uint32_t>(document.NextObjectNumber());
    document.RecordOffset(static_cast<std::int32_t>(objectNumber));
    const std::int32_t parent = document.PageParent();
    out.Write(Format("%ld 0 obj\n<</Type/Page\n/Parent %ld 0 R\n/Resources %ld 0 R\n", static_cast<long>(objectNumber),
                     static_cast<long>(parent), static_cast<long>(resourcesObject)));
    out.Write(Format("/MediaBox[0.0000 0.0000 %8.4f %8.4f]\n", page.mediaWidth, page.mediaHeight));
    if (page.rotate != 0) out.Write(Format("/Rotate %d\n", page.rotate));
    out.Write(Format("/Contents[%ld 0 R ]\n>>\nendobj\n", static_cast<long>(contentsObject)));
    WriteResources();
    return true;
}

void PdfPage::WriteContentStream(const OrientedPage& p) {
    PdfOutputStream& out = document.Stream();
    contentsObject = static_cast<std::uint32_t>(document.NextObjectNumber());
    // The length goes in an object of its own, numbered now and written after the stream.
    const std::int32_t length = document.NextObjectNumber();
    document.RecordOffset(static_cast<std::int32_t>(contentsObject));
    out.Write(Format("%ld 0 obj\n<</Length %ld 0 R\n>>\nstream\n", static_cast<long>(contentsObject),
                     static_cast<long>(length)));
    std::string data = " q\nq\n";
    // The clip is set before cm because its rectangle is in page units; after cm the image matrix
    // would transform it too.
    if (p.clip) data += Format("%0.4f %0.4f %0.4f %0.4f re W n\n", p.clipX, p.clipY, p.clipWidth, p.clipHeight);
    const ImageMatrix& m = p.matrix;
    data += Format("%0.4f %0.4f %0.4f %0.4f %0.4f %0.4f cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
    // WriteResources builds the same name from ImageCount, so the count must not change between
    // the two calls.
    data += Format("/Im%ld Do\n", static_cast<long>(document.ImageCount()));
    data += "Q\nQ\n";
    out.Write(data);
    out.Write("\nendstream\nendobj\n");
    document.RecordOffset(length);
    // Counts only the operators, not the newline before endstream: /Im1 drawn at 100 x 50 from the
    // origin without a clip gives 65.
    out.Write(Format("%ld 0 obj\n%ld\nendobj\n", static_cast<long>(length), static_cast<long>(data.size())));
}

void PdfPage::WriteResources() {
    PdfOutputStream& out = document.Stream();
    document.RecordOffset(static_cast<std::int32_t>(resourcesObject));
    out.Write(Format("%ld 0 obj\n<</ProcSet\r[/ImageC\r/ImageI\r/Text\r]\n", static_cast<long>(resourcesObject)));
    out.Write("/XObject\n<<");
    for (std::uint32_t x : imageObjects) {
        out.Write(Format("/Im%ld %ld 0 R\n", static_cast<long>(document.ImageCount()), static_cast<long>(x)));
    }
    out.Write(">>\n>>\nendobj\n");
}

}  // namespace quorvel
