// Writes the benchmark corpus: the same bytes on every run (a fixed pseudo-random generator, no
// clock), one folder per group.
//
//   make-corpus FOLDER [--quick]
//
//   jpeg/         20 photo-like 3000 x 2000 RGB JPEGs, quality 90, 300 dpi
//   png-rgb/      5 photo-like 3000 x 2000 8-bit RGB PNGs, 300 dpi (the first five photos)
//   png-rgba/     the same with an alpha channel (a soft vignette)
//   png-palette/  the same reduced to a 252-colour palette
//   bmp/          the same five photos as 3000 x 2000 24-bit BMPs, 300 dpi
//   tiff-bilevel/ one A4 300 dpi text-like bilevel TIFF of 100 pages, uncompressed
//   tiff-g4/      the same pages as CCITT Group 4
//   tiff-gray/    one A4 300 dpi 8-bit gray TIFF of 20 pages, LZW
//   tiff-rgb/     one A4 300 dpi 24-bit RGB TIFF of 20 pages, LZW
//   tiff-jpeg/    one A4 300 dpi colour TIFF of 20 pages, JPEG (YCbCr 2 x 2, quality 90) in
//                 libtiff's default strips of 16 rows
//   scale-1000/, scale-10000/  1,000 and 10,000 names (hard links) of one 8 x 8 JPEG, for the
//                 memory of a one-PDF run over many small inputs
//
// --quick makes fewer files and pages (the same pictures, so the timings stay comparable per
// page). Built by bench/suite.sh with g++ against libjpeg, libpng and libtiff.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

namespace fs = std::filesystem;

// Draws synthetic pictures in memory from seeded random numbers and writes them through one
// function for each file format. Photos are drawn once and passed to the JPEG, PNG and BMP
// writers, while the TIFF writer draws its own pages from the page number, so files of the same
// kind of page show the same pictures. Pixels travel as packed rows from the top down, and each
// writer converts them to what its format wants. A failure that is noticed ends the whole run. The
// many small inputs come last, as hard links to one tiny JPEG that has to exist first.
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
// 210 / 25.4 x 300 = 2480.3 and 297 / 25.4 x 300 = 3507.9, rounded to whole pixels.
constexpr int kA4Width = 2480;   // 210 mm at 300 dpi
constexpr int kA4Height = 3508;  // 297 mm at 300 dpi
// Used by the JPEG and TIFF writers. The PNG and BMP writers state the same density as 11811
// pixels per metre (300 / 0.0254), so a change here has to be made there too.
constexpr int kDpi = 300;

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "make-corpus: %s\n", text.c_str());
    std::exit(1);
}

// splitmix64: small, fast, the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Steps the state by a fixed amount and returns a mixed copy of it, so the sequence depends on
    // the seed alone. One call more or less shifts all later values and changes the rest of the
    // picture.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n has to be at least 1, since a remainder by 0 is undefined.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Keeps the top 53 bits, which a double holds exactly, and divides by 2 to the 53rd, so the
    // result is at least 0 and below 1.
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

// A photo-like RGB picture: smooth fields of colour (a few blended waves and blobs), some hard
// edged shapes, and fine sensor-like noise, so that codecs see what they see in photographs.
std::vector<std::uint8_t> Photo(int width, int height, std::uint64_t seed) {
    Random random(seed);
    struct Wave {
        double fx, fy, phase, amplitude;
    } waves[3][4];
    for (auto& channel : waves) {
        for (auto& w : channel) {
            // The frequencies are in cycles per pixel and allow fewer than six cycles across the
            // picture, whatever its size. The braces fix the order of the four draws from left to
            // right, which the arguments of a function call would not.
            w = {random.Unit() * 6.0 / width, random.Unit() * 6.0 / height, random.Unit() * 6.283,
                 20 + random.Unit() * 40};
        }
    }
    struct Shape {
        int x0, y0, x1, y1;
        std::uint8_t colour[3];
        bool ellipse;
    };
    std::vector<Shape> shapes(12);
    for (Shape& s : shapes) {
        s.x0 = random.Below(width);
        s.y0 = random.Below(height);
        // Sides run from 1/20 to about 1/4 of the picture and may reach past its edge, where the
        // drawing loop clips them. In the 8 x 8 picture 8 / 20 is 0 and Below(1) is 0, so the
        // shapes are empty and the ellipse code is not reached with a zero radius. A picture under
        // 5 pixels wide or high would call Below(0).
        s.x1 = s.x0 + width / 20 + random.Below(width / 5);
        s.y1 = s.y0 + height / 20 + random.Below(height / 5);
        for (auto& c : s.colour) c = static_cast<std::uint8_t>(random.Below(256));
        s.ellipse = random.Below(2);
    }
    // sin(a x + b y + p) = sin(a x) cos(b y + p) + cos(a x) sin(b y + p): columns once, rows once.
    std::vector<double> columnSin(static_cast<std::size_t>(width) * 12), columnCos(columnSin.size());
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < 12; ++k) {
            // k / 4 is the colour channel and k % 4 the wave in it, so k = 6 is wave 2 of channel
            // 1. Sines and cosines are taken once for each column here and once for each row
            // below: 3000 + 2000 positions instead of 6,000,000 pixels.
            const double angle = waves[k / 4][k % 4].fx * x * 6.283;
            columnSin[static_cast<std::size_t>(x) * 12 + k] = std::sin(angle);
            columnCos[static_cast<std::size_t>(x) * 12 + k] = std::cos(angle);
        }
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::vector<double> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        double rowCos[12], rowSin[12];
        for (int k = 0; k < 12; ++k) {
            const Wave& w = waves[k / 4][k % 4];
            // The amplitude goes into the row factors, so the sum for each pixel needs no further
            // scaling.
            rowCos[k] = w.amplitude * std::cos(w.fy * y * 6.283 + w.phase);
            rowSin[k] = w.amplitude * std::sin(w.fy * y * 6.283 + w.phase);
        }
        for (int x = 0; x < width; ++x) {
            const double* cs = &columnSin[static_cast<std::size_t>(x) * 12];
            const double* cc = &columnCos[static_cast<std::size_t>(x) * 12];
            for (int c = 0; c < 3; ++c) {
                // Mid-gray plus four waves of up to 60 each can leave the range 0 to 255; the
                // value stays a double until the noise is added and is clamped only then.
                double v = 128;
                for (int j = 0; j < 4; ++j) v += cs[c * 4 + j] * rowCos[c * 4 + j] + cc[c * 4 + j] * rowSin[c * 4 + j];
                row[static_cast<std::size_t>(x) * 3 + c] = v;
            }
        }
        for (const Shape& s : shapes) {
            if (y < s.y0 || y >= s.y1) continue;
            const double cy = (s.y0 + s.y1) / 2.0, ry = (s.y1 - s.y0) / 2.0;
            for (int x = std::max(0, s.x0); x < std::min(width, s.x1); ++x) {
                if (s.ellipse) {
                    const double cx = (s.x0 + s.x1) / 2.0, rx = (s.x1 - s.x0) / 2.0;
                    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                    if (dx * dx + dy * dy > 1) continue;
                }
                for (int c = 0; c < 3; ++c) {
                    double& v = row[static_cast<std::size_t>(x) * 3 + c];
                    // One part of what is already there to three parts of the shape's colour, so
                    // waves and earlier shapes show through: 128 under a colour of 200 gives (128
                    // + 600) / 4 = 182.
                    v = (v + 3 * s.colour[c]) / 4;
                }
            }
        }
        std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * width * 3];
        for (int i = 0; i < width * 3; ++i) {
            // Adds a whole number from -4 to 4, drawn anew for each sample. The clamp comes before
            // the cast because converting a double that does not fit a byte is undefined.
            const double noisy = row[static_cast<std::size_t>(i)] + static_cast<int>(random.Next() % 9) - 4;
            out[i] = static_cast<std::uint8_t>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
        }
    }
    return rgb;
}

// A text-like bilevel page, 1 = black, rows of ceil(width / 8) bytes: margins, lines of words
// made of glyph-sized strokes and dots, a heading, and a few blank paragraphs.
std::vector<std::uint8_t> TextPage(int width, int height, std::uint64_t seed) {
    Random random(seed);
    const int stride = (width + 7) / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height, 0);
    // Paints the box from x0, y0 up to but not including x1, y1, clipped to the page. The leftmost
    // pixel is the high bit: x = 10 sets 0x20 in byte 1. Bits are only ORed in, so strokes may
    // overlap.
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    };
    const int margin = 236;  // 2 cm
    int y = margin;
    bool heading = true;
    while (y + 60 < height - margin) {
        const int xHeight = heading ? 36 : 22;
        // In body text the descenders end 22 + 11 = 33 rows below y, and the ascenders of the next
        // line begin at 50 - 11 = 39, so the lines do not touch.
        const int lineHeight = heading ? 90 : 50;
        if (!heading && random.Below(12) == 0) {  // paragraph break
            y += lineHeight;
            continue;
        }
        int x = margin + (random.Below(8) == 0 ? 60 : 0);
        // A ragged right edge, up to 59 pixels short in body text and 899 in the heading. The
        // loops test only where a glyph starts, so the last one may pass lineEnd by its own width,
        // which the margin absorbs.
        const int lineEnd = width - margin - random.Below(heading ? 900 : 60);
        while (x < lineEnd) {
            const int letters = 1 + random.Below(9);
            for (int k = 0; k < letters && x < lineEnd; ++k) {
                // Half to nine tenths of xHeight: 11 to 19 pixels in body text, 18 to 32 in the
                // heading.
                const int w = xHeight * (5 + random.Below(5)) / 10;
                const int kind = random.Below(6);
                const int stroke = std::max(3, xHeight / 7);
                const int base = y + xHeight;
                switch (kind) {
                    case 0:  // o-like ring
                        fill(x, y, x + w, y + stroke);
                        fill(x, base - stroke, x + w, base);
                        fill(x, y, x + stroke, base);
                        fill(x + w - stroke, y, x + w, base);
                        break;
                    case 1:  // l-like ascender
                        fill(x + w / 3, y - xHeight / 2, x + w / 3 + stroke, base);
                        break;
                    case 2:  // n-like arch
                        fill(x, y, x + stroke, base);
                        fill(x, y, x + w, y + stroke);
                        fill(x + w - stroke, y, x + w, base);
                        break;
                    case 3:  // p-like descender
                        fill(x, y, x + stroke, base + xHeight / 2);
                        fill(x, y, x + w, y + stroke);
                        fill(x + w - stroke, y, x + w, base - xHeight / 2);
                        fill(x, base - xHeight / 2, x + w, base - xHeight / 2 + stroke);
                        break;
                    case 4:  // e-like
                        fill(x, y, x + w, y + stroke);
                        fill(x, y + xHeight / 2, x + w, y + xHeight / 2 + stroke);
                        fill(x, base - stroke, x + w, base);
                        fill(x, y, x + stroke, base);
                        break;
                    default:  // i-like with dot
                        fill(x + w / 3, y, x + w / 3 + stroke, base);
                        // The dot leaves a gap of one stroke above the stem: with a stroke of 3 it
                        // fills rows y - 6 to y - 4.
                        fill(x + w / 3, y - stroke * 2, x + w / 3 + stroke, y - stroke);
                        break;
                }
                x += w + stroke;
            }
            x += xHeight;  // word space
        }
        y += lineHeight;
        heading = false;
    }
    return bits;
}

void WriteJpeg(const fs::path& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot create " + path.string());
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // through it. The standard one prints a message and exits on a fatal error, so the libjpeg
    // calls below return only when they can go on.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Picks defaults from the colour space and component count set above, so it comes after them,
    // and before quality and density, which it would reset.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.density_unit = 1;
    c.X_density = kDpi;
    c.Y_density = kDpi;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(&rgb[static_cast<std::size_t>(c.next_scanline) * width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // stdio may hold the last bytes until the close, so a full disk can show up only here.
    if (std::fclose(f) != 0) Die("cannot write " + path.string());
}

// colourType: PNG_COLOR_TYPE_RGB, _RGBA (rgb gets a vignette alpha) or _PALETTE (quantised).
void WritePng(const fs::path& path, const std::vector<std::uint8_t>& rgb, int width, int height, int colourType) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot create " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this test with a non-zero value, so a failure in
    // the calls below ends the run with this message.
    if (setjmp(png_jmpbuf(png))) Die("libpng failed on " + path.string());
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // With blue running fastest, a colour sits at r * 42 + g * 6 + b, the formula the dither
        // uses for its index. The highest is 5 * 42 + 6 * 6 + 5 = 251, which fits a byte.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back({static_cast<png_byte>(r * 51), static_cast<png_byte>(g * 42),
                                       static_cast<png_byte>(b * 51)});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // Writes out the header chunks set so far, so density and palette have to be set before it.
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = &rgb[static_cast<std::size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = in + x * 3;
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                // Ordered dither onto the 6 x 7 x 6 cube.
                const int d = ((x & 1) * 2 + (y & 1)) * 6 - 9;
                auto level = [&](int v, int steps) {
                    // d is -9, -3, 3 or 9 by the pixel's place in a 2 x 2 cell, and + 127 rounds
                    // to the nearest level. With six levels, 128 gives (119 * 5 + 127) / 255 = 2
                    // at d = -9 and (137 * 5 + 127) / 255 = 3 at d = 9, so tones between two
                    // levels become a pattern of both.
                    const int scaled = (std::clamp(v + d, 0, 255) * (steps - 1) + 127) / 255;
                    return std::clamp(scaled, 0, steps - 1);
                };
                row[x] = static_cast<std::uint8_t>(level(p[0], 6) * 42 + level(p[1], 7) * 6 + level(p[2], 6));
            } else {
                std::memcpy(&row[static_cast<std::size_t>(x) * channels], p, 3);
                if (channels == 4) {
                    const double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
                    // The centre gives 1.15, clamped to opaque; the middle of an edge gives about
                    // 0.4, and the corner at 0, 0 gives 1.15 - 1.5 = -0.35, clamped to
                    // transparent.
                    const double a = 1.15 - 0.75 * (dx * dx + dy * dy);
                    row[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(std::clamp(a, 0.0, 1.0) * 255);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) Die("cannot write " + path.string());
}

// Low byte first, whatever the machine's own order: 0x1234 is written as 34 12.
void Put16(std::FILE* f, std::uint16_t v) { std::fputc(v & 0xFF, f), std::fputc(v >> 8, f); }
void Put32(std::FILE* f, std::uint32_t v) { Put16(f, v & 0xFFFF), Put16(f, static_cast<std::uint16_t>(v >> 16)); }

void WriteBmp(const fs::path& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot create " + path.string());
    // BMP rows are padded to a multiple of 4 bytes: a width of 2 needs 6 bytes and gets (6 + 3) &
    // ~3 = 8, while 3000 pixels need exactly 9000.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::fputc('B', f), std::fputc('M', f);
    // The pixels start after 14 bytes of file header and 40 of info header; a 3000 x 2000 photo
    // makes 18,000,054 bytes in all.
    Put32(f, 54 + imageBytes);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, static_cast<std::uint32_t>(width));
    Put32(f, static_cast<std::uint32_t>(height));  // bottom-up
    Put16(f, 1);
    Put16(f, 24);
    Put32(f, 0);
    Put32(f, imageBytes);
    Put32(f, 11811);
    Put32(f, 11811);
    Put32(f, 0);
    Put32(f, 0);
    std::vector<std::uint8_t> row(stride, 0);
    // A positive height in the header means that the bottom row comes first. Pixels are stored
    // blue, green, red, and the padding past width * 3 keeps its initial 0.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* in = &rgb[static_cast<std::size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            row[x * 3] = in[x * 3 + 2];
            row[x * 3 + 1] = in[x * 3 + 1];
            row[x * 3 + 2] = in[x * 3];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    if (std::fclose(f) != 0) Die("cannot write " + path.string());
}

// kind: 1 (bilevel), 8 (gray) or 24 (RGB).
void WriteTiff(const fs::path& path, int pages, int kind, std::uint16_t compression) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) Die("cannot create " + path.string());
    for (int page = 0; page < pages; ++page) {
        const int width = kA4Width, height = kA4Height;
        // Each page is a directory of its own, and TIFFWriteDirectory leaves a fresh one behind,
        // so all tags are set again for each page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Has to come before the predictor and the JPEG tags: libtiff knows those only once their
        // codec is chosen.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
        if (kind == 1) {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            // A Group 4 page goes into one strip, the form group4_decoder_bench looks for.
            // Otherwise libtiff works out the rows from the row length, so depth and channel count
            // are set first.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         compression == COMPRESSION_CCITTFAX4 ? height : TIFFDefaultStripSize(tif, 0));
            const std::vector<std::uint8_t> bits = TextPage(width, height, 1000 + page);
            const int stride = (width + 7) / 8;
            for (int y = 0; y < height; ++y) {
                if (TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&bits[static_cast<std::size_t>(y) * stride]), y, 0) < 0)
                    Die("libtiff failed on " + path.string());
            }
        } else {
            const int channels = kind == 24 ? 3 : 1;
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
            if (compression == COMPRESSION_JPEG) {
                // Stored as YCbCr, subsampled 2 x 2; libtiff takes RGB rows and converts them.
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            } else {
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
                TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            }
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
            const std::vector<std::uint8_t> rgb = Photo(width, height, 2000 + page);
            std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * channels);
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* in = &rgb[static_cast<std::size_t>(y) * width * 3];
                if (channels == 3) {
                    // The row is copied afresh each time because libtiff takes a writable buffer,
                    // and its horizontal predictor replaces the samples by differences in place.
                    std::memcpy(row.data(), in, row.size());
                } else {
                    // The weights add up to 77 + 150 + 29 = 256, so the shift by 8 is the division
                    // and white stays 255; (100, 200, 50) gives 39150 >> 8 = 152.
                    for (int x = 0; x < width; ++x)
                        row[x] = static_cast<std::uint8_t>((in[x * 3] * 77 + in[x * 3 + 1] * 150 + in[x * 3 + 2] * 29) >> 8);
                }
                if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) Die("libtiff failed on " + path.string());
            }
        }
        if (!TIFFWriteDirectory(tif)) Die("libtiff failed on " + path.string());
    }
    TIFFClose(tif);
}

// i counts from 0 and the names from 1, so photo with i = 0 and .jpg gives photo-01.jpg.
std::string Name(const char* stem, int i, const char* ext) {
    char text[64];
    std::snprintf(text, sizeof text, "%s-%02d%s", stem, i + 1, ext);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Die("usage: make-corpus FOLDER [--quick]");
    const fs::path root = argv[1];
    const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    const int jpegs = quick ? 4 : 20;
    const int photos = quick ? 2 : 5;
    const int bilevelPages = quick ? 20 : 100;
    const int colourPages = quick ? 4 : 20;
    TIFFSetWarningHandler(nullptr);

    for (const char* group : {"jpeg", "png-rgb", "png-rgba", "png-palette", "bmp", "tiff-bilevel", "tiff-g4",
                              "tiff-gray", "tiff-rgb", "tiff-jpeg", "scale-1000", "scale-10000"}) {
        fs::create_directories(root / group);
    }
    for (int i = 0; i < jpegs; ++i) {
        // The seed follows i alone, so a quick run writes the same first pictures as a full one.
        const std::vector<std::uint8_t> rgb = Photo(kWidth, kHeight, 1 + i);
        WriteJpeg(root / "jpeg" / Name("photo", i, ".jpg"), rgb, kWidth, kHeight);
        if (i >= photos) continue;
        WritePng(root / "png-rgb" / Name("photo", i, ".png"), rgb, kWidth, kHeight, PNG_COLOR_TYPE_RGB);
        WritePng(root / "png-rgba" / Name("photo", i, ".png"), rgb, kWidth, kHeight, PNG_COLOR_TYPE_RGBA);
        WritePng(root / "png-palette" / Name("photo", i, ".png"), rgb, kWidth, kHeight, PNG_COLOR_TYPE_PALETTE);
        WriteBmp(root / "bmp" / Name("photo", i, ".bmp"), rgb, kWidth, kHeight);
        std::fprintf(stderr, "photo %d of %d\n", i + 1, jpegs);
    }
    WriteTiff(root / "tiff-bilevel" / "text.tif", bilevelPages, 1, COMPRESSION_NONE);
    WriteTiff(root / "tiff-g4" / "text.tif", bilevelPages, 1, COMPRESSION_CCITTFAX4);
    std::fprintf(stderr, "bilevel TIFFs done\n");
    WriteTiff(root / "tiff-gray" / "pages.tif", colourPages, 8, COMPRESSION_LZW);
    WriteTiff(root / "tiff-rgb" / "pages.tif", colourPages, 24, COMPRESSION_LZW);
    WriteTiff(root / "tiff-jpeg" / "pages.tif", colourPages, 24, COMPRESSION_JPEG);
    const fs::path tiny = root / "scale-10000" / "00001.jpg";
    WriteJpeg(tiny, Photo(8, 8, 99), 8, 8);
    for (int i = 2; i <= 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        // create_hard_link throws when the name exists, so a second run over the same folder has
        // to remove it first; remove just returns false when there is nothing. Number 1 is left
        // out because it is the file the links point to.
        fs::remove(root / "scale-10000" / name);
        fs::create_hard_link(tiny, root / "scale-10000" / name);
    }
    for (int i = 1; i <= 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        fs::remove(root / "scale-1000" / name);
        // Here number 1 is a link too. Hard links cannot cross file systems, so both scale folders
        // have to be on the same one.
        fs::create_hard_link(tiny, root / "scale-1000" / name);
    }
    std::fprintf(stderr, "corpus written to %s\n", root.c_str());
    return 0;
}
