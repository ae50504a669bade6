// The Netpbm source: every image of a PBM, PGM or PPM file becomes a page, one point per pixel
// (the formats carry no resolution; a default resolution of the run applies).
//
//   PBM  the bilevel route: a CCITT Group 4 image mask painting the black pixels (JBIG2 on request)
//   PGM  a Flate indexed image over a gray ramp, samples scaled to 8 bits
//   PPM  a quality-80 JPEG, samples scaled to 8 bits
//
// Rows go from the file to the encoder one at a time: nothing holds the whole image. An image
// the encoder refuses costs only itself; the images after it still convert. Data that end early
// or hold values that are not allowed end the file: where the next image starts is then unknown.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"
#include "sources/jbig2/Jbig2Route.h"
#include "sources/raster/PnmReader.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

// A compact document's bitmap: read whole, coded by symbol where that is smaller than the code
// the page gets otherwise.
bool WriteCompactBilevel(PdfPage& page, PnmReader& reader) {
    PdfDocument& document = page.document;
    const std::uint32_t width = reader.Width();
    const std::uint32_t height = reader.Height();
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> bits(rowBytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = reader.ReadRow();
        if (!row) return false;  // the reader's error refuses the page
        std::copy(row, row + rowBytes, bits.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
    }
    const RowSource rows = [&bits, rowBytes](std::uint32_t y) { return bits.data() + rowBytes * y; };
    const std::shared_ptr<const Jbig2PageSymbols> symbols = AnalyseJbig2Image(rows, false, width, height, 0, 0);
    if (!document.CcittForBilevel()) {
        const std::vector<std::uint8_t> code = CodeJbig2Image(rows, false, width, height, 0, 0);
        if (!WriteJbig2SymbolImage(page, *symbols, code.size())) WriteJbig2Image(page, code, width, height);
        return true;
    }
    CodedBytes code;
    std::string error;
    if (!CodeGroup4(document.GetTrace(), width, height, rows, false, code, error)) {
        return page.Fail("the bilevel image could not be coded: " + error);
    }
    if (!WriteJbig2SymbolImage(page, *symbols, code.size())) {
        const std::int32_t length = BeginGroup4Mask(page, width, height, false);
        document.Stream().Write(code.data(), code.size());
        EndGroup4Mask(document, length, code.size());
    }
    return true;
}

bool WriteBilevel(PdfPage& page, PnmReader& reader) {
    PdfDocument& document = page.document;
    if (RecodesLosslessly(document.Compact())) return WriteCompactBilevel(page, reader);
    const RowSource rows = [&reader](std::uint32_t) { return reader.ReadRow(); };
    if (!document.CcittForBilevel()) {
        // Set bits are the black pixels. The JBIG2 coder takes every row; a row the reader
        // cannot give is white, and the reader's error then refuses the page.
        const std::vector<std::uint8_t> white((reader.Width() + 7) / 8, 0);
        WriteJbig2Image(
            page, [&](std::uint32_t) { const std::uint8_t* row = reader.ReadRow(); return row ? row : white.data(); },
            false, reader.Width(), reader.Height(), 0, 0);
        return reader.Error().empty();
    }
    // The mask paints where the decoded sample is 0: the black runs, which are the set bits.
    const std::int32_t length = BeginGroup4Mask(page, reader.Width(), reader.Height(), false);
    std::uint64_t count = 0;
    std::string error;
    if (!WriteGroup4Code(document.Stream(), document.GetTrace(), reader.Width(), reader.Height(), rows, false,
                         count, error)) {
        return page.Fail("the bilevel image could not be coded: " + error);
    }
    EndGroup4Mask(document, length, count);
    return true;
}

bool WritePnmImage(PdfPage& page, PnmReader& reader) {
    const RowSource rows = [&reader](std::uint32_t) { return reader.ReadRow(); };
    switch (reader.Kind()) {
        case PnmKind::Bitmap: return WriteBilevel(page, reader);
        case PnmKind::Gray: {
            std::vector<std::uint8_t> ramp(256 * 4, 0);
            for (unsigned i = 0; i < 256; ++i) ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = static_cast<std::uint8_t>(i);
            return WriteIndexedImage(page, ramp.data(), 256, reader.Width(), reader.Height(), 8, rows);
        }
        case PnmKind::Colour: return WriteDctImage(page, reader.Width(), reader.Height(), rows);
    }
    return false;
}

}  // namespace

bool PdfPage::AddPnmImage(PnmReader& reader) {
    if (!WritePnmImage(*this, reader) || !reader.Error().empty()) {
        // The reader's reason, where it stopped the encoder, says more than the encoder's.
        return reader.Error().empty() ? false : Fail(reader.Error());
    }
    if (!WritePage(ImageExtent{reader.Width(), reader.Height()})) return false;
    document.Stream().Flush();
    return true;
}

bool PdfDocument::AddPnmFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    struct stat status {};
    const std::uint64_t size = ::fstat(fileno(file), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    PnmReader reader(file, size);

    std::vector<std::pair<int, std::string>> skipped;
    bool anyPage = false;
    for (int i = 0;; ++i) {
        if (i > 0 && StopRequested()) break;  // the pages written so far stay
        if (!reader.NextImage()) {
            if (!reader.Error().empty()) skipped.emplace_back(i, reader.Error());
            break;
        }
        // How many images follow is not known before they are read.
        AnnouncePage(i, i + 1);
        if (TryAddPage(path, [&](PdfPage& page) { return page.AddPnmImage(reader); })) {
            anyPage = true;
            continue;
        }
        skipped.emplace_back(i, FailureReason());
        // An image the encoder refused is passed over; damaged data end the file.
        if (!reader.Error().empty() || !reader.SkipRows()) break;
    }
    std::fclose(file);
    ReportSkippedPages(path, anyPage, skipped);
    return anyPage;
}

}  // namespace quorvel
