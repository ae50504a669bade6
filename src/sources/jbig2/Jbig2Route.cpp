/*
 * Turns bilevel rows into JBIG2 image XObjects, either as one generic region or by symbols. The
 * coding and analysing functions see only rows, while the writing functions take a page and append
 * to its document's stream. For symbols, the result of AnalyseJbig2Image goes to
 * WriteJbig2SymbolImage, which may decline by returning false; the caller must then provide the
 * image another way.
 */
#include "sources/jbig2/Jbig2Route.h"

#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "sources/jbig2/Jbig2Encoder.h"
#include "sources/jbig2/Jbig2SymbolCoder.h"

namespace quorvel {

std::vector<std::uint8_t> CodeJbig2Image(const Jbig2Rows& rows, bool invert, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                         std::uint32_t yPixelsPerMetre) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    // One row is enough, because a row need only last until the next call; without inversion the
    // source's row is passed through uncopied.
    std::vector<std::uint8_t> scratch(invert ? rowBytes : 0);
    const auto black = [&](std::uint32_t y) -> const std::uint8_t* {
        const std::uint8_t* row = rows(y);
        if (!invert) return row;
        // Padding bits are flipped too, which does no harm as the encoder clears those past the
        // width.
        for (std::size_t i = 0; i < rowBytes; ++i) scratch[i] = static_cast<std::uint8_t>(~row[i]);
        return scratch.data();
    };
    return EncodeJbig2Generic(black, width, height, xPixelsPerMetre, yPixelsPerMetre);
}

void WriteJbig2Image(PdfPage& page, const Jbig2Rows& rows, bool invert, std::uint32_t width, std::uint32_t height,
                     std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre) {
    WriteJbig2Image(page, CodeJbig2Image(rows, invert, width, height, xPixelsPerMetre, yPixelsPerMetre), width, height);
}

void WriteJbig2Image(PdfPage& page, const std::vector<std::uint8_t>& code, std::uint32_t width,
                     std::uint32_t height) {
    PdfOutputStream& out = page.document.Stream();
    const std::uint32_t number = page.BeginImageObject();
    page.imageObjectNumber = number;
    out.Write(Format("%ld 0 obj\r<</Type /XObject\n/Subtype /Image\n/Width %i\n/Height %i\n"
                     "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n",
                     static_cast<long>(number), static_cast<int>(width), static_cast<int>(height)));
    // The length can be given directly because the code is already complete in memory. It leaves
    // out the newline before endstream.
    out.Write(Format("/Length %lu\n/Filter [/JBIG2Decode]\n>>\nstream\n", static_cast<unsigned long>(code.size())));
    out.Write(code.data(), code.size());
    out.Write("\nendstream\nendobj\n");
}

std::shared_ptr<const Jbig2PageSymbols> AnalyseJbig2Image(const Jbig2Rows& rows, bool invert, std::uint32_t width,
                                                          std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                                          std::uint32_t yPixelsPerMetre) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> scratch(invert ? rowBytes : 0);
    // Refers to locals of this function, which suffices because AnalyseJbig2Page asks for rows
    // only while it runs and copies each one.
    const auto black = [&](std::uint32_t y) -> const std::uint8_t* {
        const std::uint8_t* row = rows(y);
        if (!invert) return row;
        for (std::size_t i = 0; i < rowBytes; ++i) scratch[i] = static_cast<std::uint8_t>(~row[i]);
        return scratch.data();
    };
    return std::make_shared<const Jbig2PageSymbols>(
        AnalyseJbig2Page(black, width, height, xPixelsPerMetre, yPixelsPerMetre));
}

bool WriteJbig2SymbolImage(PdfPage& page, const Jbig2PageSymbols& symbols, std::size_t ordinaryBytes) {
    // The reference to the globals costs the image dictionary a few bytes more.
    constexpr std::size_t kGlobalsReference = 48;
    PdfDocument& document = page.document;
    // Archival documents keep each image's stream whole: every page has its own dictionary.
    Jbig2SymbolDictionary withinPage(true);
    // The page's own dictionary ends with this call, while the document's carries over from page
    // to page, so there the order of calls matters.
    Jbig2SymbolDictionary& dictionary = document.PdfA() ? withinPage : document.SymbolDictionary();
    // The allowance is taken off the size to beat: 1000 bytes become 952. At 48 or fewer the limit
    // is 0, as the unsigned subtraction would otherwise wrap to a huge one.
    const Jbig2SymbolDictionary::Page coded =
        dictionary.AddPage(symbols, ordinaryBytes > kGlobalsReference ? ordinaryBytes - kGlobalsReference : 0);
    // An empty stream means the page was not taken; leaving here, before an object is begun, keeps
    // the output untouched.
    if (coded.stream.empty()) return false;
    // A stream that needs no globals gets the plain image dictionary, without /DecodeParms.
    if (!coded.usesGlobals) {
        WriteJbig2Image(page, coded.stream, symbols.width, symbols.height);
        return true;
    }
    const std::int32_t globals = document.Jbig2GlobalsObject();
    PdfOutputStream& out = document.Stream();
    const std::uint32_t number = page.BeginImageObject();
    page.imageObjectNumber = number;
    out.Write(Format("%ld 0 obj\r<</Type /XObject\n/Subtype /Image\n/Width %i\n/Height %i\n"
                     "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n",
                     static_cast<long>(number), static_cast<int>(symbols.width), static_cast<int>(symbols.height)));
    // /DecodeParms has one entry for the one filter. It names the globals object, whose segments a
    // reader decodes ahead of this stream.
    out.Write(Format("/Length %lu\n/Filter [/JBIG2Decode]\n/DecodeParms [<</JBIG2Globals %ld 0 R>>]\n>>\nstream\n",
                     static_cast<unsigned long>(coded.stream.size()), static_cast<long>(globals)));
    out.Write(coded.stream.data(), coded.stream.size());
    out.Write("\nendstream\nendobj\n");
    return true;
}

}  // namespace quorvel
