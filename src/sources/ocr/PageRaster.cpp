/*
 * Decodes one page of an image file into a PageRaster of 1-bit, 8-bit gray or 24-bit red, green,
 * blue pixels, and turns or shrinks such rasters. DecodePageRaster picks the decoder by file
 * extension; the decoder learns the picture's size, calls Allocate, then fills the rows, and a
 * failure comes back as false with the reason in `why`. In a 1-bit raster a set bit is black. The
 * orientation found in a JPEG or PNG is noted in the raster, not applied, so Oriented must be
 * called for an upright picture. Oriented, Turned and Reduced leave their source as it is and
 * return a new raster, which has no pixels when Allocate refuses its size.
 */
#include "sources/ocr/PageRaster.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include "pdf/ImageFileTypes.h"
#include "sources/ExifOrientation.h"
#include "sources/JpegErrors.h"
#include "sources/PngChunks.h"
#include "sources/raster/BmpReader.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/GifReader.h"
#include "sources/raster/PnmReader.h"
#include "sources/WholeFile.h"
#include "sources/heif/HeifFile.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace quorvel {

namespace {

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 * 256 >> 8 =
// 255, pure red 255 * 77 >> 8 = 76.
std::uint8_t Luma(unsigned r, unsigned g, unsigned b) { return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8); }

// ---- JPEG ----

struct JpegResult {
    // Set as the last step of DecodeJpegRows, so any earlier return or jump leaves it false.
    bool ok = false;
    // A plain array, not a std::string, because the function that fills it can be left by a long
    // jump.
    char message[JMSG_LENGTH_MAX] = {};
};

// The long jump of libjpeg's errors lands here: no C++ object lives in this function.
void DecodeJpegRows(std::FILE* file, PageRaster* raster, JpegResult* result, bool colour) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    // setjmp returns 0 when first called and non-zero when a libjpeg error jumps back. It has to
    // stand before the first call that can fail, or the jump would have no valid target.
    if (setjmp(errors.jump)) {
        std::snprintf(result->message, sizeof result->message, "%s", errors.message);
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg turns YCCK into CMYK but converts neither to RGB or gray, so both are taken as CMYK
    // here and converted by hand in the row loop.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // A file with one or two components has no colour to give and is decoded to 8-bit gray even
    // when colour was asked for.
    colour = colour && cinfo.num_components >= 3;
    cinfo.out_color_space = cmyk ? JCS_CMYK : colour ? JCS_RGB : JCS_GRAYSCALE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    // output_width and output_height are valid from jpeg_start_decompress on, so the raster cannot
    // be allocated earlier.
    if (!raster->Allocate(cinfo.output_width, cinfo.output_height, colour ? 24 : 8)) {
        std::snprintf(result->message, sizeof result->message, "the image is too large to read its text");
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // Unit 1 is dots per inch and 2 dots per centimetre: 118 per centimetre becomes 118 * 2.54 =
    // 299.72 dpi. Other units give a mere aspect ratio, so the raster's resolution is left
    // untouched.
    if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
        const double per = cinfo.density_unit == 2 ? 2.54 : 1.0;
        raster->xDpi = cinfo.X_density * per;
        raster->yDpi = cinfo.Y_density * per;
    }
    JSAMPROW row = nullptr;
    // The row of four inks per pixel comes from libjpeg's own image pool, so
    // jpeg_destroy_decompress frees it on the error path too; a vector here would be skipped by
    // the long jump.
    JSAMPLE* line = cmyk ? static_cast<JSAMPLE*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                             JPOOL_IMAGE, 4 * cinfo.output_width))
                         : nullptr;
    // Adobe's CMYK JPEGs store the inks inverted.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* out = raster->Row(cinfo.output_scanline);
        // Gray and RGB rows are decoded straight into the raster, whose layout is the same as
        // libjpeg's; CMYK rows go through `line` first.
        row = cmyk ? line : out;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                unsigned ink[4];
                // After this step 0 means no ink and 255 full ink, whichever way the file stores
                // it.
                for (int k = 0; k < 4; ++k) ink[k] = inverted ? 255u - line[4 * x + k] : line[4 * x + k];
                if (colour) {
                    // Each colour is what its ink lets through, dimmed by black: cyan 55 and black
                    // 51 give red (255 - 55) * (255 - 51) / 255 = 160.
                    for (int k = 0; k < 3; ++k) out[3 * x + k] = static_cast<std::uint8_t>((255 - ink[k]) * (255 - ink[3]) / 255);
                    continue;
                }
                // The gray path adds black to the brightness of the three inks. The sum can reach
                // 510, so it is cut off at 255 before being turned into lightness; without that
                // the subtraction would wrap around.
                const unsigned dark = Luma(ink[0], ink[1], ink[2]) + ink[3];
                out[x] = static_cast<std::uint8_t>(dark >= 255 ? 0 : 255 - dark);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Reached after jpeg_finish_decompress, so an error raised while finishing still counts as a
    // failure.
    result->ok = true;
}

bool DecodeJpeg(const std::string& path, PageRaster& raster, std::string& why, bool colour) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return (why = "cannot be read"), false;
    // Reading the orientation moves the file position, hence the rewind: libjpeg has to start at
    // the first byte.
    const int orientation = ReadJpegOrientation(file.get());
    std::rewind(file.get());
    JpegResult result;
    DecodeJpegRows(file.get(), &raster, &result, colour);
    if (!result.ok) return (why = result.message[0] ? result.message : "the JPEG data cannot be decoded"), false;
    raster.orientation = orientation;
    return true;
}

// ---- PNG ----

bool DecodePng(const std::string& path, PageRaster& raster, std::string& why) {
    // libpng's simplified interface needs the struct zeroed and its version set before the first
    // call; it then reports errors through the return value and `message` instead of a long jump.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return (why = image.message), false;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // Asking for a format without alpha makes libpng blend transparent pixels onto the background
    // given to png_image_finish_read. Palette and 16-bit files are brought to 8 bits per channel
    // by the same request.
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    if (!raster.Allocate(image.width, image.height, colour ? 24 : 8)) {
        // A successful begin leaves the reader open inside `image`. Giving up before
        // png_image_finish_read therefore has to free it here.
        png_image_free(&image);
        return (why = "the image is too large to read its text"), false;
    }
    // Transparent pixels are shown on white, as the page shows them.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, raster.pixels.data(), static_cast<png_int_32>(raster.stride), nullptr)) {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    // The simplified interface does not hand out the pHYs chunk, so the file is opened a second
    // time for orientation and resolution. The pixels are complete by now: if this open or the
    // chunk walk fails, the picture is still returned.
    File file(std::fopen(path.c_str(), "rb"));
    if (file) {
        raster.orientation = ReadPngOrientation(file.get());
        std::string error;
        WalkPngChunks(file.get(), [&](const PngChunk& chunk) {
            // pHYs holds two 4-byte densities and a unit byte, 9 bytes in all; a chunk of another
            // length is passed over.
            if (!chunk.Is("pHYs") || chunk.length != 9) return true;
            std::uint8_t data[9];
            if (std::fseek(file.get(), chunk.dataOffset, SEEK_SET) != 0 || std::fread(data, 1, 9, file.get()) != 9) return true;
            // PNG numbers are big-endian, with the highest byte first.
            const auto u32 = [&](int at) {
                return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
            };
            if (data[8] == 1) {  // pixels per metre
                // 0.0254 metres make an inch: 11811 pixels per metre become 299.9994 dpi.
                raster.xDpi = u32(0) * 0.0254;
                raster.yDpi = u32(4) * 0.0254;
            }
            return true;
        }, error);
    }
    return true;
}

// ---- TIFF ----

bool FromCtImage(const CtImage& image, PageRaster& raster) {
    const int bits = image.BitsPerPixel();
    const std::uint32_t w = image.Width(), h = image.Height();
    // Sources of 1 and 24 bits keep their depth; the others are expanded to 8-bit gray through the
    // palette.
    if (!raster.Allocate(w, h, bits == 24 ? 24 : bits == 1 ? 1 : 8)) return false;
    const std::uint8_t* pal = image.palette.get();
    // Palette entries take 4 bytes in the order blue, green, red, unused. An index past the
    // palette's end counts as white instead of reading beyond it.
    const auto gray = [&](unsigned index) {
        if (!pal || 4 * index + 2 >= image.paletteBytes) return std::uint8_t{255};
        return Luma(pal[4 * index + 2], pal[4 * index + 1], pal[4 * index]);
    };
    // Which bit value is the darker one depends on the palette. Equal entries or no palette give
    // false, which treats 0 as black.
    const bool oneIsBlack = bits == 1 && gray(1) < gray(0);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.TopRow(y);
        std::uint8_t* out = raster.Row(y);
        if (bits == 24) {
            for (std::uint32_t x = 0; x < w; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else if (bits == 1) {
            // Whole bytes are copied, inverted when 0 is black. This may also set the padding bits
            // after the last pixel, so code that reads the raster has to stop at its width.
            for (std::size_t k = 0; k < raster.stride; ++k) out[k] = oneIsBlack ? in[k] : static_cast<std::uint8_t>(~in[k]);
        } else if (bits == 4) {
            // Two pixels share a byte, the left one in the high four bits: x = 2 reads the high
            // half of in[1], x = 3 its low half.
            for (std::uint32_t x = 0; x < w; ++x) out[x] = gray((in[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        } else {
            for (std::uint32_t x = 0; x < w; ++x) out[x] = gray(in[x]);
        }
    }
    // The resolution is taken over when the file states both directions, so that a reader's
    // assumed value does not pass for a measured one.
    if (image.xDpiFromFile && image.yDpiFromFile) {
        raster.xDpi = image.xDpi;
        raster.yDpi = image.yDpi;
    }
    return true;
}

bool DecodeTiff(const std::string& path, int page, PageRaster& raster, std::string& why, Trace& trace) {
    CtImageTIF tiff(trace);
    if (!tiff.Open(path)) return (why = tiff.LastError()), false;
    if (!tiff.DecodePage(page)) return (why = tiff.LastError()), false;
    // FromCtImage fails solely when Allocate does, so this one reason covers it.
    if (!FromCtImage(tiff, raster)) return (why = "the page is too large to read its text"), false;
    return true;
}

// ---- BMP ----

bool DecodeBmp(const std::string& path, PageRaster& raster, std::string& why) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return (why = "cannot be read"), false;
    BmpImage image;
    if (!ReadBmp(file.get(), image, why)) return false;
    // Unlike the TIFF path, 1-bit bitmaps become 8-bit gray here, since their two palette colours
    // may be any shades.
    if (!raster.Allocate(image.width, image.height, image.bitsPerPixel == 24 ? 24 : 8)) {
        return (why = "the image is too large to read its text"), false;
    }
    const int bits = image.bitsPerPixel;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.pixels.data() + y * image.rowBytes;
        std::uint8_t* out = raster.Row(y);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (bits == 24) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
                continue;
            }
            // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads in[1] shifted
            // right by 5; at 4 bits, x = 3 reads the low half of in[1].
            const unsigned index = bits == 8 ? in[x] : bits == 4 ? (in[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                                 : (in[x / 8] >> (7 - x % 8)) & 1;
            // A file may use more indices than its palette has entries; those take a default
            // BmpColor.
            const BmpColor c = index < image.palette.size() ? image.palette[index] : BmpColor{};
            out[x] = Luma(c.red, c.green, c.blue);
        }
    }
    return true;
}

// ---- JPEG 2000 ----

void Ignore(const char*, void*) {}

bool DecodeJpeg2000(const std::string& path, PageRaster& raster, std::string& why) {
    File probe(std::fopen(path.c_str(), "rb"));
    unsigned char head[4] = {};
    if (!probe || std::fread(head, 1, 4, probe.get()) != 4) return (why = "cannot be read"), false;
    probe.reset();
    // A bare code stream opens with its start marker followed by the SIZ marker. The content, not
    // the extension, picks the codec, so a code stream named .jp2 still decodes.
    const bool codeStream = head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51;
    struct Parts {
        opj_stream_t* stream = nullptr;
        opj_codec_t* codec = nullptr;
        opj_image_t* image = nullptr;
        // Frees whatever was created so far on each of the early returns below; members that were
        // never set stay null and are skipped.
        ~Parts() {
            if (image) opj_image_destroy(image);
            if (codec) opj_destroy_codec(codec);
            if (stream) opj_stream_destroy(stream);
        }
    } p;
    p.stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    p.codec = opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!p.stream || !p.codec) return (why = "cannot be read"), false;
    opj_set_error_handler(p.codec, Ignore, nullptr);
    opj_set_warning_handler(p.codec, Ignore, nullptr);
    opj_set_info_handler(p.codec, Ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The order is fixed by openjpeg: set up, read the header (which creates the image), decode,
    // then finish. The short-circuit stops at the first step that fails.
    if (!opj_setup_decoder(p.codec, &parameters) || !opj_read_header(p.stream, p.codec, &p.image) ||
        !opj_decode(p.codec, p.stream, p.image) || !opj_end_decompress(p.codec, p.stream)) {
        return (why = "the JPEG 2000 data cannot be decoded"), false;
    }
    const opj_image_t& image = *p.image;
    if (image.numcomps == 0) return (why = "the JPEG 2000 image has no components"), false;
    const opj_image_comp_t& first = image.comps[0];
    const std::uint32_t w = first.w, h = first.h;
    // Images of one or two components, or marked as gray, give a gray raster from component 0
    // alone.
    const bool colour = image.numcomps >= 3 && image.color_space != OPJ_CLRSPC_GRAY;
    // The components that will be read must share one size, because a single index addresses them
    // all below. A precision of 1 to 31 keeps the shifts in `sample` valid and its divisor above
    // zero.
    for (std::uint32_t c = 0; c < (colour ? 3u : 1u); ++c) {
        if (image.comps[c].w != w || image.comps[c].h != h || !image.comps[c].data || image.comps[c].prec == 0 ||
            image.comps[c].prec > 31) {
            return (why = "the JPEG 2000 components are subsampled, which text reading does not take"), false;
        }
    }
    if (!raster.Allocate(w, h, colour ? 24 : 8)) return (why = "the image is too large to read its text"), false;
    const auto sample = [&](std::uint32_t c, std::size_t i) {
        const opj_image_comp_t& comp = image.comps[c];
        long long v = comp.data[i];
        // Signed samples are moved up by half their range: at 8 bits, -128 becomes 0 and 127
        // becomes 255.
        if (comp.sgnd) v += 1LL << (comp.prec - 1);
        const long long top = (1LL << comp.prec) - 1;
        // Values outside the declared precision are clamped, as they would otherwise wrap when cut
        // to 8 bits. A 12-bit 2048 then scales to 2048 * 255 / 4095 = 127.
        v = v < 0 ? 0 : v > top ? top : v;
        return static_cast<std::uint8_t>(v * 255 / top);
    };
    const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* out = raster.Row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (!colour) {
                out[x] = sample(0, i);
            } else {
                for (std::uint32_t c = 0; c < 3; ++c) out[3 * x + c] = cmyk ? 255 - sample(c, i) : sample(c, i);
            }
        }
    }
    return true;
}

// ---- PBM, PGM, PPM ----

bool DecodePnm(const std::string& path, int page, PageRaster& raster, std::string& why) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return (why = "cannot be read"), false;
    const long size = std::ftell(file.get());
    std::rewind(file.get());
    PnmReader reader(file.get(), static_cast<std::uint64_t>(size < 0 ? 0 : size));
    // The images of a file follow one another, so page n is reached by reading each header before
    // it and skipping its rows. When NextImage fails without an error text, the file has simply
    // ended.
    for (int i = 0;; ++i) {
        if (!reader.NextImage()) return (why = reader.Error().empty() ? "the file has no such image" : reader.Error()), false;
        if (i == page) break;
        if (!reader.SkipRows()) return (why = reader.Error()), false;
    }
    const bool colour = reader.Kind() == PnmKind::Colour;
    if (!raster.Allocate(reader.Width(), reader.Height(), colour ? 24 : reader.Kind() == PnmKind::Bitmap ? 1 : 8)) {
        return (why = "the image is too large to read its text"), false;
    }
    for (std::uint32_t y = 0; y < reader.Height(); ++y) {
        const std::uint8_t* row = reader.ReadRow();
        if (!row) return (why = reader.Error()), false;
        if (!colour) {
            // Gray and bitmap rows are copied unchanged, which relies on the reader giving at
            // least `stride` bytes per row in the raster's own layout, with 1 as black in bitmaps.
            std::memcpy(raster.Row(y), row, raster.stride);
            continue;
        }
        // The reader hands colour rows out blue, green, red (as the raster encoders take them).
        std::uint8_t* out = raster.Row(y);
        for (std::uint32_t x = 0; x < reader.Width(); ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return true;
}

// ---- RGBA pictures (GIF frames, WebP, HEIF), shown on white as the page shows them ----

void RgbaOnWhite(const std::uint8_t* rgba, std::size_t stride, bool alpha, std::uint32_t w, std::uint32_t h,
                 PageRaster& raster) {
    // The raster must already be allocated as 24 bits with at least w x h pixels. The source
    // stride is separate from the step because rows may be padded.
    const int step = alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = rgba + y * stride;
        std::uint8_t* out = raster.Row(y);
        for (std::uint32_t x = 0; x < w; ++x, in += step) {
            const unsigned a = alpha ? in[3] : 255;
            // Blends with white and rounds to nearest by adding 127: black at alpha 128 gives (0 +
            // 255 * 127 + 127) / 255 = 127, while alpha 0 gives 255 for any colour.
            for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<std::uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
}

bool DecodeGif(const std::string& path, int page, PageRaster& raster, std::string& why) {
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(path, data, why)) return false;
    GifReader reader(std::move(data));
    if (!reader.Open()) return (why = reader.Error()), false;
    if (page >= reader.FrameCount()) return (why = "the file has no such frame"), false;
    // Frames may draw over what earlier ones left on the canvas, so all of them up to the wanted
    // one are played in order.
    for (int i = 0; i <= page; ++i) {
        if (!reader.NextFrame()) return (why = reader.Error()), false;
    }
    if (!raster.Allocate(reader.Width(), reader.Height(), 24)) return (why = "the image is too large to read its text"), false;
    const auto& canvas = reader.Canvas();
    RgbaOnWhite(reinterpret_cast<const std::uint8_t*>(canvas.data()), std::size_t{reader.Width()} * 4, true,
                reader.Width(), reader.Height(), raster);
    return true;
}

bool DecodeWebp(const std::string& path, int page, PageRaster& raster, std::string& why) {
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(path, data, why)) return false;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return (why = "the WebP data cannot be read"), false;
    // A still picture is decoded in one call and `page` is not looked at; animations go through
    // the frame decoder below.
    if (!features.has_animation) {
        int w = 0, h = 0;
        std::uint8_t* rgba = WebPDecodeRGBA(data.data(), data.size(), &w, &h);
        if (!rgba) return (why = "the WebP data cannot be decoded"), false;
        const bool ok = raster.Allocate(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 24);
        if (ok) RgbaOnWhite(rgba, static_cast<std::size_t>(w) * 4, true, raster.width, raster.height, raster);
        // The buffer belongs to libwebp's allocator and is released here whether or not the raster
        // could be allocated.
        WebPFree(rgba);
        return ok || ((why = "the image is too large to read its text"), false);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return (why = "the WebP decoder cannot be set up"), false;
    // MODE_RGBA leaves the colours not multiplied by alpha, as RgbaOnWhite expects; a
    // premultiplied mode would apply alpha twice.
    options.color_mode = MODE_RGBA;
    WebPData bytes{data.data(), data.size()};
    // The decoder keeps using the file's bytes, so `data` has to outlive it; being declared later,
    // the decoder is destroyed first.
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&bytes, &options),
                                                                          WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) return (why = "the WebP animation cannot be read"), false;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    for (int i = 0; i <= page; ++i) {
        if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
            return (why = "the WebP frame cannot be decoded"), false;
        }
    }
    if (!raster.Allocate(info.canvas_width, info.canvas_height, 24)) return (why = "the image is too large to read its text"), false;
    // `pixels` points into the decoder's own buffer, which holds until the next frame or the
    // decoder's end, so it is converted while the decoder is alive.
    RgbaOnWhite(pixels, std::size_t{info.canvas_width} * 4, true, info.canvas_width, info.canvas_height, raster);
    return true;
}

bool DecodeHeif(const std::string& path, int page, bool asStored, PageRaster& raster, std::string& why) {
    HeifFile file;
    if (!file.Open(path)) return (why = file.Error()), false;
    // The sign is tested first, because a negative page cast to size_t would become a huge index.
    if (page < 0 || static_cast<std::size_t>(page) >= file.Images().size()) return (why = "the file has no such image"), false;
    HeifFile::Picture picture;
    if (!file.Decode(file.Images()[static_cast<std::size_t>(page)], picture, asStored)) return (why = file.Error()), false;
    if (!raster.Allocate(picture.width, picture.height, 24)) return (why = "the image is too large to read its text"), false;
    RgbaOnWhite(picture.pixels, picture.stride, picture.alpha, picture.width, picture.height, raster);
    return true;
}

// Which source pixel shows at (x, y) of the picture seen with orientation `o`, for a stored
// raster of w x h.
void StoredPixel(int o, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, std::uint32_t& sx,
                 std::uint32_t& sy) {
    // Example for 6, a quarter turn clockwise, with a stored raster of 4 x 3: the view is 3 x 4,
    // and its top left (0, 0) comes from sx = 0, sy = 3 - 1 - 0 = 2, the stored bottom left. In
    // cases 5 to 8 the axes swap, so x must stay below h and y below w.
    switch (o) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: sx = x; sy = y; break;
    }
}

}  // namespace

// Makes a zeroed raster, which is black at 8 and 24 bits but white at 1 bit. Rows are rounded up
// to whole bytes, so 10 pixels at 1 bit take (10 + 7) / 8 = 2. An empty size, one above
// kMaxPageRasterBytes or a lack of memory gives false. Resolution and orientation are not touched,
// so callers can set them before or after.
bool PageRaster::Allocate(std::uint32_t w, std::uint32_t h, int bitsPerPixel) {
    if (w == 0 || h == 0) return false;
    const std::uint64_t rowBytes = (std::uint64_t{w} * static_cast<unsigned>(bitsPerPixel) + 7) / 8;
    if (rowBytes * h > kMaxPageRasterBytes) return false;
    try {
        pixels.assign(static_cast<std::size_t>(rowBytes * h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The size fields change after the memory has been obtained, so a refused request does not
    // announce a size without pixels behind it.
    width = w;
    height = h;
    bits = bitsPerPixel;
    stride = static_cast<std::size_t>(rowBytes);
    return true;
}

// Turns by the argument `o`, not by the raster's own `orientation`; values outside 1 to 8 count as
// 1, a plain copy. Orientations 5 to 8 swap width with height and the two resolutions with them.
// Each target pixel looks up its source through StoredPixel, so no target pixel is missed.
PageRaster PageRaster::Oriented(int o) const {
    if (o < 1 || o > 8) o = 1;
    PageRaster out;
    const bool swap = o >= 5;
    out.xDpi = swap ? yDpi : xDpi;
    out.yDpi = swap ? xDpi : yDpi;
    if (o == 1) {
        out = *this;
        out.orientation = 1;
        return out;
    }
    if (!out.Allocate(swap ? height : width, swap ? width : height, bits)) return out;
    const std::size_t bytes = bits == 24 ? 3 : 1;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        std::uint8_t* row = out.Row(y);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx, sy;
            StoredPixel(o, width, height, x, y, sx, sy);
            const std::uint8_t* in = Row(sy);
            if (bits == 1) {
                // Black bits alone need writing, since Allocate has zeroed the row and 0 is white.
                if ((in[sx / 8] >> (7 - sx % 8)) & 1) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                std::memcpy(row + x * bytes, in + sx * bytes, bytes);
            }
        }
    }
    return out;
}

// Degrees run clockwise. Any angle other than 90, 180 or 270, including 360 and negative ones,
// gives an unturned copy.
PageRaster PageRaster::Turned(int degrees) const {
    switch (degrees) {
        case 90: return Oriented(6);
        case 180: return Oriented(3);
        case 270: return Oriented(8);
        default: return Oriented(1);
    }
}

// Averages blocks of factor x factor pixels; 1-bit rasters come out as 8-bit gray. A factor of 0
// or 1 gives a copy, which also keeps the divisions below away from zero.
PageRaster PageRaster::Reduced(std::uint32_t factor) const {
    PageRaster out;
    if (factor < 2) return Oriented(1);
    const int channels = bits == 24 ? 3 : 1;
    // Rounded up so that leftover pixels at the right and bottom get a block of their own: width
    // 10 with factor 4 gives 3 columns, the last one 2 pixels wide.
    if (!out.Allocate((width + factor - 1) / factor, (height + factor - 1) / factor, bits == 24 ? 24 : 8)) return out;
    // The page keeps its physical size with fewer pixels, so 300 dpi at factor 3 becomes 100.
    out.xDpi = xDpi / factor;
    out.yDpi = yDpi / factor;
    // One running sum per output pixel and channel, cleared for each output row, so the source is
    // read row by row in memory order. At 255 per pixel, 32 bits hold blocks up to 4104 pixels on
    // a side.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(out.width) * channels);
    for (std::uint32_t oy = 0; oy < out.height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::uint32_t y0 = oy * factor, y1 = std::min(height, y0 + factor);
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint8_t* in = Row(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t o = static_cast<std::size_t>(x / factor) * channels;
                // A set bit is black and adds 0, a clear one adds 255: a 2 x 2 block with one
                // black pixel averages 3 * 255 / 4 = 191.
                if (bits == 1) sums[o] += ((in[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
                else for (int c = 0; c < channels; ++c) sums[o + c] += in[static_cast<std::size_t>(x) * channels + c];
            }
        }
        std::uint8_t* row = out.Row(oy);
        for (std::uint32_t ox = 0; ox < out.width; ++ox) {
            // Counts the pixels really inside the block; dividing by factor * factor would darken
            // the cut-off blocks at the right and bottom edges.
            const std::uint32_t count = (std::min(width, (ox + 1) * factor) - ox * factor) * (y1 - y0);
            for (int c = 0; c < channels; ++c) {
                row[static_cast<std::size_t>(ox) * channels + c] =
                    static_cast<std::uint8_t>(sums[static_cast<std::size_t>(ox) * channels + c] / count);
            }
        }
    }
    return out;
}

// `page` counts from 0 and matters for TIFF, PNM, GIF, animated WebP and HEIF; the other decoders
// ignore it. `colour` reaches JPEG alone, so other formats may return 24 bits even when it is
// false. `ignoreOrientation` is passed on to the HEIF decoder as its request for the picture as
// stored.
bool DecodePageRaster(const std::string& path, int page, bool ignoreOrientation, PageRaster& raster, std::string& why,
                      Trace& trace, bool colour) {
    const std::string ext = ImageExtensionOf(path);
    try {
        if (ext == ".jpg" || ext == ".jpeg") return DecodeJpeg(path, raster, why, colour);
        if (ext == ".png") return DecodePng(path, raster, why);
        if (ext == ".tif" || ext == ".tiff") return DecodeTiff(path, page, raster, why, trace);
        if (ext == ".bmp") return DecodeBmp(path, raster, why);
        if (ext == ".jp2" || ext == ".j2k" || ext == ".jpx") return DecodeJpeg2000(path, raster, why);
        if (ext == ".pbm" || ext == ".pgm" || ext == ".ppm" || ext == ".pnm") return DecodePnm(path, page, raster, why);
        if (ext == ".gif") return DecodeGif(path, page, raster, why);
        if (ext == ".webp") return DecodeWebp(path, page, raster, why);
        if (ext == ".heic" || ext == ".heif" || ext == ".hif" || ext == ".avif") {
            return DecodeHeif(path, page, ignoreOrientation, raster, why);
        }
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read the page's text";
        return false;
    }
    // substr(1) drops the dot, giving for example "svg files"; a path without an extension reads
    // "such files", as substr(1) would throw on an empty string.
    why = "text is not read from " + (ext.empty() ? std::string("such") : ext.substr(1)) + " files";
    return false;
}

}  // namespace quorvel
