// PdfPage::AddJpeg2000: one JPEG 2000 file, one page, its data copied into a /JPXDecode image
// without coding anything again.
//
// A JP2/JPX file goes in whole: the filter takes the file format as well as a bare code stream,
// and the file's own header gives viewers its colour space (enumerated or ICC) and its palette.
// An opacity channel becomes a Flate soft mask of its own, decoded by the check: viewers do not
// agree on /SMaskInData (poppler garbles the colour with it, MuPDF applies the channel with or
// without it). An image too large to be checked in full keeps no mask (its opacity is then
// ignored, as the filter's default says). A bare code stream has no colour space of
// its own, so the image names the device space of its component count (1 gray, 3 RGB, 4 CMYK);
// other counts are refused. Either way the page needs PDF 1.5, which the document's header then
// states.
//
// Data that PDF readers draw wrong (see JpxReadersDrawRight: subsampled colour components, a
// code stream of 2 components, gray and opacity) are not copied: the check decodes the image and
// the page gets it losslessly, a Flate gray or RGB image with a soft mask for the opacity.
//
// A code stream box whose length claims more bytes than the file holds (other decoders read its
// image) is copied with the length it has. Four components of a bare code stream are CMYK, unless
// their first three are coded as red, green and blue: colour and opacity are then decoded (see
// JpxReadersDrawRight).
//
// The file is checked with openjpeg first (see JpxCheck), so a damaged file gives no page. The
// page size comes from the file's resolution boxes, else from the layout's default resolution
// or one point per pixel.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/Trace.h"
#include "sources/jpx/Jp2Boxes.h"
#include "sources/jpx/JpxArchival.h"
#include "sources/jpx/JpxCheck.h"
#include "sources/raster/RasterEncoders.h"
#include "sources/raster/RgbImageWriters.h"

namespace quorvel {

namespace {

const char* DeviceSpace(std::uint32_t components) {
    switch (components) {
        case 1: return "/DeviceGray";
        case 3: return "/DeviceRGB";
        case 4: return "/DeviceCMYK";
        default: return nullptr;
    }
}

}  // namespace

// An image the readers would draw wrong from its own data: the pixels the check decoded, coded
// losslessly (Flate), gray or RGB, with the opacity as a soft mask.
bool PdfPage::AddDecodedJpeg2000(const JpxCheck& check, double xDpi, double yDpi) {
    document.GetTrace().Write("JPEG 2000 image decoded and coded anew: " + check.notCopyableReason + "\n");
    const std::uint8_t* pixels = check.pixels.data();
    const std::size_t rowBytes = static_cast<std::size_t>(check.width) * check.channels;
    const RowSource rows = [pixels, rowBytes](std::uint32_t y) { return pixels + y * rowBytes; };
    RowSource alphaRows;
    if (!check.opacity.empty()) {
        const std::uint8_t* alpha = check.opacity.data();
        const std::size_t width = check.width;
        alphaRows = [alpha, width](std::uint32_t y) { return alpha + y * width; };
    }
    bool written = false;
    if (check.channels == 3) {
        written = WriteFlateRgbImage(*this, check.width, check.height, rows, alphaRows);
    } else {
        std::uint8_t grays[256 * 4];
        for (int i = 0; i < 256; ++i) {
            grays[4 * i] = grays[4 * i + 1] = grays[4 * i + 2] = static_cast<std::uint8_t>(i);
            grays[4 * i + 3] = 0;
        }
        written = WriteIndexedImage(*this, grays, 256, check.width, check.height, 8, rows, alphaRows);
    }
    return written && WritePage(ImageExtent{check.width, check.height, xDpi, yDpi});
}

bool PdfPage::AddJpeg2000(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    const auto size = static_cast<std::uint64_t>(status.st_size);

    Jp2Boxes boxes;
    if (!boxes.Read(file, size)) return Fail(boxes.Error());
    const bool codeStream = boxes.kind == Jp2Boxes::Kind::CodeStream;
    // openjpeg sets up a structure for every tile and component as it reads the header, and every
    // code block of a tile before it decodes any: sizes beyond these are refused up front.
    if (boxes.tileWidth * boxes.tileHeight * boxes.components > JpxCheck::kMaxTileSamples ||
        boxes.tiles * boxes.components > JpxCheck::kMaxTileComponents) {
        return Fail("the image is too large to check (" + std::to_string(boxes.width) + " x " +
                    std::to_string(boxes.height) + " pixels, " + std::to_string(boxes.components) + " components in " +
                    std::to_string(boxes.tiles) + " tiles)");
    }
    JpxCheck check;
    if (!check.Run(path, codeStream)) return Fail(check.Error());
    if (!check.copyable) return AddDecodedJpeg2000(check, boxes.xDpi, boxes.yDpi);
    const char* space = codeStream ? DeviceSpace(check.components) : nullptr;
    if (codeStream && space == nullptr) {
        return Fail("a JPEG 2000 code stream of " + std::to_string(check.components) +
                    " components has no colour space a PDF can name");
    }
    if (check.reduction > 0) {
        document.GetTrace().Write(Format("JPEG 2000 image checked at 1/%lu of its size\n",
                                         1ul << check.reduction));
    }

    // Archival documents copy only code streams that keep their rules for JPEG 2000 data.
    std::string archivalSpace;
    std::string wrapper;
    if (document.PdfA()) {
        const JpxArchivalCheck archival = CheckJpxForArchive(file, size, codeStream);
        if (!archival.problem.empty()) {
            document.GetTrace().Write("JPEG 2000 data not copied into the archival PDF (" + archival.problem +
                                      "): decoded and coded again without loss\n");
            if (!WriteJpxRecoded(*this, path, codeStream)) return false;
            return WritePage(ImageExtent{check.width, check.height, boxes.xDpi, boxes.yDpi});
        }
        const int channels = codeStream ? static_cast<int>(check.components) : archival.colourChannels;
        if (!codeStream && !archival.colourProblem.empty()) {
            document.GetTrace().Write("JPEG 2000 colour specification set aside in the archival PDF (" +
                                      archival.colourProblem + "): the image names its colour space\n");
            archivalSpace = channels == 1 ? "/DeviceGray" : channels == 3 ? "/DeviceRGB" : "";
        }
        // CMYK data take an ICC-based space (DeviceCMYK needs a CMYK output intent).
        if ((codeStream || !archival.colourProblem.empty()) && channels == 4) {
            archivalSpace = Format("[/ICCBased %ld 0 R]", static_cast<long>(document.DefaultCmykProfile()));
        }
        if (!archivalSpace.empty()) space = archivalSpace.c_str();
        // A bare code stream goes into the file format, the code stream itself unchanged.
        if (codeStream) wrapper = Jp2Wrapper(archival, check.width, check.height, size);
    }

    PdfOutputStream& out = document.Stream();
    const std::uint32_t image = BeginImageObject();
    imageObjectNumber = image;
    out.Write(Format("%lu 0 obj\n<</Type /XObject /Subtype /Image /Name /Im%ld\n/Width %lu\n/Height %lu\n",
                     static_cast<unsigned long>(image), static_cast<long>(document.ImageCount()),
                     static_cast<unsigned long>(check.width), static_cast<unsigned long>(check.height)));
    if (space != nullptr) out.Write(Format("/ColorSpace %s\n", space));
    const bool mask = !codeStream && !check.opacity.empty();
    const std::int32_t m = mask ? document.NextObjectNumber() : 0;
    if (mask) out.Write(Format("/SMask %ld 0 R\n", static_cast<long>(m)));
    out.Write(Format("/Length %llu\n/Filter /JPXDecode\n>>\nstream\n",
                     static_cast<unsigned long long>(size + wrapper.size())));
    out.Write(wrapper);
    if (std::fseek(file, 0, SEEK_SET) != 0) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    std::uint64_t copied = 0;
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - copied));
        const std::size_t got = std::fread(buffer.data(), 1, want, file);
        if (got == 0) break;
        // A code stream box that claims more than the file holds states the length it has.
        const Jp2Boxes::LengthRepair& repair = boxes.lengthRepair;
        for (std::size_t i = 0; i < repair.bytes.size(); ++i) {
            const std::uint64_t at = repair.offset + i;
            if (at >= copied && at < copied + got) buffer[at - copied] = static_cast<std::uint8_t>(repair.bytes[i]);
        }
        out.Write(buffer.data(), got);
        copied += got;
    }
    // A file that changed size while it was read would not match its /Length.
    if (copied != size || std::fgetc(file) != EOF) return Fail("the file changed while it was read");
    out.Write("\nendstream\nendobj\n");
    if (mask) {
        const std::uint8_t* alpha = check.opacity.data();
        const std::size_t width = check.width;
        if (!WriteAlphaMask(document, m, check.width, check.height,
                            [alpha, width](std::uint32_t y) { return alpha + y * width; })) {
            return Fail("the opacity channel could not be written");
        }
    }
    pdfMinorVersion = 5;
    return WritePage(ImageExtent{check.width, check.height, boxes.xDpi, boxes.yDpi});
}

}  // namespace quorvel
