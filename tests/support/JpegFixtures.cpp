/*
 * Makes JPEG files with libjpeg from a computed gradient, decodes JPEG streams back into samples,
 * and assembles EXIF blocks and segments byte by byte. Both public decoders share one helper that
 * turns libjpeg's fatal errors into a false result through a long jump; one then expands its
 * samples to RGB, the other hands them on as they came. The orientation function works on pixels
 * alone and needs no JPEG.
 */
#include "support/JpegFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

#include "support/TestSupport.h"

namespace quorvel::test {

// Red rises from left to right and green from top to bottom, while blue stays at 160, so a
// swapped, mirrored or turned picture differs from the original.
std::vector<std::uint8_t> TestGradient(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Dividing by width - 1 lets the last column reach exactly 255: at width 16, column 5
            // gets 5 * 255 / 15 = 85. A single column would divide by zero and takes 128 instead.
            p[0] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 128);
            p[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 128);
            p[2] = static_cast<std::uint8_t>(160);
        }
    }
    return rgb;
}

// The standard libjpeg error handler stays in place here, and it exits the process on a fatal
// error, so the spec must be one that libjpeg accepts.
std::string WriteTestJpeg(const std::string& path, const JpegSpec& spec) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler has to be set before jpeg_create_compress, which can already report
    // errors.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB, out = JCS_YCbCr;
    // Every other kind, "ycbcr" among them, keeps the three components and the YCbCr output set
    // above.
    if (spec.kind == "gray") components = 1, in = JCS_GRAYSCALE, out = JCS_GRAYSCALE;
    else if (spec.kind == "rgb") out = JCS_RGB;
    else if (spec.kind == "cmyk") components = 4, in = JCS_CMYK, out = JCS_CMYK;
    else if (spec.kind == "ycck") components = 4, in = JCS_CMYK, out = JCS_YCCK;
    else if (spec.kind == "two") components = 2, in = JCS_UNKNOWN, out = JCS_UNKNOWN;
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    // The order matters: jpeg_set_defaults needs the input colour space and resets the density,
    // and jpeg_set_colorspace decides anew whether a JFIF header is written. The spec's own values
    // must therefore come after both.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, out);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    cinfo.write_JFIF_header = spec.jfif ? TRUE : FALSE;
    cinfo.density_unit = static_cast<UINT8>(spec.densityUnit);
    cinfo.X_density = static_cast<UINT16>(spec.xDensity);
    cinfo.Y_density = static_cast<UINT16>(spec.yDensity);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<std::uint8_t> rgb = TestGradient(spec.width, spec.height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(spec.width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < spec.width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * spec.width + x) * 3];
            std::uint8_t* q = &row[static_cast<std::size_t>(x) * components];
            // The weights add up to 256, so the shift by 8 keeps white at 255. The four-component
            // case stores complements of RGB and leaves black at 0.
            if (components == 1) q[0] = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            else if (components == 2) q[0] = p[0], q[1] = p[1];
            else if (components == 3) q[0] = p[0], q[1] = p[1], q[2] = p[2];
            else q[0] = static_cast<std::uint8_t>(255 - p[0]), q[1] = static_cast<std::uint8_t>(255 - p[1]),
                 q[2] = static_cast<std::uint8_t>(255 - p[2]), q[3] = 0;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    // The file is read back only after fclose, which flushes the last buffered bytes.
    return ReadFile(path);
}

namespace {

// The manager must stay the first member: the error handler gets a pointer to it and casts that to
// the whole struct to reach the jump buffer.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Plain C objects only between setjmp and the library calls.
bool DecodeWithLibjpeg(const std::string& jpeg, jpeg_decompress_struct& cinfo, JpegFailure& failure,
                       std::vector<std::uint8_t>& samples) {
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); };
    // setjmp returns 0 on the direct call and 1 when the handler jumps back. The callers pass a
    // zeroed cinfo, so it can be destroyed even if creating it was what failed.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    samples.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = samples.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Writes 0x0112 as the bytes 01 12 in big-endian order and as 12 01 in little-endian order.
void Put16(std::string& out, unsigned value, bool little) {
    const char high = static_cast<char>((value >> 8) & 0xFF), low = static_cast<char>(value & 0xFF);
    out += little ? low : high;
    out += little ? high : low;
}

// The halves follow the byte order too: 8 becomes 00 00 00 08 or, in little-endian order, 08 00 00
// 00.
void Put32(std::string& out, std::uint32_t value, bool little) {
    Put16(out, little ? value & 0xFFFF : value >> 16, little);
    Put16(out, little ? value >> 16 : value & 0xFFFF, little);
}

}  // namespace

RgbImage DecodeJpeg(const std::string& jpeg) {
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    std::vector<std::uint8_t> samples;
    RgbImage image;
    if (!DecodeWithLibjpeg(jpeg, cinfo, failure, samples)) return image;
    // Destroying the decompressor releases its memory but leaves these plain fields readable.
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    const int components = cinfo.output_components;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(components)) {
        for (int c = 0; c < 3; ++c) image.pixels.push_back(samples[i + (components == 3 ? c : 0)]);
    }
    return image;
}

std::vector<std::uint8_t> DecodeJpegSamples(const std::string& jpeg, int& components) {
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    std::vector<std::uint8_t> samples;
    // Set ahead of decoding, so a failed stream reports 0 components along with its empty result.
    components = 0;
    if (!DecodeWithLibjpeg(jpeg, cinfo, failure, samples)) return {};
    components = cinfo.output_components;
    return samples;
}

std::string WithExifSegment(const std::string& jpeg, const std::string& tiffBlock) {
    // The default position is behind the two-byte start marker. With a JFIF segment (marker FF E0)
    // it moves to that segment's end: the length at bytes 4 and 5 counts itself but not the
    // marker, so a length of 16 gives 4 + 16 = 20.
    std::size_t at = 2;
    if (jpeg.size() > 6 && static_cast<unsigned char>(jpeg[3]) == 0xE0) {
        at = 4 + ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[4])) << 8) |
                  static_cast<unsigned char>(jpeg[5]));
    }
    // The explicit length of 6 keeps both zero bytes, where a plain C string would end at the
    // first.
    const std::string data = std::string("Exif\0\0", 6) + tiffBlock;
    std::string segment = "\xFF\xE1";
    // The length field includes its own two bytes, which leaves at most 65527 bytes for the TIFF
    // block in a 16-bit length.
    Put16(segment, static_cast<unsigned>(data.size() + 2), false);
    return jpeg.substr(0, at) + segment + data + jpeg.substr(at);
}

std::string ExifBlock(int orientation, bool littleEndian) {
    std::string block = littleEndian ? "II" : "MM";
    Put16(block, 42, littleEndian);
    Put32(block, 8, littleEndian);   // the first directory, right behind the header
    Put16(block, 1, littleEndian);   // one entry
    Put16(block, 0x0112, littleEndian);
    Put16(block, 3, littleEndian);   // SHORT
    Put32(block, 1, littleEndian);   // one value, in the first two bytes of the field
    Put16(block, static_cast<unsigned>(orientation), littleEndian);
    // Fills up the entry's four-byte value field, since a SHORT takes only the first two.
    Put16(block, 0, littleEndian);
    Put32(block, 0, littleEndian);   // no further directory
    return block;
}

// Walks over the shown picture and looks up the stored pixel for each place, so no place stays
// unfilled. Orientations 5 to 8 swap width and height. With 6 and a stored picture of 4 by 2, the
// result is 2 by 4 and its top left pixel comes from x = 0, y = 1, the stored bottom left: a
// quarter turn clockwise. Values outside 2 to 8 copy the picture as it is.
RgbImage Oriented(const RgbImage& stored, int orientation) {
    const int w = stored.width, h = stored.height;
    const bool swapped = orientation >= 5 && orientation <= 8;
    RgbImage shown;
    shown.width = swapped ? h : w;
    shown.height = swapped ? w : h;
    shown.pixels.resize(stored.pixels.size());
    for (int v = 0; v < shown.height; ++v) {
        for (int u = 0; u < shown.width; ++u) {
            // The stored pixel shown at column u, row v.
            int x = u, y = v;
            switch (orientation) {
                case 2: x = w - 1 - u; break;
                case 3: x = w - 1 - u, y = h - 1 - v; break;
                case 4: y = h - 1 - v; break;
                case 5: x = v, y = u; break;
                case 6: x = v, y = h - 1 - u; break;
                case 7: x = w - 1 - v, y = h - 1 - u; break;
                case 8: x = w - 1 - v, y = u; break;
                default: break;
            }
            for (int c = 0; c < 3; ++c) {
                shown.pixels[(static_cast<std::size_t>(v) * shown.width + u) * 3 + c] =
                    stored.pixels[(static_cast<std::size_t>(y) * w + x) * 3 + c];
            }
        }
    }
    return shown;
}

}  // namespace quorvel::test
