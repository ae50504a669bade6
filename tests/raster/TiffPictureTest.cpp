// TIFF pages show the picture the file holds, whatever its layout: every sample format and depth,
// alpha composited on the white page, every orientation on every route, a page libtiff cannot
// decode costing only itself, and a tiny file that declares a huge page refused cheaply.
// What a viewer shows is checked by rendering with pdftoppm.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <regex>

#include <tiffio.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/TiffFixtures.h"
#include "sources/raster/CtImageTIF.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;
using test::RgbImage;
using test::TiffSpec;

// Keeps refusals as plain strings so a test can count them and compare their wording. A refused
// file is stored as "path: reason", a refused page as "#index: reason". The index counts from
// zero, so the file's third page is reported as "#2: ...".
struct RecordingReporter : NullReporter {
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        noPage.push_back(path + ": " + reason);
    }
    void PageSkipped(const std::string&, int pageIndex, const std::string& reason) override {
        skipped.push_back("#" + std::to_string(pageIndex) + ": " + reason);
    }
    std::vector<std::string> noPage;
    std::vector<std::string> skipped;
};

// Converts one TIFF into dir/out.pdf (which must pass qpdf); returns the number of pages.
std::size_t ConvertTiff(const test::TempDir& dir, const std::string& input, RecordingReporter& reporter,
                        bool group4 = true) {
    PdfDocument document(dir.File("out.pdf"), group4, reporter, SilentTrace());
    // The checks here are EXPECT rather than ASSERT because gtest's ASSERT macros return without a
    // value, which a function returning a count cannot do. A failure is therefore recorded and the
    // function goes on to Finish and qpdf.
    EXPECT_TRUE(document.IsOpen());
    document.AddImageFile(input);
    const std::size_t pages = document.PageCount();
    EXPECT_TRUE(document.Finish());
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf"), &qpdf)) << qpdf;
    return pages;
}

using SampleValue = std::function<std::uint64_t(std::uint32_t x, std::uint32_t y, std::uint16_t s)>;

// Fills the page's data with raw sample values of page.bits bits, as libtiff takes them from the
// writer: 16, 24, 32 and 64 bits in the machine's byte order, other widths as bit strings.
void Pack(TiffSpec& p, const SampleValue& value) {
    // With separate planes the data hold one whole plane after another, each with one sample per
    // pixel; otherwise a single plane holds the samples of a pixel side by side. RowBytes() must
    // therefore give the size of one plane's row when the planes are separate, since the buffer is
    // rowBytes x height x planes.
    const bool separate = p.planar == PLANARCONFIG_SEPARATE;
    const std::size_t rowBytes = p.RowBytes();
    const std::uint16_t planes = separate ? p.samples : 1;
    const std::uint16_t perRow = separate ? 1 : p.samples;
    // The zero fill matters: the bit writer below can set bits but not clear them, and the padding
    // bits at the end of a row are never written.
    p.data.assign(rowBytes * p.height * planes, 0);
    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < p.height; ++y) {
            std::uint8_t* row = p.data.data() + (std::size_t{plane} * p.height + y) * rowBytes;
            for (std::uint32_t x = 0; x < p.width; ++x) {
                for (std::uint16_t k = 0; k < perRow; ++k) {
                    // The value function is asked by sample number whatever the layout: the
                    // plane's number when planes are separate, the position within the pixel when
                    // they are not. A case can so use one function for both layouts.
                    const std::uint16_t s = separate ? plane : k;
                    const std::uint64_t v = value(x, y, s);
                    const std::uint64_t index = std::uint64_t{x} * perRow + k;
                    // Widths of whole bytes other than 8 are written byte by byte in machine
                    // order: 16-bit 0x1234 becomes 34 12 on a little-endian machine and 12 34 on a
                    // big-endian one. Eight-bit samples can take the bit writer, which gives the
                    // same byte.
                    if (p.bits % 8 == 0 && p.bits != 8) {
                        const unsigned bytes = p.bits / 8;
                        for (unsigned b = 0; b < bytes; ++b) {
                            const unsigned shift = std::endian::native == std::endian::little ? 8 * b : 8 * (bytes - 1 - b);
                            row[index * bytes + b] = static_cast<std::uint8_t>(v >> shift);
                        }
                        continue;
                    }
                    for (unsigned b = 0; b < p.bits; ++b) {
                        // Samples follow each other without gaps, highest bit first. In 5-bit RGB
                        // the green of pixel 1 has index 1 x 3 + 1 = 4 and starts at bit 20: its
                        // first bit goes to byte 2 under mask 0x08, its last, bit 24, to byte 3
                        // under mask 0x80.
                        const std::uint64_t bit = index * p.bits + b;
                        if ((v >> (p.bits - 1 - b)) & 1) row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                    }
                }
            }
        }
    }
}

// A float of the given widths (biased exponent, hidden bit) for a normal or zero value.
std::uint64_t SmallFloat(double v, int exponentBits, int mantissaBits) {
    // Zero has no leading one bit to hide, so the arithmetic below cannot code it; all bits zero
    // is its pattern. Negative zero also comes out as positive zero.
    if (v == 0) return 0;
    const bool negative = v < 0;
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);  // |v| = m x 2^e, m in [0.5, 1)
    // frexp gives a mantissa in [0.5, 1) while the stored form wants [1, 2), hence e - 1 before
    // the bias of 2^(exponentBits-1) - 1 is added. For 0.75 with 5 and 10 bits: m = 0.75, e = 0,
    // so the exponent is 14 and the mantissa (1.5 - 1) x 1024 = 512, together 0x3A00. There is no
    // range check, so the value must fit the format's normal numbers.
    const std::uint64_t exponent = static_cast<std::uint64_t>(e - 1 + (1 << (exponentBits - 1)) - 1);
    // Bits beyond the mantissa's width are cut off, not rounded. The multiples of 1/64 used for
    // gray are exact. A colour level u / 255 in 16-bit float falls short by less than an eighth of
    // a level, so rounding to the nearest level still gives u.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m * 2 - 1, mantissaBits));
    return (std::uint64_t{negative} << (exponentBits + mantissaBits)) | (exponent << mantissaBits) | mantissa;
}

// The result sits in the low bits of the 64-bit word, where Pack expects it. A 24-bit float is a
// sign, 7 exponent bits and 16 mantissa bits; any width not listed is written as a double.
std::uint64_t FloatBits(double v, int bits) {
    switch (bits) {
        case 16: return SmallFloat(v, 5, 10);
        case 24: return SmallFloat(v, 7, 16);
        case 32: return std::bit_cast<std::uint32_t>(static_cast<float>(v));
        default: return std::bit_cast<std::uint64_t>(v);
    }
}

// Scales the full range of a sample to 0..255, rounding to the nearest level: the 2-bit value 1
// gives 85 and the 16-bit value 32768 gives 127.502, so 128. This is the depth reduction the tests
// expect of the reader.
std::uint8_t Level(std::uint64_t value, int bits) {
    const double max = std::ldexp(1.0, bits) - 1;
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(value) * 255 / max));
}

// Starts an expected picture at the page's size in black. The page's width and height must already
// be set, because the offsets in Put are reckoned from them without a bounds check.
RgbImage Blank(const TiffSpec& p) {
    RgbImage image;
    image.width = static_cast<int>(p.width);
    image.height = static_cast<int>(p.height);
    image.pixels.assign(std::size_t{p.width} * p.height * 3, 0);
    return image;
}

void Put(RgbImage& image, std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
    p[0] = r, p[1] = g, p[2] = b;
}

// Smooth levels over the page, one ramp per sample, so that a JPEG of it stays close.
std::uint64_t Ramp(std::uint32_t x, std::uint32_t y, std::uint16_t s, int bits, std::uint32_t w, std::uint32_t h) {
    // Sample 0 rises from left to right, sample 1 from top to bottom, and later ones along the
    // diagonal, so swapped channels or axes change the picture. Both sides must be at least 2
    // pixels or the divisions are by zero. Across 48 columns at 8 bits, x = 1 gives 5 and x = 47
    // gives 255.
    const double max = std::ldexp(1.0, bits) - 1;
    const double t = s == 0 ? double(x) / (w - 1) : s == 1 ? double(y) / (h - 1) : double(x + y) / (w + h - 2);
    return static_cast<std::uint64_t>(std::llround(t * max));
}

struct FormatCase {
    const char* name;
    // The caller sets width and height first; make then sets the format tags, fills the data
    // through Pack, and works out the expected colours from the same numbers, without decoding
    // anything.
    std::function<RgbImage(TiffSpec&)> make;  // fills the page, returns what it must show
    bool exact;  // gray and palette pages are lossless; colour pages are JPEGs
    // The limit on the mean difference. It also chooses the limit for the worst pixel: a case
    // above 3.0 may stray up to 96 levels, the others up to 48.
    double jpegMean = 3.0;  // a JPEG of few levels (hard steps) strays further
};

// Signed gray: the most negative value black, the most positive white.
FormatCase SignedGray(int bits) {
    return {"signed gray", [bits](TiffSpec& p) {
                p.bits = static_cast<std::uint16_t>(bits), p.sampleFormat = SAMPLEFORMAT_INT;
                RgbImage expected = Blank(p);
                Pack(p, [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
                    // The ramp is made as unsigned levels, from which the expected gray follows
                    // directly; only the stored number is shifted. At 8 bits, level 0 is stored as
                    // 0x80 (-128) and must show black, level 128 as 0, and level 255 as 0x7F
                    // (127), which must show white.
                    const std::uint64_t u = Ramp(x, y, s, bits, p.width, p.height);
                    const std::uint8_t e = Level(u, bits);
                    Put(expected, x, y, e, e, e);
                    // Shifting a 64-bit value by 64 is undefined, so the full mask is spelled out
                    // for that width.
                    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
                    return (u - (std::uint64_t{1} << (bits - 1))) & mask;  // two's complement of u - 2^(b-1)
                });
                return expected;
            }, true};
}

// Floating-point gray from -0.25 to 1.25 in steps of 1/64: clamped to [0, 1].
FormatCase FloatGray(int bits) {
    return {"float gray", [bits](TiffSpec& p) {
                p.bits = static_cast<std::uint16_t>(bits), p.sampleFormat = SAMPLEFORMAT_IEEEFP;
                RgbImage expected = Blank(p);
                Pack(p, [&](std::uint32_t x, std::uint32_t y, std::uint16_t) {
                    // The remainder is unsigned, so taking 16 from a small one wraps round; the
                    // cast to int turns it back into a negative number. Remainder 0 gives -16 / 64
                    // = -0.25 and remainder 96 gives 80 / 64 = 1.25, so the page holds values on
                    // both sides of [0, 1].
                    const double v = static_cast<int>((x + y * p.width) % 97 - 16) / 64.0;
                    const auto e = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                    Put(expected, x, y, e, e, e);
                    return FloatBits(v, bits);
                });
                return expected;
            }, true};
}

// Floating-point gray written on a scale of 0 to 1000: shown over the page's own range.
FormatCase FloatGrayOwnRange() {
    return {"float gray, own range", [](TiffSpec& p) {
                p.bits = 32, p.sampleFormat = SAMPLEFORMAT_IEEEFP;
                RgbImage expected = Blank(p);
                Pack(p, [&](std::uint32_t x, std::uint32_t y, std::uint16_t) {
                    // The 201 steps repeat within the page's 1536 pixels, so both 0 and 1000 occur
                    // and the page's range is exactly the one the next line scales by. A value of
                    // 500 must show as 128.
                    const std::uint32_t v = (x + y * p.width) % 201 * 5;  // 0 .. 1000
                    const auto e = static_cast<std::uint8_t>(std::lround(v * 255.0 / 1000));
                    Put(expected, x, y, e, e, e);
                    return FloatBits(v, 32);
                });
                return expected;
            }, true};
}

// RGB of any depth and sample format, contiguous or in separate planes.
FormatCase Rgb(int bits, std::uint16_t format, std::uint16_t planar = PLANARCONFIG_CONTIG) {
    // The settings are captured by value because the function is called after Rgb has returned.
    return {"rgb", [=](TiffSpec& p) {
                p.bits = static_cast<std::uint16_t>(bits), p.samples = 3, p.photometric = PHOTOMETRIC_RGB;
                p.planar = planar;
                if (format != SAMPLEFORMAT_UINT) p.sampleFormat = format;
                RgbImage expected = Blank(p);
                Pack(p, [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) -> std::uint64_t {
                    // Floating-point pages use an 8-bit ramp whatever their width: each sample is
                    // then u / 255, and the expected level is u itself with no rounding to argue
                    // about.
                    const std::uint64_t u = Ramp(x, y, s, format == SAMPLEFORMAT_IEEEFP ? 8 : bits, p.width, p.height);
                    // Pack asks for one sample at a time, and with separate planes a whole plane
                    // before the next, so each call fills in just its own channel of the expected
                    // pixel.
                    std::uint8_t* px = expected.pixels.data() + (std::size_t{y} * p.width + x) * 3;
                    if (format == SAMPLEFORMAT_IEEEFP) {
                        px[s] = static_cast<std::uint8_t>(u);
                        return FloatBits(static_cast<double>(u) / 255, bits);
                    }
                    px[s] = Level(u, bits);
                    if (format == SAMPLEFORMAT_INT) {
                        const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
                        // The same shift to two's complement as in SignedGray: the lowest ramp
                        // level becomes the most negative number.
                        return (u - (std::uint64_t{1} << (bits - 1))) & mask;
                    }
                    return u;
                });
                return expected;
            }, false, bits <= 4 ? 8.0 : 3.0};
}

// Ink to light as libtiff's RGBA reader shows it: each colour times the paper black leaves,
// integer arithmetic on the 8-bit inks.
FormatCase Cmyk(int bits, std::uint16_t planar) {
    return {"cmyk", [=](TiffSpec& p) {
                p.bits = static_cast<std::uint16_t>(bits), p.samples = 4, p.photometric = PHOTOMETRIC_SEPARATED;
                p.planar = planar;
                RgbImage expected = Blank(p);
                const double max = std::ldexp(1.0, bits) - 1;
                // Ink amounts are fractions of full coverage scaled to the sample's depth. The
                // expected picture and the stored data both call this function, so they cannot
                // drift apart.
                auto ink = [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
                    // Cyan across, magenta down, no yellow, a little black.
                    const double amount[4] = {double(x) / (p.width - 1), double(y) / (p.height - 1), 0, 0.1};
                    return static_cast<std::uint64_t>(std::llround(amount[s] * max));
                };
                // The expected picture needs its own loop before Pack, because each shown colour
                // depends on two inks of the pixel, its own and black, while Pack hands over one
                // sample per call.
                for (std::uint32_t y = 0; y < p.height; ++y) {
                    for (std::uint32_t x = 0; x < p.width; ++x) {
                        // Ten percent black is ink level 26 at either depth, which leaves 229 of
                        // paper. A cyan level of 128 then shows red 229 x 127 / 255 = 114, the
                        // fraction dropped; yellow is zero, so blue is 229 over the whole page.
                        const unsigned paper = 255u - Level(ink(x, y, 3), bits);
                        auto light = [&](std::uint16_t s) {
                            return static_cast<std::uint8_t>(paper * (255u - Level(ink(x, y, s), bits)) / 255u);
                        };
                        Put(expected, x, y, light(0), light(1), light(2));
                    }
                }
                Pack(p, ink);
                return expected;
            }, false};
}

// 16-bit indices into a colour map of 65,536 entries: red from the high byte, green from the low.
FormatCase Palette16() {
    return {"16-bit palette", [](TiffSpec& p) {
                p.bits = 16, p.photometric = PHOTOMETRIC_PALETTE;
                for (std::uint32_t i = 0; i < 65536; ++i) {
                    // Colour map entries have 16 bits; multiplying by 257 repeats the byte (0xAB
                    // becomes 0xABAB), so 255 becomes 65535 and the high byte gives the 8-bit
                    // level back exactly.
                    p.red.push_back(static_cast<std::uint16_t>((i >> 8) * 257));
                    p.green.push_back(static_cast<std::uint16_t>((i & 0xFF) * 257));
                    p.blue.push_back(128 * 257);
                }
                RgbImage expected = Blank(p);
                Pack(p, [&](std::uint32_t x, std::uint32_t y, std::uint16_t) {
                    // The index carries both levels: the top right pixel has r = 255 and g = 0, so
                    // index 0xFF00, whose map entry is red 255, green 0, blue 128. Reading the
                    // index's bytes in the wrong order would swap red and green.
                    const std::uint32_t r = x * 255 / (p.width - 1), g = y * 255 / (p.height - 1);
                    Put(expected, x, y, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), 128);
                    return std::uint64_t{(r << 8) | g};
                });
                return expected;
            }, false};
}

TEST(TiffPicture, EverySampleFormatShowsItsPicture) {
    const std::pair<std::string, FormatCase> cases[] = {
        {"signed 8-bit gray", SignedGray(8)},
        {"signed 16-bit gray", SignedGray(16)},
        {"signed 32-bit gray", SignedGray(32)},
        {"16-bit float gray", FloatGray(16)},
        {"24-bit float gray", FloatGray(24)},
        {"32-bit float gray", FloatGray(32)},
        {"64-bit float gray", FloatGray(64)},
        {"32-bit float gray from 0 to 1000", FloatGrayOwnRange()},
        {"signed 16-bit RGB", Rgb(16, SAMPLEFORMAT_INT)},
        {"32-bit float RGB, contiguous", Rgb(32, SAMPLEFORMAT_IEEEFP)},
        {"32-bit float RGB, separate planes", Rgb(32, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_SEPARATE)},
        {"16-bit float RGB, separate planes", Rgb(16, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_SEPARATE)},
        {"2-bit RGB", Rgb(2, SAMPLEFORMAT_UINT)},
        {"4-bit RGB", Rgb(4, SAMPLEFORMAT_UINT)},
        {"5-bit RGB", Rgb(5, SAMPLEFORMAT_UINT)},
        {"10-bit RGB", Rgb(10, SAMPLEFORMAT_UINT)},
        {"12-bit RGB", Rgb(12, SAMPLEFORMAT_UINT)},
        {"14-bit RGB", Rgb(14, SAMPLEFORMAT_UINT)},
        {"24-bit RGB", Rgb(24, SAMPLEFORMAT_UINT)},
        {"32-bit RGB", Rgb(32, SAMPLEFORMAT_UINT)},
        {"8-bit RGB, separate planes", Rgb(8, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE)},
        {"8-bit CMYK", Cmyk(8, PLANARCONFIG_CONTIG)},
        {"16-bit CMYK", Cmyk(16, PLANARCONFIG_CONTIG)},
        {"16-bit CMYK, separate planes", Cmyk(16, PLANARCONFIG_SEPARATE)},
        {"16-bit palette", Palette16()},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        TiffSpec page;
        // The size has to be set before make is called: the ramps divide by it and the data buffer
        // is sized from it.
        page.width = 48, page.height = 32;
        const RgbImage expected = c.make(page);
        test::WriteTiff(dir.File("in.tif"), {page});
        // The decoded raster holds exactly the expected colours ...
        CtImageTIF reader(SilentTrace());
        ASSERT_TRUE(reader.OpenFile(dir.File("in.tif"))) << reader.LastError();
        // Wrong pixels are counted and checked once, so a broken format gives one failure line
        // instead of up to 1536.
        int wrong = 0;
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                std::uint8_t rgb[3];
                if (reader.BitsPerPixel() == 24) {
                    // The reader's 24-bit rows hold blue first, so the bytes are swapped to
                    // compare with the expected RGB.
                    const std::uint8_t* p = reader.TopRow(y) + 3 * x;
                    rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
                } else {
                    // GetIndex counts rows from the bottom, unlike TopRow, so the top row of this
                    // 32-row page is asked for as row 31. Palette entries take four bytes, blue
                    // first.
                    const std::uint8_t* entry = reader.palette.get() + 4 * reader.GetIndex(x, page.height - 1 - y);
                    rgb[0] = entry[2], rgb[1] = entry[1], rgb[2] = entry[0];
                }
                const std::uint8_t* e = expected.pixels.data() + (std::size_t{y} * page.width + x) * 3;
                wrong += std::memcmp(rgb, e, 3) != 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        // ... and the page shows them.
        RecordingReporter reporter;
        ASSERT_EQ(ConvertTiff(dir, dir.File("in.tif"), reporter), 1u) << testing::PrintToString(reporter.noPage);
        const RgbImage shown = test::RenderPagePixels(dir.File("out.pdf"));
        // The raster was already compared exactly above, so the tolerances here allow for the loss
        // in the PDF's JPEG, not for errors in decoding.
        if (c.exact) {
            EXPECT_EQ(test::MaxDifference(shown, expected), 0);
        } else {
            EXPECT_LT(test::MeanDifference(shown, expected), c.jpegMean);
            EXPECT_LT(test::MaxDifference(shown, expected), c.jpegMean > 3 ? 96 : 48);
        }
    }
}

TEST(TiffPicture, LayoutsStillRefusedSayWhichProperty) {
    const struct {
        std::uint16_t bits, format;
        const char* reason;
    } cases[] = {
        {8, SAMPLEFORMAT_IEEEFP, "floating-point samples of 8 bits are not supported"},
        {128, SAMPLEFORMAT_IEEEFP, "floating-point samples of 128 bits are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        test::TempDir dir;
        TiffSpec page;
        // PatchTag needs the tag to be in the file. The page is first written as an ordinary
        // unsigned one, then its depth and format are changed in place to the combination under
        // test.
        page.sampleFormat = SAMPLEFORMAT_UINT;  // present, to be patched
        test::FillPattern(page);
        test::WriteTiff(dir.File("in.tif"), {page});
        test::PatchTag(dir.File("in.tif"), 0, TIFFTAG_BITSPERSAMPLE, c.bits);
        test::PatchTag(dir.File("in.tif"), 0, TIFFTAG_SAMPLEFORMAT, c.format);
        CtImageTIF reader(SilentTrace());
        // Opening must still succeed: an unsupported layout is refused when its page is decoded,
        // not for the file as a whole.
        ASSERT_TRUE(reader.Open(dir.File("in.tif")));
        EXPECT_FALSE(reader.DecodePage(0));
        // Just the start of the message is compared, so the reader may add details after the
        // reason.
        EXPECT_EQ(reader.LastError().substr(0, std::strlen(c.reason)), c.reason);
    }
}

// The composite a viewer shows on the white page: colour c under alpha a.
std::uint8_t OnWhite(double colour, double alpha) { return static_cast<std::uint8_t>(std::lround(colour * alpha / 255 + 255 - alpha)); }

TEST(TiffPicture, AlphaIsAMaskAndThePageShowsTheImageOnWhite) {
    // Left third transparent, middle third half covered, right third opaque; the colour a ramp.
    const struct {
        const char* name;
        std::uint16_t samples, photometric, bits, planar, kind;
    } cases[] = {
        {"RGBA, unassociated, 8 bits", 4, PHOTOMETRIC_RGB, 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
        {"RGBA, associated, 8 bits", 4, PHOTOMETRIC_RGB, 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
        {"RGBA, unassociated, 16 bits", 4, PHOTOMETRIC_RGB, 16, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
        {"RGBA, associated, separate planes", 4, PHOTOMETRIC_RGB, 8, PLANARCONFIG_SEPARATE, EXTRASAMPLE_ASSOCALPHA},
        {"gray and alpha", 2, PHOTOMETRIC_MINISBLACK, 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
        {"gray and alpha, separate planes", 2, PHOTOMETRIC_MINISBLACK, 16, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page;
        page.width = 48, page.height = 32, page.samples = c.samples, page.photometric = c.photometric;
        page.bits = c.bits, page.planar = c.planar, page.extraSamples = 1, page.extraKind = c.kind;
        // Alpha is the last sample of the pixel, so its number equals the count of colours: 3 for
        // RGB, 1 for gray.
        const std::uint16_t colours = static_cast<std::uint16_t>(c.samples - 1);
        const double max = std::ldexp(1.0, c.bits) - 1;
        // Alpha and colours are given as 8-bit levels at either depth. The ramps stay inside the
        // range: 40 to 228 across, 60 to 215 down, and a fixed 200.
        auto alphaAt = [&](std::uint32_t x) { return x < 16 ? 0.0 : x < 32 ? 128.0 : 255.0; };
        auto colourAt = [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
            return s == 0 ? 40.0 + 4 * x : s == 1 ? 60.0 + 5 * y : 200.0;  // as 8-bit levels
        };
        RgbImage expected = Blank(page);
        std::vector<std::uint8_t> alpha;
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                alpha.push_back(static_cast<std::uint8_t>(alphaAt(x)));
                const double a = alphaAt(x);
                // The expected picture is the same for both kinds of alpha. Colour 40 under alpha
                // 128 shows as 40 x 128 / 255 + 127 = 147; under alpha 0 the result is 255
                // whatever the colour.
                const std::uint8_t r = OnWhite(colourAt(x, y, 0), a);
                Put(expected, x, y, r, colours == 1 ? r : OnWhite(colourAt(x, y, 1), a),
                    colours == 1 ? r : OnWhite(colourAt(x, y, 2), a));
            }
        }
        Pack(page, [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
            const double a = alphaAt(x);
            // At 16 bits alpha 128 is stored as 32896 (0x8080), which reduces to exactly 128, so
            // the mask can be compared byte for byte at both depths.
            if (s == colours) return static_cast<std::uint64_t>(std::llround(a / 255 * max));
            double v = colourAt(x, y, s);
            // Colour 40 under alpha 128 is stored as 20. A reader that ignored the kind of alpha
            // would apply it twice and show 137 where 147 is expected.
            if (c.kind == EXTRASAMPLE_ASSOCALPHA) v = v * a / 255;  // stored premultiplied
            return static_cast<std::uint64_t>(std::llround(v / 255 * max));
        });
        test::WriteTiff(dir.File("in.tif"), {page});
        RecordingReporter reporter;
        ASSERT_EQ(ConvertTiff(dir, dir.File("in.tif"), reporter), 1u);

        const PdfFile pdf = PdfFile::Load(dir.File("out.pdf"));
        // The mask is found by the text of its dictionary, line breaks included. There must be
        // exactly one match, so on gray pages the picture itself must not carry the same text.
        const std::vector<int> masks = pdf.ObjectsContaining("/ColorSpace /DeviceGray\n/Filter\n/FlateDecode");
        ASSERT_EQ(masks.size(), 1u);
        // The inflated mask must be one alpha byte per pixel, top row first, with no row padding.
        EXPECT_EQ(test::Inflate(pdf.Stream(masks[0])), std::string(alpha.begin(), alpha.end()));
        // One object, and no more, must name the mask as its /SMask.
        EXPECT_EQ(pdf.ObjectsContaining(Format("/SMask %d 0 R", masks[0])).size(), 1u);

        const RgbImage shown = test::RenderPagePixels(dir.File("out.pdf"));
        ASSERT_EQ(shown.width, 48);
        // The transparent third is checked on its own because a tint there could disappear in the
        // mean over the whole page.
        int transparentNotWhite = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 16; ++x) transparentNotWhite += shown.R(x, y) < 250 || shown.G(x, y) < 250 || shown.B(x, y) < 250;
        }
        EXPECT_EQ(transparentNotWhite, 0);
        if (colours == 1) {
            EXPECT_LE(test::MaxDifference(shown, expected), 2);  // lossless; the composite rounds
        } else {
            EXPECT_LT(test::MeanDifference(shown, expected), 2.0);
            EXPECT_LT(test::MaxDifference(shown, expected), 24);
        }
    }
}

// What each Orientation value shows at displayed (c, r), in the file's top-down coordinates.
void Displayed(int orientation, std::uint32_t c, std::uint32_t r, std::uint32_t W, std::uint32_t H, std::uint32_t& x,
               std::uint32_t& y) {
    // W and H are the stored size. For 5 to 8 the displayed row runs along the stored width, so
    // the displayed page is H wide and W high. With 48 x 32 stored and orientation 6, displayed
    // (0, 0) shows stored (0, 31) and displayed (31, 0) shows stored (0, 0): a quarter turn
    // clockwise. Values outside 2 to 8 are shown as stored.
    switch (orientation) {
        case 2: x = W - 1 - c, y = r; break;
        case 3: x = W - 1 - c, y = H - 1 - r; break;
        case 4: x = c, y = H - 1 - r; break;
        case 5: x = r, y = c; break;
        case 6: x = r, y = H - 1 - c; break;
        case 7: x = W - 1 - r, y = H - 1 - c; break;
        case 8: x = W - 1 - r, y = c; break;
        default: x = c, y = r; break;
    }
}

std::string MediaBox(const PdfFile& pdf) {
    // The newline in the search text keeps the page tree's /Type/Pages object from matching.
    const std::vector<int> pages = pdf.ObjectsContaining("/Type/Page\n");
    std::smatch match;
    // The object's text needs a name of its own: the match points into this string until the group
    // is copied out. With no page or no box the result is empty, which fails a comparison with
    // readable text.
    const std::string object = pages.empty() ? "" : pdf.Object(pages[0]);
    return std::regex_search(object, match, std::regex("/MediaBox\\[([^\\]]*)\\]")) ? std::string(match[1]) : "";
}

TEST(TiffPicture, ColourPagesStandAsTheirOrientationSays) {
    const struct {
        const char* name;
        std::uint16_t photometric, compression;
    } kinds[] = {
        {"RGB", PHOTOMETRIC_RGB, COMPRESSION_NONE},
        {"YCbCr JPEG (libtiff's RGBA reader)", PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
    };
    for (const auto& kind : kinds) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(kind.name) + ", orientation " + std::to_string(orientation));
            test::TempDir dir;
            TiffSpec page;
            page.width = 48, page.height = 32, page.samples = 3, page.photometric = kind.photometric;
            page.compression = kind.compression, page.orientation = static_cast<std::uint16_t>(orientation);
            // One coloured corner block of 16 x 16 on gray: any turn or mirror moves it.
            page.data.assign(std::size_t{48} * 32 * 3, 128);
            // The block starts at the stored top left. Orientations 1 to 4 show it top left, top
            // right, bottom right and bottom left, and 5 to 8 repeat that order on a page 32 wide.
            // Shape and corner together therefore tell all eight apart.
            for (std::uint32_t y = 0; y < 16; ++y) {
                for (std::uint32_t x = 0; x < 16; ++x) {
                    std::uint8_t* p = page.data.data() + (y * 48 + x) * 3;
                    p[0] = 230, p[1] = 30, p[2] = 30;
                }
            }
            test::WriteTiff(dir.File("in.tif"), {page});
            RecordingReporter reporter;
            ASSERT_EQ(ConvertTiff(dir, dir.File("in.tif"), reporter), 1u) << testing::PrintToString(reporter.noPage);
            const bool turned = orientation >= 5;
            const RgbImage shown = test::RenderPagePixels(dir.File("out.pdf"));
            ASSERT_EQ(shown.width, turned ? 32 : 48);
            ASSERT_EQ(shown.height, turned ? 48 : 32);
            RgbImage expected;
            expected.width = shown.width, expected.height = shown.height;
            // The expected picture is built pixel by pixel in display order, each fetched from the
            // stored data through Displayed, so the reader's own turning code plays no part in it.
            for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(shown.height); ++r) {
                for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(shown.width); ++c) {
                    std::uint32_t x, y;
                    Displayed(orientation, c, r, 48, 32, x, y);
                    const std::uint8_t* p = page.data.data() + (y * 48 + x) * 3;
                    expected.pixels.insert(expected.pixels.end(), p, p + 3);
                }
            }
            EXPECT_LT(test::MeanDifference(shown, expected), 4.0);
        }
    }
    // A turned page trades its resolutions too: 40 x 24 pixels at 144 x 72 dpi stand as 24 x 20 points.
    for (int orientation : {1, 6}) {
        test::TempDir dir;
        TiffSpec page;
        page.width = 40, page.height = 24, page.samples = 3, page.photometric = PHOTOMETRIC_RGB;
        // Upright, the page is 40 / 144 x 72 = 20 points wide and 24 / 72 x 72 = 24 high. If the
        // turn swapped the pixels but not the resolutions, it would come out as 12 x 40 points
        // instead of 24 x 20.
        page.xResolution = 144, page.yResolution = 72, page.resolutionUnit = RESUNIT_INCH;
        page.orientation = static_cast<std::uint16_t>(orientation);
        test::FillPattern(page);
        test::WriteTiff(dir.File("in.tif"), {page});
        RecordingReporter reporter;
        ASSERT_EQ(ConvertTiff(dir, dir.File("in.tif"), reporter), 1u);
        EXPECT_EQ(MediaBox(PdfFile::Load(dir.File("out.pdf"))),
                  orientation == 1 ? "0.0000 0.0000  20.0000  24.0000" : "0.0000 0.0000  24.0000  20.0000");
    }
}

TEST(TiffPicture, APageThatCannotBeDecodedCostsOnlyItself) {
    test::TempDir dir;
    std::vector<TiffSpec> pages(4);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The widths 20, 21, 22 and 23 let the page box tell which of the four pages was kept.
        pages[i].width = static_cast<std::uint32_t>(20 + i);
        test::FillPattern(pages[i], static_cast<unsigned>(i));
    }
    test::WriteTiff(dir.File("in.tif"), pages);
    test::PatchTag(dir.File("in.tif"), 0, TIFFTAG_COMPRESSION, 34000);         // a codec libtiff lacks
    test::PatchTag(dir.File("in.tif"), 2, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00);  // data past the end
    RecordingReporter reporter;
    // Two of the four pages remain, and the next check wants no report against the file as a
    // whole: a file that still gives pages has its losses reported page by page.
    ASSERT_EQ(ConvertTiff(dir, dir.File("in.tif"), reporter), 2u);
    EXPECT_TRUE(reporter.noPage.empty());
    ASSERT_EQ(reporter.skipped.size(), 2u);
    EXPECT_EQ(reporter.skipped[0], "#0: compression 34000 is not supported");
    EXPECT_EQ(reporter.skipped[1].substr(0, 4), "#2: ");
    // For the third page the wording is left open; the length checks just make sure that a reason
    // follows the page number.
    EXPECT_GT(reporter.skipped[0].size(), 10u);
    EXPECT_GT(reporter.skipped[1].size(), 10u);
    // The pages that remain are the file's second and fourth, in order.
    const PdfFile pdf = PdfFile::Load(dir.File("out.pdf"));
    // A width of 21 points marks the page with i = 1, so the unreadable first page was passed over
    // and did not end the conversion.
    EXPECT_EQ(MediaBox(pdf), "0.0000 0.0000  21.0000   4.0000");
    EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), 2);
}

// The process's address space now, in bytes (VmSize).
std::uint64_t AddressSpaceInUse() {
    const std::string status = test::ReadFile("/proc/self/status");
    const std::size_t at = status.find("VmSize:");
    // The number is in kilobytes; stoull skips the blanks after "VmSize:" and stops before the
    // unit. If the line is not there the result is 0.
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7)) * 1024;
}

TEST(TiffPicture, ATinyFileDeclaringAHugePageIsRefusedWithoutTheMemory) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves address space of its own";
    using test::IfdEntry;
    // The strip's offset is itself an entry of the directory, so it must be known before the file
    // is built. The 9 is the number of entries page() returns and has to change with them.
    const std::uint32_t at = test::HandMadeDataOffset(9);
    auto page = [&](std::uint32_t side, std::uint16_t bits, std::uint16_t compression, std::uint32_t byteCount) {
        // The entries are tag, type (3 for a 16-bit value, 4 for a 32-bit one) and value, in
        // rising tag order as TIFF requires. Rows per strip equals the height, so the whole page
        // claims to be one strip.
        return std::vector<IfdEntry>{{256, 4, side}, {257, 4, side}, {258, 3, bits}, {259, 3, compression},
                                     {262, 3, bits == 1 ? 0u : 1u}, {273, 4, at}, {277, 3, 1},
                                     {278, 4, side}, {279, 4, byteCount}};
    };
    const std::string data(20, '\0');
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Group 4, 90000 x 90000", test::HandMadeTiff(page(90000, 1, COMPRESSION_CCITTFAX4, 20), data)},
        {"LZW, 30000 x 30000 gray", test::HandMadeTiff(page(30000, 8, COMPRESSION_LZW, 20), data)},
        {"Deflate, 30000 x 30000 gray", test::HandMadeTiff(page(30000, 8, COMPRESSION_ADOBE_DEFLATE, 20), data)},
        {"uncompressed, byte count past the end", test::HandMadeTiff(page(30000, 8, COMPRESSION_NONE, 900000000), data)},
    };
    // Decoded whole, the Group 4 page would take 11250 x 90000 bytes, about 1 GB, and the gray
    // ones 900 million bytes each, all well over the 256 MB the child is given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteFile(dir.File("tiny.tif"), c.bytes);
        ASSERT_LT(c.bytes.size(), 300u);
        // The memory limit is set in a child process so that it ends with the child and does not
        // bind the remaining tests. A crash there is also seen by the parent as a signal instead
        // of ending the test run.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 256 MB beyond what the process holds already: far less than the page would take.
            const rlimit limit{AddressSpaceInUse() + (256u << 20), AddressSpaceInUse() + (256u << 20)};
            ::setrlimit(RLIMIT_AS, &limit);
            RecordingReporter reporter;
            int status = 3;
            {
                // The inner block makes sure the document is destroyed before the child leaves
                // through _exit, which runs no destructors. _exit also keeps the child from
                // running the test program's own exit handlers.
                PdfDocument document(dir.File("out.pdf"), true, reporter, SilentTrace());
                document.AddImageFile(dir.File("tiny.tif"));
                // Success needs more than a missing page: the file must be reported once, with the
                // reason that its data are too short. A refusal because memory ran out ends as 2,
                // so it cannot pass for the cheap check.
                if (document.PageCount() > 0) status = 1;
                else if (reporter.noPage.size() == 1 && reporter.noPage[0].find("far too short") != std::string::npos) status = 0;
                else status = 2;
                document.Finish();
            }
            ::_exit(status);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only if the child ended by itself, so this is asserted
        // before the code is read.
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a page was made; 2: refused for another reason (memory?)";
    }

    // A real page of that kind whose data can fill it still converts: an all-white Group 4 page
    // codes each row in a bit or two.
    test::TempDir dir;
    // Photometric 0 makes zero bits white. At one bit a row the 6000 rows need about 750 bytes,
    // yet they stand for 500 x 6000 = 3,000,000 bytes of pixels. The test for data that are too
    // short must let such a ratio through.
    TiffSpec white;
    white.width = 4000, white.height = 6000, white.bits = 1, white.photometric = 0;
    white.compression = COMPRESSION_CCITTFAX4;
    white.data.assign(white.RowBytes() * white.height, 0);
    test::WriteTiff(dir.File("white.tif"), {white});
    // Confirms that the file really is tiny for its page; otherwise the conversion below would
    // prove nothing about the limit.
    EXPECT_LT(test::ReadFile(dir.File("white.tif")).size(), 2000u);
    RecordingReporter reporter;
    EXPECT_EQ(ConvertTiff(dir, dir.File("white.tif"), reporter), 1u) << testing::PrintToString(reporter.noPage);
}

}  // namespace
}  // namespace quorvel
