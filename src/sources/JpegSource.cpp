#include "sources/JpegSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <unistd.h>
#include <vector>

#include "pdf/IccProfiles.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "platform/PrintableText.h"
#include "platform/Trace.h"
#include "sources/ExifOrientation.h"
#include "sources/JpegErrors.h"
#include "sources/CopiedDataChecks.h"
#include "sources/JpegIccProfile.h"
#include "sources/JpegMarkerWalk.h"
#include "sources/JpegRecode.h"

#include <jerror.h>

namespace quorvel {

namespace {

// The libjpeg part of ReadJpegHeader: plain C objects only between setjmp and the library calls.
bool ReadHeaderWithLibjpeg(std::FILE* file, JpegHeader& header, char* message, int& code, int* parameters) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        code = errors.pub.msg_code;
        parameters[0] = errors.pub.msg_parm.i[0];
        parameters[1] = errors.pub.msg_parm.i[1];
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    header.width = cinfo.image_width;
    header.height = cinfo.image_height;
    header.components = cinfo.num_components;
    header.xDensity = cinfo.X_density;
    header.yDensity = cinfo.Y_density;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Decodes every scan of the file into one reused row: false with libjpeg's message when the
// library fails or warns (corrupt or missing data, which it would otherwise paper over).
bool DecodeWithLibjpeg(std::FILE* file, char* message) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height && cinfo.err->num_warnings == 0) {
        jpeg_read_scanlines(&cinfo, row, 1);
    }
    if (cinfo.err->num_warnings == 0) jpeg_finish_decompress(&cinfo);
    const bool ok = cinfo.err->num_warnings == 0;
    if (!ok) (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace

bool DecodeJpeg(std::FILE* file, std::string& error) {
    char message[JMSG_LENGTH_MAX] = {};
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        error = "seek failed";
        return false;
    }
    const bool ok = DecodeWithLibjpeg(file, message);
    if (!ok) error = PrintableText(message);
    return ok;
}

bool ReadJpegHeader(std::FILE* file, JpegHeader& header, std::string& error) {
    char message[JMSG_LENGTH_MAX] = {};
    int code = 0;
    int parameters[2] = {};
    if (ReadHeaderWithLibjpeg(file, header, message, code, parameters)) return true;
    switch (code) {
        case JERR_INPUT_EMPTY:
            error = "not a JPEG file (the file is empty)";
            break;
        case JERR_NO_SOI:
            error = Format("not a JPEG file (it starts with 0x%02x 0x%02x)", parameters[0], parameters[1]);
            break;
        case JERR_BAD_PRECISION:
            error = Format("a %d-bit JPEG, which PDF cannot hold", parameters[0]);
            break;
        case JERR_SOF_UNSUPPORTED: {
            // SOF3, 7, 11 and 15 are the lossless processes; the others left are hierarchical.
            const bool lossless = (parameters[0] & 3) == 3;
            error = lossless ? "a lossless JPEG, which PDF cannot hold" : "a hierarchical JPEG, which PDF cannot hold";
            break;
        }
        default:
            error = "a damaged JPEG file (libjpeg: " + PrintableText(message) + ")";
            break;
    }
    return false;
}

std::string JpegWalkFailure(const JpegMarkerWalk& walk) { return "damaged JPEG: " + walk.Error(); }

CopyVerdict CheckCopiedJpeg(int fd) {
    CopyVerdict verdict;
    verdict.file = FileIdentity::Of(fd);
    JpegMarkerWalk walk;
    std::vector<std::uint8_t> piece(kCheckPiece);
    std::int64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            verdict.failure = "cannot be read: read error while copying";
            return verdict;
        }
        if (n == 0) break;
        walk.Feed(piece.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    if (!walk.Finish()) verdict.failure = JpegWalkFailure(walk);
    return verdict;
}

CopyVerdict CheckCopiedJpeg(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CopyVerdict{{}, std::string("cannot be read: ") + std::strerror(errno)};
    CopyVerdict verdict = CheckCopiedJpeg(fd);
    ::close(fd);
    return verdict;
}

double JpegDpi(std::uint16_t density) { return density > 10 ? density : 0; }

namespace {

// Reads a JPEG file's header for a page of `document` (and decodes it whole with verifyJpeg,
// reads its orientation unless ignoreOrientation): the reason it gives no page, or empty.
std::string ReadJpegForPage(const PdfDocument& document, std::FILE* file, JpegHeader& header) {
    std::string error;
    if (!ReadJpegHeader(file, header, error)) return error;
    if (document.verifyJpeg && !DecodeJpeg(file, error)) {
        return "damaged JPEG: the full decode check failed (" + error + ")";
    }
    if (!document.ignoreOrientation) header.orientation = ReadJpegOrientation(file);
    return {};
}

bool WriteJpegImage(PdfPage& page, std::FILE* file, const JpegHeader& header, const CheckAhead& ahead,
                    const std::vector<std::uint8_t>* recoded);

// The JPEG file at `path` as a compact document has it: re-coded when `recoding` was made from
// this very file and gives a stream, else copied.
bool AddRecodedJpeg(PdfPage& page, const std::string& path, const JpegRecoding& recoding) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return page.Fail(std::string("cannot be read: ") + std::strerror(errno));
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    JpegHeader header;
    bool added = false;
    if (const std::string failure = ReadJpegForPage(page.document, file, header); !failure.empty()) {
        page.Fail(failure);
    } else if (recoding.verdict.file == FileIdentity::Of(fileno(file))) {
        // The file the recoding read: its new stream, or (nothing smaller, or the walk failed)
        // the file copied with the walk's verdict.
        std::promise<CopyVerdict> verdict;
        verdict.set_value(recoding.verdict);
        added = WriteJpegImage(page, file, header, verdict.get_future().share(),
                               recoding.data.empty() ? nullptr : &recoding.data);
    } else {
        // Replaced since, or not read: copied and walked here.
        added = page.AddJpeg(file, header);
    }
    std::fclose(file);
    return added;
}

}  // namespace

bool PdfDocument::AddJpegFile(const std::string& path) {
    if (RecodesLosslessly(compact)) {
        // Re-coded by a worker, or here.
        PreparedPage prepared;
        if (!TakePrepared(path, 0, prepared)) prepared = PrepareJpeg(path, Options());
        return AddPrepared(path, prepared);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    JpegHeader header;
    bool added = false;
    if (const std::string failure = ReadJpegForPage(*this, file, header); !failure.empty()) {
        Fail(failure);
    } else {
        // A worker may check the file's markers while this copies it.
        const CheckAhead ahead = CheckedAhead(path, 0);
        added = TryAddPage(path, [&](PdfPage& page) { return page.AddJpeg(file, header, ahead); });
    }
    std::fclose(file);
    return added;
}

JpegRecoding RecodeJpegFile(const std::string& path) {
    JpegRecoding recoding;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return recoding;  // the writer finds why
    recoding.verdict.file = FileIdentity::Of(fd);
    std::vector<std::uint8_t> bytes;
    bool read = recoding.verdict.file.size >= 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(recoding.verdict.file.size));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                read = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!read) {
        recoding.verdict.file = FileIdentity{};  // the writer reads the file itself
        return recoding;
    }
    // The walk the copy would get: a file it refuses is refused with the same reason.
    JpegMarkerWalk walk;
    walk.Feed(bytes.data(), bytes.size());
    if (!walk.Finish()) {
        recoding.verdict.failure = JpegWalkFailure(walk);
        return recoding;
    }
    recoding.data = RecodeJpeg(bytes.data(), bytes.size());
    return recoding;
}

PreparedPage PrepareJpeg(const std::string& path, const PageOptions&) {
    auto recoding = std::make_shared<const JpegRecoding>(RecodeJpegFile(path));
    return PreparedPage::Ready([path, recoding](PdfPage& page) { return AddRecodedJpeg(page, path, *recoding); });
}

const char* JpegColourSpace(int components) {
    switch (components) {
        case 1: return "/DeviceGray\r";
        case 3: return "/DeviceRGB\r";
        case 4: return "/DeviceCMYK\r/Decode [1 0 1 0 1 0 1 0]\n";
        default: return nullptr;
    }
}

std::int32_t BeginJpegImage(PdfPage& page, std::uint32_t width, std::uint32_t height, const char* colourSpace,
                            std::string_view decodeParms) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    const std::uint32_t image = page.BeginImageObject();
    page.imageObjectNumber = image;
    out.Write(Format("%ld 0 obj\n<</Subtype /Image /Type /XObject\n", static_cast<long>(image)));
    out.Write(Format("/Width %ld\n/Height %ld\n/BitsPerComponent 8\n", static_cast<long>(width),
                     static_cast<long>(height)));
    const std::int32_t length = document.NextObjectNumber();
    out.Write("/ColorSpace ");
    out.Write(colourSpace);
    out.Write("/Filter/DCTDecode\r");
    if (!decodeParms.empty()) out.Write(decodeParms);
    out.Write(Format("/Length %ld 0 R\n>>\nstream\n", static_cast<long>(length)));
    out.Flush();
    return length;
}

void EndJpegImage(PdfDocument& document, std::int32_t length, std::int64_t count) {
    PdfOutputStream& out = document.Stream();
    out.Flush();
    out.Write("\r\nendstream\rendobj\r");
    out.Flush();
    document.RecordOffset(length);
    // Archival documents put the number on a line of its own, between obj and endobj lines.
    out.Write(Format(document.PdfA() ? "%ld 0 obj\n%lld\nendobj\n" : "%ld 0 obj %lld endobj\r", static_cast<long>(length),
                     static_cast<long long>(count)));
}

bool PdfPage::AddJpeg(std::FILE* file, const JpegHeader& header, const CheckAhead& ahead) {
    return WriteJpegImage(*this, file, header, ahead, nullptr);
}

namespace {

// The image and the page of PdfPage::AddJpeg; `recoded`, when given, is the same image in fewer
// bytes, written instead of the file (the walk's verdict is then `ahead`, ready).
bool WriteJpegImage(PdfPage& page, std::FILE* file, const JpegHeader& header, const CheckAhead& ahead,
                    const std::vector<std::uint8_t>* recoded) {
    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    document.GetTrace().Write("JPGPDF!\n");
    const char* colorSpace = JpegColourSpace(header.components);
    if (!colorSpace) {
        document.GetTrace().Write("unknown jpeg color space\n");
        return page.Fail(Format("unsupported JPEG colour space (%d components)", header.components));
    }
    // An archival document gives CMYK data the file's own profile, or the package's CMYK profile.
    std::vector<std::uint8_t> ownProfile;
    std::int32_t profileObject = 0;
    std::string archivalSpace;
    if (document.PdfA() && header.components == 4) {
        ownProfile = ReadJpegIccProfile(file);
        if (!ownProfile.empty() && IccProfiles::Check(ownProfile) != "CMYK") {
            document.GetTrace().Write("the JPEG's ICC profile is not a CMYK profile: the default CMYK profile is used\n");
            ownProfile.clear();
        }
        profileObject = ownProfile.empty() ? document.DefaultCmykProfile() : document.NextObjectNumber();
        archivalSpace = Format("[/ICCBased %ld 0 R]\r/Decode [1 0 1 0 1 0 1 0]\n", static_cast<long>(profileObject));
        colorSpace = archivalSpace.c_str();
    }
    const std::int32_t length = BeginJpegImage(page, header.width, header.height, colorSpace, {});

    // The whole file, every marker and any bytes after the end-of-image marker included. Its
    // markers are walked: a file whose structure is broken gives no page rather than one that
    // viewers fail on. When a worker walks them, the file is copied in the system, not read here.
    const int fd = fileno(file);
    std::int64_t copied = 0;
    if (recoded) {
        // The same image coded in fewer bytes, made from this file; the walk's verdict is known.
        if (const std::string& failure = ahead.get().failure; !failure.empty()) return page.Fail(failure);
        out.Write(recoded->data(), recoded->size());
        copied = static_cast<std::int64_t>(recoded->size());
    } else if (ahead.valid()) {
        const FileIdentity identity = FileIdentity::Of(fd);
        if (identity.size < 0) return page.Fail("cannot be read: " + std::string(std::strerror(errno)));
        if (!out.CopyFrom(fd, 0, static_cast<std::uint64_t>(identity.size))) {
            return page.Fail("cannot be read: read error while copying");
        }
        copied = identity.size;
        const CopyVerdict& verdict = ahead.get();
        // Checked again here when the worker read another file (it was replaced in between).
        const std::string failure = verdict.file == identity ? verdict.failure : CheckCopiedJpeg(fd).failure;
        if (!failure.empty()) return page.Fail(failure);
    } else {
        const long resume = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0) return page.Fail("cannot be read: seek failed");
        JpegMarkerWalk walk;
        unsigned char piece[1024];
        for (;;) {
            const std::size_t n = std::fread(piece, 1, sizeof piece, file);
            if (n == 0) break;
            walk.Feed(piece, n);
            out.Write(piece, n);
            copied += static_cast<std::int64_t>(n);
        }
        // A read error would leave a JPEG cut short in the PDF: no page rather than a damaged one.
        if (std::ferror(file)) return page.Fail("cannot be read: read error while copying");
        if (!walk.Finish()) return page.Fail(JpegWalkFailure(walk));
        std::fseek(file, resume, SEEK_SET);
    }
    EndJpegImage(document, length, copied);
    if (!ownProfile.empty()) document.WriteIccProfile(profileObject, ownProfile, 4);

    if (!page.WritePage(ImageExtent{header.width, header.height, JpegDpi(header.xDensity),
                                    JpegDpi(header.yDensity), header.orientation})) {
        return false;
    }
    out.Flush();
    return true;
}

}  // namespace

}  // namespace quorvel
