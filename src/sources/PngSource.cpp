// The PNG source: one PNG file, one page whose size in points is the image's size in pixels.
// PreparePng reads the header and takes the route; the decoding routes are decoded and coded
// there, the copied route reads and writes its data as the page is written.
//
// Three routes, chosen from the header:
//  * pass-through — non-interlaced gray, RGB and palette images of up to 8 bits: the IDAT data
//    are copied as they are into a Flate stream with PNG predictors, inflated on the way only to
//    check them (memory use does not depend on the image size);
//  * JPEG with mask — non-interlaced 8-bit RGB with alpha: the colour becomes a quality-90 JPEG,
//    the alpha a Flate gray soft mask;
//  * lossless decode — every other PNG (interlaced, 16-bit, gray with alpha, and RGB with alpha
//    too large for JPEG): libpng decodes to at most 8 bits per sample, the colour samples are
//    Flate-compressed as they are and alpha becomes a Flate gray soft mask.
// A tRNS chunk gives a mask on every route (see PngTransparency): a colour key is a /Mask array
// beside the samples as they are; a soft mask is the decoded alpha, written beside the copied
// IDAT data on the pass-through route and beside the decoded colour on the lossless route.
//
// Any failure returns false with a reason; the dispatcher then rolls the file back to the page
// mark, so nothing half-written stays in the PDF.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "pdf/PreparedPage.h"
#include "platform/LargeBuffer.h"
#include "platform/Trace.h"
#include "sources/ByteBuffer.h"
#include "sources/CopiedDataChecks.h"
#include "sources/ExifOrientation.h"
#include "sources/PngChunks.h"
#include "sources/PngDataCheck.h"
#include "sources/PngReader.h"
#include "sources/PngRecode.h"
#include "sources/PngTransparency.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

// Largest decoded image the routes that hold it in memory accept (all channels, 8 bits each).
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;
// Largest side the JPEG coder takes.
constexpr std::uint32_t kMaxJpegSide = 65500;
// Interlaced images at least this large (height x row bytes) get a trace: they are held whole.
constexpr std::uint64_t kLargeInterlacedBytes = 10240000;

enum class PngRoute { PassThrough, JpegWithMask, Lossless };

PngRoute ChooseRoute(const PngHeader& header) {
    const bool plain = header.colorType == PNG_COLOR_TYPE_GRAY || header.colorType == PNG_COLOR_TYPE_RGB ||
                       header.colorType == PNG_COLOR_TYPE_PALETTE;
    if (header.interlace == PNG_INTERLACE_NONE && header.bitDepth <= 8 && plain) return PngRoute::PassThrough;
    if (header.interlace == PNG_INTERLACE_NONE && header.bitDepth == 8 &&
        header.colorType == PNG_COLOR_TYPE_RGB_ALPHA && header.width <= kMaxJpegSide &&
        header.height <= kMaxJpegSide) {
        return PngRoute::JpegWithMask;
    }
    return PngRoute::Lossless;
}

long L(std::int64_t value) { return static_cast<long>(value); }

// Palette stream P and its length object Q, before the image.
std::int32_t WritePalette(PdfDocument& document, const std::vector<std::uint8_t>& palette) {
    PdfOutputStream& out = document.Stream();
    const std::int32_t p = document.NextObjectNumber();
    document.RecordOffset(p);
    out.Write(Format("%ld 0 obj\n<<\r", L(p)));
    const std::int32_t q = document.NextObjectNumber();
    out.Write(Format("/Length %ld 0 R\n/Filter\n/FlateDecode\n>>\nstream\n", L(q)));
    const std::int64_t start = out.Offset();
    out.BeginDeflate();
    out.Deflate(palette.data(), palette.size());
    out.EndDeflate();
    const std::int64_t length = out.Offset() - start;
    out.Write("\nendstream\nendobj\n");
    document.RecordOffset(q);
    out.Write(Format("%ld 0 obj\n%ld\nendobj\n", L(q), L(length)));
    return p;
}

// The image object's first lines, common to every route.
std::uint32_t WriteImageHead(PdfPage& page, const PngHeader& header, int bitsPerComponent) {
    PdfOutputStream& out = page.document.Stream();
    const std::uint32_t image = page.BeginImageObject();
    page.imageObjectNumber = image;
    out.Write(Format("%ld 0 obj\n<</Type /XObject /Subtype /Image /Name /Im%ld ", L(image),
                     L(page.document.ImageCount())));
    out.Write(Format("/Width %ld\n/Height %ld\n/BitsPerComponent %d\n", L(header.width), L(header.height),
                     bitsPerComponent));
    return image;
}

// The colour space of samples of `colorType` (as decoded, which may differ from the header's).
std::string ColorSpaceLine(const PngHeader& header, int colorType, std::int32_t palette) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        return Format("/ColorSpace [/Indexed /DeviceRGB\r%d %ld 0 R]\n",
                      static_cast<int>(header.palette.size() / 3) - 1, L(palette));
    }
    if (colorType & PNG_COLOR_MASK_COLOR) return "/ColorSpace /DeviceRGB\n";
    return "/ColorSpace /DeviceGray\n";
}

// Bytes of the decoded image held in memory, or 0 when it is beyond kMaxDecodedBytes.
std::uint64_t HeldBytes(std::uint64_t rowBytes, std::uint32_t height) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(rowBytes, static_cast<std::uint64_t>(height), &bytes)) return 0;
    return bytes > kMaxDecodedBytes ? 0 : bytes;
}

std::string TooLarge(const PngHeader& header) {
    return Format("the image is too large to convert (%lu x %lu pixels)", static_cast<unsigned long>(header.width),
                  static_cast<unsigned long>(header.height));
}

std::string RowFailure(const PngReader& reader) { return "damaged PNG image data (libpng: " + reader.Error() + ")"; }

// The soft mask M of a palette image from its decoded indices, row by row as libpng gives them
// (the file at the first IDAT data, where libpng left it).
bool WriteIndexAlphaMask(PdfPage& page, const PngHeader& header, PngReader& reader,
                         const PngTransparency& transparency, std::int32_t m) {
    if (!reader.PrepareRows()) return page.Fail("not a readable PNG file (libpng: " + reader.Error() + ")");
    const int bits = header.bitDepth;
    const std::array<std::uint8_t, 256>& table = transparency.IndexAlpha();
    std::vector<std::uint8_t> row(reader.RowBytes());
    std::vector<std::uint8_t> alpha(header.width);
    const std::uint32_t width = header.width;
    const auto alphaRow = [&](std::uint32_t) -> const std::uint8_t* {
        if (!reader.ReadRow(row.data())) return nullptr;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            alpha[x] = table[index];
        }
        return alpha.data();
    };
    if (!WriteAlphaMask(page.document, m, header.width, header.height, alphaRow)) return page.Fail(RowFailure(reader));
    return true;
}

std::uint64_t PassThroughRowBytes(const PngHeader& header) {
    const int colors = header.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    return (static_cast<std::uint64_t>(header.width) * colors * header.bitDepth + 7) / 8;
}

// The check of the IDAT data of an open PNG of the pass-through route, over the file alone (the
// writer's data are copied in the system meanwhile): the reason they are refused, or empty.
std::string CheckIdatData(const PngHeader& header, std::FILE* file, std::uint64_t total) {
    PngDataCheck check(PassThroughRowBytes(header), header.height);
    std::string error;
    if (!CopyIdatData(file, total, [&](const std::uint8_t* bytes, std::size_t count) { check.Feed(bytes, count); },
                      error)) {
        return error;
    }
    return check.Finish() ? std::string() : check.Error();
}

// Non-interlaced gray, RGB and palette images of up to 8 bits: the IDAT data, as they are.
// `ahead`, when valid, is a worker's check of the same data: they are then copied without being
// looked at here. `recoded`, when given, is the same rows in fewer bytes (RecodeCopiedData), written
// instead of the file's data.
bool WritePassThrough(PdfPage& page, const PngHeader& header, PngReader& reader, std::FILE* file,
                      const CheckAhead& ahead, const std::vector<std::uint8_t>* recoded) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const PngTransparency transparency(header);
    const bool softMask = transparency.GetKind() == PngTransparency::Kind::SoftMask;
    // Where libpng stopped reading: the soft mask is decoded from there once the data are copied.
    const std::int64_t decodeFrom = ftello(file);
    std::uint64_t total = 0;
    std::string error;
    if (!SumIdatLengths(file, total, error)) return page.Fail(error);

    std::int32_t palette = 0;
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) palette = WritePalette(document, header.palette);
    WriteImageHead(page, header, header.bitDepth);
    out.Write(ColorSpaceLine(header, header.colorType, palette));
    out.Write(transparency.MaskLine());
    const std::int32_t m = softMask ? document.NextObjectNumber() : 0;
    if (softMask) out.Write(Format("/SMask %i 0 R\n", static_cast<int>(m)));
    const int colors = header.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    out.Write(Format("/Length %ld\n/Filter\n/FlateDecode\n/DecodeParms\n<</Predictor 15\n/Columns %d\n/Colors "
                     "%d\n/BitsPerComponent %i\n>>\n>>\nstream\n",
                     L(static_cast<std::int64_t>(recoded ? recoded->size() : total)), static_cast<int>(header.width),
                     colors, header.bitDepth));
    // The data are inflated (and dropped) to check them: a stream that is damaged or holds too
    // few rows gives no page rather than one that viewers fail on.
    if (recoded) {
        out.Write(recoded->data(), recoded->size());  // made from data that passed the check
    } else if (ahead.valid()) {
        const int fd = fileno(file);
        const bool copied = CopyIdatRanges(file, total, [&](std::int64_t offset, std::uint32_t count) {
            return out.CopyFrom(fd, offset, count);
        }, error);
        if (!copied) return page.Fail(error);
        const CopyVerdict& verdict = ahead.get();
        // Checked again here when the worker read another file (it was replaced in between).
        const std::string failure =
            verdict.file == FileIdentity::Of(fd) ? verdict.failure : CheckIdatData(header, file, total);
        if (!failure.empty()) return page.Fail(failure);
    } else {
        PngDataCheck check(PassThroughRowBytes(header), header.height);
        const auto sink = [&](const std::uint8_t* bytes, std::size_t count) {
            check.Feed(bytes, count);
            out.Write(bytes, count);
        };
        if (!CopyIdatData(file, total, sink, error)) return page.Fail(error);
        if (!check.Finish()) return page.Fail(check.Error());
    }
    out.Write("\nendstream\nendobj\n");
    if (softMask) {
        if (decodeFrom < 0 || fseeko(file, decodeFrom, SEEK_SET) != 0) return page.Fail("cannot be read: seek failed");
        reader.IgnoreDataCrc();  // as the copy: the data passed their own checksum
        if (!WriteIndexAlphaMask(page, header, reader, transparency, m)) return false;
    }
    out.Flush();
    return true;
}

// A PNG of a decoding route, coded apart from the document: the colour samples (a JPEG, or a
// Flate stream of the decoded samples) and the alpha plane's Flate stream.
struct CodedPng {
    PngRoute route = PngRoute::Lossless;
    PngHeader header;
    int colorType = 0;  // as decoded
    int bitDepth = 8;   // as decoded
    std::string maskLine;
    CodedBytes colour;
    bool hasAlpha = false;
    CodedBytes alpha;
    int orientation = 1;
};

// Non-interlaced 8-bit RGB with alpha, read: the colour bytes and the alpha plane apart.
struct RgbaPlanes {
    ByteBuffer colour;
    LargeBytes alpha;
};

// Reads the rows of a PNG of the JPEG-with-mask route. Returns the reason when the image gives no
// page.
std::string ReadRgbaPlanes(const PngHeader& header, PngReader& reader, RgbaPlanes& planes) {
    if (!reader.PrepareRows()) return "not a readable PNG file (libpng: " + reader.Error() + ")";
    const std::size_t rowBytes = reader.RowBytes();
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
    if (rowBytes != static_cast<std::size_t>(header.width) * 4 || HeldBytes(rowBytes, header.height) == 0) {
        return TooLarge(header);
    }
    // One allocation for the colour bytes instead of growing while they arrive.
    planes.colour.Reserve(static_cast<std::size_t>(pixels) * 3);
    planes.alpha = AllocateLargeBytes(static_cast<std::size_t>(pixels));
    if (!planes.alpha) throw std::bad_alloc();
    std::vector<std::uint8_t> row(rowBytes);
    std::size_t next = 0;
    for (std::uint32_t y = 0; y < header.height; ++y) {
        if (!reader.ReadRow(row.data())) return RowFailure(reader);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            if (i % 4 == 3) planes.alpha[next++] = row[i];
            else planes.colour.Push(row[i]);
        }
    }
    return {};
}

// Colour as a JPEG, alpha as a Flate soft mask.
std::string CodeRgbaPlanes(const RgbaPlanes& planes, Trace& trace, CodedPng& coded) {
    const PngHeader& header = coded.header;
    if (!PdfPage::EncodeJpeg(planes.colour.Data(), static_cast<std::size_t>(header.width) * 3, header.width,
                             header.height, 90, coded.colour)) {
        return "the colour could not be encoded as JPEG (out of memory)";
    }
    coded.hasAlpha = true;
    coded.alpha = DeflateBytes(trace, planes.alpha.get(), static_cast<std::size_t>(header.width) * header.height);
    return {};
}

// Every other PNG, without loss: decoded rows (at most 8 bits per sample) Flate-compressed as
// they come, no predictor; alpha, if any, as a Flate soft mask.
std::string CodeLossless(const PngHeader& header, PngReader& reader, Trace& trace, CodedPng& coded) {
    const PngTransparency transparency(header);
    if (!reader.PrepareRows(transparency.GetKind() == PngTransparency::Kind::SoftMask)) {
        return "not a readable PNG file (libpng: " + reader.Error() + ")";
    }
    const std::size_t rowBytes = reader.RowBytes();
    const int colorType = reader.DecodedColorType();
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const int channels = reader.Channels();
    const bool interlaced = header.interlace != PNG_INTERLACE_NONE;
    if (rowBytes == 0 || (alpha && reader.DecodedBitDepth() != 8)) return "unexpected PNG sample layout";
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
    // Held whole: the interlaced image (it arrives in passes) and the alpha plane.
    if ((interlaced && HeldBytes(rowBytes, header.height) == 0) || (alpha && HeldBytes(header.width, header.height) == 0)) {
        return TooLarge(header);
    }
    if (interlaced && static_cast<std::uint64_t>(rowBytes) * header.height >= kLargeInterlacedBytes) {
        trace.Write("large interlaced PNG might cause out of memory (use non-interlaced PNG to fix this)\n");
    }

    std::unique_ptr<std::uint8_t[]> image;
    if (interlaced) {
        // Cleared: the passes of an image of fewer than 8 bits a pixel never write the bits past
        // the width, which would otherwise go into the file as the memory held them.
        image.reset(new std::uint8_t[rowBytes * header.height]());
        std::vector<std::uint8_t*> rows(header.height);
        for (std::uint32_t y = 0; y < header.height; ++y) rows[y] = image.get() + rowBytes * y;
        if (!reader.ReadImage(rows.data())) return RowFailure(reader);
    }
    coded.colorType = colorType;
    coded.bitDepth = reader.DecodedBitDepth();
    coded.maskLine = transparency.MaskLine();
    coded.hasAlpha = alpha;

    std::unique_ptr<std::uint8_t[]> plane;
    if (alpha) plane.reset(new std::uint8_t[static_cast<std::size_t>(pixels)]);
    const int colourChannels = alpha ? channels - 1 : channels;
    std::vector<std::uint8_t> row(interlaced ? 0 : rowBytes);
    std::vector<std::uint8_t> colour(alpha ? static_cast<std::size_t>(header.width) * colourChannels : 0);
    std::size_t next = 0;
    PdfOutputStream out(trace, PdfOutputStream::InMemory{});
    out.BeginDeflate();
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint8_t* samples = nullptr;
        if (interlaced) {
            samples = image.get() + rowBytes * y;
        } else {
            if (!reader.ReadRow(row.data())) return RowFailure(reader);
            samples = row.data();
        }
        if (!alpha) {
            out.Deflate(samples, rowBytes);
            continue;
        }
        std::uint8_t* c = colour.data();
        for (std::uint32_t x = 0; x < header.width; ++x) {
            for (int k = 0; k < colourChannels; ++k) *c++ = *samples++;
            plane[next++] = *samples++;
        }
        out.Deflate(colour.data(), colour.size());
    }
    out.EndDeflate();
    coded.colour = out.TakeBytes();
    if (alpha) coded.alpha = DeflateBytes(trace, plane.get(), static_cast<std::size_t>(pixels));
    return {};
}

// The objects of a coded PNG: the palette (lossless palette images), the image and its length,
// and the soft mask.
void WriteCodedPng(PdfPage& page, const CodedPng& coded) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const PngHeader& header = coded.header;
    std::int32_t l = 0;
    std::int32_t m = 0;
    if (coded.route == PngRoute::JpegWithMask) {
        WriteImageHead(page, header, 8);
        out.Write("/ColorSpace\n");
        out.Write("/DeviceRGB\n");
        l = document.NextObjectNumber();
        m = document.NextObjectNumber();
        out.Write(Format("/Length %ld 0 R\n/SMask %i 0 R\n/Filter\n/DCTDecode\r>>\nstream\n", L(l), static_cast<int>(m)));
    } else {
        std::int32_t palette = 0;
        if (coded.colorType == PNG_COLOR_TYPE_PALETTE) palette = WritePalette(document, header.palette);
        WriteImageHead(page, header, coded.bitDepth);
        out.Write(ColorSpaceLine(header, coded.colorType, palette));
        out.Write(coded.maskLine);
        l = document.NextObjectNumber();
        m = coded.hasAlpha ? document.NextObjectNumber() : 0;
        out.Write(Format("/Length %ld 0 R\n", L(l)));
        if (coded.hasAlpha) out.Write(Format("/SMask %i 0 R\n", static_cast<int>(m)));
        out.Write("/Filter\n/FlateDecode\n>>\nstream\n");
    }
    out.Write(coded.colour.data(), coded.colour.size());
    out.Write("\nendstream\nendobj\n");
    WriteLengthObject(document, l, static_cast<std::uint64_t>(coded.colour.size()));
    if (coded.hasAlpha) WriteAlphaMask(document, m, header.width, header.height, coded.alpha);
}

// A PNG file open for reading: the stream with our own buffer (glibc ignores the size given to
// setvbuf without a buffer and keeps 4 KiB), its signature checked and its header read.
class PngFile {
public:
    PngFile(const std::string& path, Trace& trace) : buffer_(std::size_t{1} << 16), path(path), reader(trace) {
        file = std::fopen(path.c_str(), "rb");
        if (!file) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            return;
        }
        std::setvbuf(file, buffer_.data(), _IOFBF, buffer_.size());
        unsigned char signature[8];
        if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
            png_sig_cmp(signature, 0, sizeof signature) != 0) {
            error = "not a PNG file (wrong signature)";
        } else if (!reader.ReadHeader(file)) {
            error = "not a readable PNG file (libpng: " + reader.Error() + ")";
        }
    }
    ~PngFile() {
        if (file) std::fclose(file);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

private:
    std::vector<char> buffer_;  // outlives the stream

public:
    const std::string path;
    std::FILE* file = nullptr;
    PngReader reader;
    std::string error;  // empty when the header was read
};

// The page of a PNG whose IDAT data are copied: read and written in one go, as the page is written
// (or, when `recoded` is given, the same rows in fewer bytes).
bool WriteCopiedPng(PdfPage& page, PngFile& png, const std::vector<std::uint8_t>* recoded = nullptr) {
    const PngHeader& header = png.reader.Header();
    page.document.GetTrace().Write("PNGPDF!\n");
    try {
        // A worker may check the data while they are copied.
        const CheckAhead ahead = recoded ? CheckAhead{} : page.document.CheckedAhead(png.path, 0);
        if (!WritePassThrough(page, header, png.reader, png.file, ahead, recoded)) return false;
    } catch (const std::bad_alloc&) {
        return page.Fail(Format("not enough memory to convert the image (%lu x %lu pixels)",
                                static_cast<unsigned long>(header.width), static_cast<unsigned long>(header.height)));
    }
    // One point per pixel: a physical size in the file is not read. The image is written, so the
    // file position is free for the eXIf chunk's orientation.
    const int orientation = page.document.ignoreOrientation ? 1 : ReadPngOrientation(png.file);
    return page.WritePage(ImageExtent{header.width, header.height, 0, 0, orientation});
}

// The IDAT data of a PNG of the pass-through route in fewer bytes (RecodePngData), for a compact
// document; empty when they are copied as they are: nothing smaller, or data the check refuses
// (the copy then gives the reason). The file is left where it was.
std::vector<std::uint8_t> RecodeCopiedData(PngFile& png) {
    const PngHeader& header = png.reader.Header();
    const std::int64_t at = ftello(png.file);
    std::vector<std::uint8_t> recoded;
    std::uint64_t total = 0;
    std::string error;
    std::uint64_t rowsBytes = 0;
    const bool held = !__builtin_mul_overflow(PassThroughRowBytes(header) + 1, std::uint64_t{header.height}, &rowsBytes) &&
                      rowsBytes <= kMaxRecodedPngRows;
    if (at >= 0 && held && SumIdatLengths(png.file, total, error) && total <= rowsBytes * 2) {
        std::vector<std::uint8_t> data;
        data.reserve(static_cast<std::size_t>(total));
        PngDataCheck check(PassThroughRowBytes(header), header.height);
        const auto sink = [&](const std::uint8_t* bytes, std::size_t count) {
            check.Feed(bytes, count);
            data.insert(data.end(), bytes, bytes + count);
        };
        if (CopyIdatData(png.file, total, sink, error) && check.Finish()) {
            const int colors = header.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
            PngRows rows;
            rows.rowBytes = static_cast<std::size_t>(PassThroughRowBytes(header));
            rows.height = header.height;
            rows.bytesPerPixel = std::max(1, colors * header.bitDepth / 8);
            rows.filterNone = header.colorType == PNG_COLOR_TYPE_PALETTE || header.bitDepth < 8;
            recoded = RecodePngData(data.data(), data.size(), rows);
        }
    }
    if (at < 0 || fseeko(png.file, at, SEEK_SET) != 0) recoded.clear();  // the copy reads on from there
    return recoded;
}

}  // namespace

bool PngIsCopied(const std::string& path, Trace& trace) {
    PngFile png(path, trace);
    return png.error.empty() && ChooseRoute(png.reader.Header()) == PngRoute::PassThrough;
}

CopyVerdict CheckCopiedPng(const std::string& path, Trace& trace) {
    PngFile png(path, trace);
    CopyVerdict verdict;
    if (png.file) verdict.file = FileIdentity::Of(fileno(png.file));
    if (!png.error.empty()) {
        verdict.failure = png.error;
    } else if (ChooseRoute(png.reader.Header()) != PngRoute::PassThrough) {
        verdict.failure = "the image data are not copied";
    } else {
        std::uint64_t total = 0;
        if (!SumIdatLengths(png.file, total, verdict.failure)) return verdict;
        verdict.failure = CheckIdatData(png.reader.Header(), png.file, total);
    }
    return verdict;
}

PreparedPage PreparePng(const std::string& path, const PageOptions& options) {
    // Shared with the page that copies the data, which goes on reading where the header ends.
    const auto png = std::make_shared<PngFile>(path, *options.trace);
    if (!png->error.empty()) return PreparedPage::Failed(png->error);
    const PngHeader& header = png->reader.Header();
    const PngRoute route = ChooseRoute(header);
    // A compact document's copied data are re-coded here when that makes them smaller.
    if (route == PngRoute::PassThrough && RecodesLosslessly(options.compact)) {
        std::shared_ptr<const std::vector<std::uint8_t>> recoded;
        try {
            recoded = std::make_shared<const std::vector<std::uint8_t>>(RecodeCopiedData(*png));
        } catch (const std::bad_alloc&) {
            // Copied as it is.
        }
        if (recoded && !recoded->empty()) {
            return PreparedPage::Ready([png, recoded](PdfPage& page) { return WriteCopiedPng(page, *png, recoded.get()); });
        }
    }
    // The copied route reads and writes in one go, as the page is written.
    if (route == PngRoute::PassThrough) {
        return PreparedPage::Ready([png](PdfPage& page) {
            return WriteCopiedPng(page, *png);
        });
    }
    options.trace->Write("PNGPDF!\n");
    auto coded = std::make_shared<CodedPng>();
    coded->route = route;
    coded->header = header;
    auto planes = std::make_shared<RgbaPlanes>();
    const std::string outOfMemory =
        Format("not enough memory to convert the image (%lu x %lu pixels)", static_cast<unsigned long>(header.width),
               static_cast<unsigned long>(header.height));
    std::string failure;
    // The decoded routes hold the image in memory; running out of it ends this image, not the run.
    // (Allocations happen in our own frames, never inside a libpng or libjpeg call.)
    try {
        failure = route == PngRoute::JpegWithMask ? ReadRgbaPlanes(header, png->reader, *planes)
                                                  : CodeLossless(header, png->reader, *options.trace, *coded);
    } catch (const std::bad_alloc&) {
        failure = outOfMemory;
    }
    if (!failure.empty()) return PreparedPage::Failed(failure);
    // One point per pixel: a physical size in the file is not read. The image is read, so the
    // file position is free for the eXIf chunk's orientation.
    coded->orientation = options.ignoreOrientation ? 1 : ReadPngOrientation(png->file);
    const auto writer = [coded](PdfPage& page) {
        WriteCodedPng(page, *coded);
        return page.WritePage(ImageExtent{coded->header.width, coded->header.height, 0, 0, coded->orientation});
    };
    if (route != PngRoute::JpegWithMask) return PreparedPage::Ready(writer);
    // The JPEG route codes what it has read as a step of its own.
    Trace* trace = options.trace;
    return PreparedPage::Later([coded, planes, trace, writer, outOfMemory] {
        std::string reason;
        try {
            reason = CodeRgbaPlanes(*planes, *trace, *coded);
        } catch (const std::bad_alloc&) {
            reason = outOfMemory;
        }
        return reason.empty() ? PreparedPage::Ready(writer) : PreparedPage::Failed(reason);
    });
}

}  // namespace quorvel
