/*
 * Judges from a JPEG 2000 file's headers whether its data may be copied into an archival document,
 * and supplies what the two outcomes need. CheckJpxForArchive comes first and decodes nothing. If
 * it finds no problem with a bare code stream, Jp2Wrapper builds the bytes that go before it from
 * the channel count and depth byte in that result. If it finds a problem, WriteJpxRecoded opens
 * the path afresh, decodes it and writes an image object, leaving the page itself to the caller.
 * The check moves the position of the shared FILE, so a copy has to seek back to the start.
 */
#include "sources/jpx/JpxArchival.h"

#include <algorithm>
#include <memory>
#include <set>

#include <openjpeg.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"
#include "sources/jpx/OpenJpegHandles.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

// Gives 0 when fewer than four bytes remain at `at`, so callers that must tell a real 0 from
// missing bytes check the size first. The bytes 00 00 00 0C give 12.
std::uint32_t Big32(const std::vector<std::uint8_t>& s, std::size_t at) {
    if (at + 4 > s.size()) return 0;
    return (std::uint32_t{s[at]} << 24) | (std::uint32_t{s[at + 1]} << 16) | (std::uint32_t{s[at + 2]} << 8) | s[at + 3];
}
unsigned Big16(const std::vector<std::uint8_t>& s, std::size_t at) {
    if (at + 2 > s.size()) return 0;
    return (unsigned{s[at]} << 8) | s[at + 1];
}

// Header boxes are small; a file whose header runs past this is checked no further.
constexpr std::size_t kMaxHeaderBox = 16u << 20;

// `out` is resized before the read, so after a failure it still has `count` bytes that mean
// nothing: only the return value says whether they may be used. A count of 0 succeeds as soon as
// the seek does.
bool ReadAt(std::FILE* file, std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) {
    out.resize(count);
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           (count == 0 || std::fread(out.data(), 1, count, file) == count);
}

// The depths of the components the SIZ segment at the start of `bytes` declares.
std::set<int> SizDepths(const std::vector<std::uint8_t>& bytes, int& components) {
    std::set<int> depths;
    components = 0;
    // 0xFF4F starts a code stream and 0xFF51 is the SIZ marker that has to follow it. The
    // component count ends at byte 42, so shorter data or other markers leave `components` at 0
    // and the set empty.
    if (bytes.size() < 42 || Big16(bytes, 0) != 0xFF4F || Big16(bytes, 2) != 0xFF51) return depths;
    components = static_cast<int>(Big16(bytes, 40));
    // Each component takes three bytes, depth first and then its two sample spacings. The loop
    // also stops at the end of the data, so a cut segment gives only the depths it holds.
    for (int i = 0; i < components && 42 + 3 * static_cast<std::size_t>(i) < bytes.size(); ++i) {
        // The low seven bits hold the depth less one and the top bit the sign: 0x07 and 0x87 both
        // give 8, so components that differ only in sign count as equally deep.
        depths.insert((bytes[42 + 3 * static_cast<std::size_t>(i)] & 0x7F) + 1);
    }
    return depths;
}


}  // namespace

JpxArchivalCheck CheckJpxForArchive(std::FILE* file, std::uint64_t size, bool codeStream) {
    JpxArchivalCheck check;
    std::vector<std::uint8_t> bytes;
    if (codeStream) {
        int components = 0;
        // 16384 is the largest component count SIZ allows, so 49194 bytes hold the longest list of
        // components; a smaller file is read whole.
        if (!ReadAt(file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 42 + 3 * 16384)), bytes)) {
            check.problem = "its code stream header cannot be read";
            return check;
        }
        const std::set<int> depths = SizDepths(bytes, components);
        check.colourChannels = components;
        if (bytes.size() > 42) check.depthByte = bytes[42];
        if (depths.size() > 1) check.problem = "its components have different depths";
        // A bare code stream cannot mark a channel as opacity, so every component counts as colour
        // here. This reason replaces one about depths, as a single reason is enough to stop the
        // copy.
        if (components != 1 && components != 3 && components != 4) {
            check.problem = "it has " + std::to_string(components) + " colour channels";
        }
        return check;
    }

    // A method of -1 means no colr box was seen, and an enumerated space of -1 that the chosen box
    // names none.
    int colourBoxes = 0, approxOne = 0, method = -1, enumerated = -1, components = 0, paletteColumns = 0;
    int opacity = 0, depth = 0;
    bool bpcc = false;
    std::uint64_t codeStreamAt = 0;
    // Walks the boxes of [start, end): the header box is entered, the others skipped.
    auto walk = [&](auto&& self, std::uint64_t at, std::uint64_t end) -> void {
        std::vector<std::uint8_t> head;
        // A box needs at least the eight bytes of length and type; fewer left before `end` finish
        // the walk.
        while (at + 8 <= end && ReadAt(file, at, 8, head)) {
            std::uint64_t length = Big32(head, 0);
            const std::string type(head.begin() + 4, head.end());
            std::uint64_t header = 8;
            // A length of 1 says that the real one follows the type as 64 bits, which makes the
            // box header 16 bytes long.
            if (length == 1) {
                std::vector<std::uint8_t> large;
                if (!ReadAt(file, at + 8, 8, large)) return;
                length = (std::uint64_t{Big32(large, 0)} << 32) | Big32(large, 4);
                header = 16;
            }
            // A length of 0 means that the box reaches to the end of what encloses it.
            if (length == 0) length = end - at;
            // A length shorter than the box's own header would keep the walk from moving on, and
            // one past `end` would leave the enclosing box. The walk stops at either, and what
            // earlier boxes gave still counts.
            if (length < header || at + length > end) return;
            const std::uint64_t bodySize = length - header;
            std::vector<std::uint8_t> body;
            const bool small = bodySize <= kMaxHeaderBox;
            if (type == "jp2h") {
                // The contents of jp2h are boxes themselves, so the same walk runs over them with
                // the end of jp2h as its limit.
                self(self, at + header, at + length);
            } else if (type == "jp2c") {
                // Only the first code stream counts; a JPX file can hold several.
                if (codeStreamAt == 0) codeStreamAt = at + header;
            } else if (small && (type == "ihdr" || type == "bpcc" || type == "colr" || type == "pclr" || type == "cdef") &&
                       ReadAt(file, at + header, static_cast<std::size_t>(bodySize), body)) {
                // The component count is at byte 8 and the depth at byte 10, coded as in SIZ. A
                // depth byte of 255 says that the components differ and that a bpcc box lists
                // them.
                if (type == "ihdr" && body.size() >= 14) {
                    components = static_cast<int>(Big16(body, 8));
                    if (body[10] == 255) bpcc = true;
                    else depth = (body[10] & 0x7F) + 1;
                }
                if (type == "bpcc") bpcc = true;
                if (type == "colr" && body.size() >= 3) {
                    ++colourBoxes;
                    if (body[2] == 1) ++approxOne;
                    // The first colr box is kept until one with APPROX 1 replaces it. With an sRGB
                    // box of APPROX 2 followed by an ICC box (method 2) of APPROX 1, method ends
                    // as 2 and enumerated as -1.
                    if (method < 0 || body[2] == 1) {
                        method = body[0];
                        enumerated = method == 1 && body.size() >= 7 ? static_cast<int>(Big32(body, 3)) : -1;
                    }
                }
                // Byte 2 is the number of columns, that is the channels that the palette makes out
                // of the coded component.
                if (type == "pclr" && body.size() >= 3) paletteColumns = body[2];
                if (type == "cdef" && body.size() >= 2) {
                    const unsigned n = Big16(body, 0);
                    // An entry is six bytes: channel, type, association. Types 1 and 2 are
                    // opacity, plain and premultiplied, and both are taken off the colour count.
                    for (unsigned i = 0; i < n && 2 + 6 * i + 6 <= body.size(); ++i) {
                        const unsigned kind = Big16(body, 2 + 6 * i + 2);
                        if (kind == 1 || kind == 2) ++opacity;
                    }
                }
            }
            at += length;
        }
    };
    walk(walk, 0, size);
    // Four components with one opacity channel leave 3; a single component with a palette of three
    // columns gives 3 as well.
    check.colourChannels = (paletteColumns > 0 ? paletteColumns : components) - opacity;
    // The depths in the code stream itself are compared too, since the header boxes may state one
    // common depth where SIZ has several.
    if (codeStreamAt != 0 && ReadAt(file, codeStreamAt, static_cast<std::size_t>(std::min<std::uint64_t>(size - codeStreamAt, 42 + 3 * 16384)), bytes)) {
        int sizComponents = 0;
        if (SizDepths(bytes, sizComponents).size() > 1) bpcc = true;
    }
    // Without a usable ihdr box depth is still 0, so such a file also ends up here with a problem.
    if (bpcc) check.problem = "its components have different depths";
    else if (depth < 1 || depth > 38) check.problem = "its depth is not 1 to 38 bits";
    if (check.colourChannels != 1 && check.colourChannels != 3 && check.colourChannels != 4) {
        check.problem = "it has " + std::to_string(check.colourChannels) + " colour channels";
    }
    // A single colr box needs no mark. Among several exactly one must have APPROX 1, so two marked
    // boxes are set aside just as none would be.
    if (colourBoxes > 1 && approxOne != 1) {
        check.colourProblem = "several colour specifications, none marked as the best";
    } else if (method < 1 || method > 3) {
        check.colourProblem = "a colour specification of method " + std::to_string(method);
    } else if (enumerated == 19) {
        check.colourProblem = "the CIEJab colour space";
    }
    return check;
}

// For a size that fits 32 bits the result is 85 bytes: signature 12, file type 20, header 45 (8 +
// 22 + 15) and 8 for the code stream box's header. The caller has to add them to the stream's
// /Length.
std::string Jp2Wrapper(const JpxArchivalCheck& check, std::uint32_t width, std::uint32_t height, std::uint64_t size) {
    auto big32 = [](std::uint64_t v) {
        return std::string{static_cast<char>((v >> 24) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
                           static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
    };
    const int channels = check.colourChannels;
    const std::uint32_t enumerated = channels == 1 ? 17 : channels == 4 ? 12 : 16;  // gray, CMYK, sRGB
    std::string ihdr = big32(22) + "ihdr" + big32(height) + big32(width);
    ihdr += static_cast<char>(channels >> 8);
    ihdr += static_cast<char>(channels & 0xFF);
    // SIZ and ihdr code depth and sign the same way, so the byte is passed on unchanged.
    ihdr += static_cast<char>(check.depthByte);
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    ihdr += std::string("\x07\x00\x00", 3);  // wavelet coding, colour space known, no IPR
    const std::string colr = big32(15) + "colr" + std::string("\x01\x00\x00", 3) + big32(enumerated);
    std::string out = big32(12) + "jP  \r\n\x87\n";
    out += big32(20) + "ftypjp2 " + big32(0) + "jp2 ";
    out += big32(8 + ihdr.size() + colr.size()) + "jp2h" + ihdr + colr;
    // The box length counts its own header. Where size + 8 no longer fits 32 bits, the field is
    // set to 1 and 64 bits follow, which makes the header 16 bytes.
    if (size + 8 <= 0xFFFFFFFFull) {
        out += big32(size + 8) + "jp2c";
    } else {
        out += big32(1) + "jp2c" + big32((size + 16) >> 32) + big32(size + 16);
    }
    return out;
}

bool WriteJpxRecoded(PdfPage& page, const std::string& path, bool codeStream) {
    OpjStream stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    OpjCodec codec(opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!stream || !codec) return page.Fail("the JPEG 2000 file could not be read again");
    opj_set_error_handler(codec.get(), OpjIgnore, nullptr);
    opj_set_warning_handler(codec.get(), OpjIgnore, nullptr);
    opj_set_info_handler(codec.get(), OpjIgnore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* raw = nullptr;
    // A failed header read may still have made an image, so it is destroyed here; after this point
    // OpjImage owns it.
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(stream.get(), codec.get(), &raw)) {
        opj_image_destroy(raw);
        return page.Fail("the JPEG 2000 file could not be decoded to be coded again");
    }
    OpjImage image(raw);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        return page.Fail("the JPEG 2000 file could not be decoded to be coded again");
    }
    const std::uint32_t width = image->x1 - image->x0;
    const std::uint32_t height = image->y1 - image->y0;
    // The colour components in order and the first opacity channel, all of the full size.
    std::vector<const opj_image_comp_t*> colour;
    const opj_image_comp_t* alpha = nullptr;
    for (std::uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // The loops below index every component by the same pixel number, so a subsampled one is
        // refused. The limits on prec keep the shifts valid and range above 0.
        if (comp.data == nullptr || comp.w != width || comp.h != height || comp.prec == 0 || comp.prec > 31) {
            return page.Fail("a JPEG 2000 component of another size cannot be coded again");
        }
        if (comp.alpha != 0) {
            if (!alpha) alpha = &comp;
        } else {
            colour.push_back(&comp);
        }
    }
    // Two colour channels are taken as gray (the second is dropped: it has no place in gray or
    // RGB); more than three are taken as their first three.
    const int channels = colour.size() >= 3 ? 3 : 1;
    if (colour.empty()) return page.Fail("the JPEG 2000 file has no colour component");
    int precision = 0;
    // Only the channels that are written count: one 12-bit channel among three puts all of them at
    // 16 bits.
    for (int k = 0; k < channels; ++k) precision = std::max(precision, static_cast<int>(colour[k]->prec));
    const int bits = precision > 8 ? 16 : 8;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * (bits / 8);
    std::vector<std::uint8_t> samples(rowBytes * height);
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    for (int k = 0; k < channels; ++k) {
        const opj_image_comp_t& comp = *colour[k];
        const std::int64_t low = comp.sgnd ? -(std::int64_t{1} << (comp.prec - 1)) : 0;
        const std::int64_t range = (std::int64_t{1} << comp.prec) - 1;
        for (std::size_t i = 0; i < pixels; ++i) {
            // Subtracting low moves signed samples to start at 0: for 8 signed bits, -128 becomes
            // 0 and 127 becomes 255. A 4-bit sample of 10 is then scaled to (10 * 255 + 7) / 15 =
            // 170.
            const std::int64_t v = std::clamp<std::int64_t>(comp.data[i] - low, 0, range);
            // Samples of fewer bits are spread over the whole range, exactly invertibly.
            const std::uint64_t scaled = (static_cast<std::uint64_t>(v) * top + static_cast<std::uint64_t>(range) / 2) /
                                         static_cast<std::uint64_t>(range);
            // Channels are interleaved: green (k = 1) of pixel 2 in a 16-bit RGB image starts at
            // byte (2 * 3 + 1) * 2 = 14.
            const std::size_t at = (i * channels + static_cast<std::size_t>(k)) * (bits / 8);
            // PDF reads 16-bit samples with the high byte first.
            if (bits == 16) {
                samples[at] = static_cast<std::uint8_t>(scaled >> 8);
                samples[at + 1] = static_cast<std::uint8_t>(scaled & 0xFF);
            } else {
                samples[at] = static_cast<std::uint8_t>(scaled);
            }
        }
    }
    std::vector<std::uint8_t> opacity;
    if (alpha) {
        const std::int64_t low = alpha->sgnd ? -(std::int64_t{1} << (alpha->prec - 1)) : 0;
        const std::int64_t range = (std::int64_t{1} << alpha->prec) - 1;
        // The mask has 8 bits even beside 16-bit colour. Adding half the range rounds to the
        // nearest value: a 16-bit 32768 becomes 128.
        opacity.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::int64_t v = std::clamp<std::int64_t>(alpha->data[i] - low, 0, range);
            opacity[i] = static_cast<std::uint8_t>((v * 255 + range / 2) / range);
        }
    }

    PdfDocument& document = page.document;
    PdfOutputStream& out = document.Stream();
    CodedBytes coded;
    const std::uint8_t* base = samples.data();
    // Compression comes before BeginImageObject, so a failure here leaves no half-written object
    // in the document.
    if (!DeflateRows(document.GetTrace(), rowBytes, height, [base, rowBytes](std::uint32_t y) { return base + y * rowBytes; },
                     coded)) {
        return page.Fail("the JPEG 2000 samples could not be compressed");
    }
    const std::uint32_t number = page.BeginImageObject();
    page.imageObjectNumber = number;
    // The dictionary refers to the length and mask objects before they are written, so their
    // numbers are taken now. A mask of 0 means none, as no PDF object in use has that number.
    const std::int32_t length = document.NextObjectNumber();
    const std::int32_t mask = alpha ? document.NextObjectNumber() : 0;
    out.Write(Format("%ld 0 obj\n<</Type /XObject /Subtype /Image /Width %lu /Height %lu /BitsPerComponent %d\n"
                     "/ColorSpace /%s /Filter /FlateDecode /Length %ld 0 R",
                     static_cast<long>(number), static_cast<unsigned long>(width), static_cast<unsigned long>(height), bits,
                     channels == 3 ? "DeviceRGB" : "DeviceGray", static_cast<long>(length)));
    if (mask) out.Write(Format(" /SMask %ld 0 R", static_cast<long>(mask)));
    out.Write(">>\nstream\n");
    out.Write(coded.data(), coded.size());
    out.Write("\nendstream\nendobj\n");
    WriteLengthObject(document, length, coded.size());
    if (mask) {
        // The mask is an object of its own and can only start once the image's endobj is out.
        const std::uint8_t* a = opacity.data();
        if (!WriteAlphaMask(document, mask, width, height, [a, width](std::uint32_t y) { return a + std::size_t{y} * width; })) {
            return page.Fail("the opacity channel could not be written");
        }
    }
    return true;
}

}  // namespace quorvel
