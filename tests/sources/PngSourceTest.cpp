// PNG pages: the pass-through stream (IDAT data unchanged, exact dictionaries, palette objects),
// the JPEG-with-mask route for RGB with alpha, the lossless route for interlaced, 16-bit and
// gray-with-alpha images, what each route looks like when rendered, and PNGs that give no page
// without leaving anything in the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include <zlib.h>

#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/PngFixtures.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;
using test::PngSpec;

using test::Convert;
using test::RecordingReporter;

// Gathers what the converter traces, in order, so a test can search it after the conversion. The
// text is copied because a string_view does not own its characters.
struct RecordingTrace : Trace {
    void Write(std::string_view text) override { written += text; }
    std::string written;
};

// Writes the PNG as `name` in `dir` and returns its path.
std::string Put(const test::TempDir& dir, const std::string& name, const std::string& png) {
    test::WriteFile(dir.File(name), png);
    return dir.File(name);
}

// The exact bytes expected from the object number up to the start of the stream, so spaces and
// line ends count. Predictor 15 announces PNG row filters, which is what lets IDAT data stand in
// the PDF unchanged: each row still starts with its filter byte. Columns is the width in pixels,
// and Colors with BitsPerComponent gives the reader the row size.
std::string PassThroughHead(int object, const PngSpec& spec, const std::string& colourSpace, std::size_t length,
                            int colors) {
    const std::string width = std::to_string(spec.width), bits = std::to_string(spec.bitDepth);
    return std::to_string(object) + " 0 obj\n<</Type /XObject /Subtype /Image /Name /Im0 /Width " + width +
           "\n/Height " + std::to_string(spec.height) + "\n/BitsPerComponent " + bits + "\n" + colourSpace +
           "/Length " + std::to_string(length) + "\n/Filter\n/FlateDecode\n/DecodeParms\n<</Predictor 15\n/Columns " +
           width + "\n/Colors " + std::to_string(colors) + "\n/BitsPerComponent " + bits + "\n>>\n>>\nstream\n";
}

// The IDAT data are spread over several chunks with a foreign chunk between them. The PDF stream
// must be the joined data with nothing of the foreign chunk in it.
TEST(PngSource, PassThroughCopiesTheIdatDataOfAllChunksInFileOrder) {
    PngSpec spec;  // 35 x 39 RGB, 8 bits
    // Small enough that the noise picture, about 4 KB of samples, needs several IDAT chunks.
    spec.idatSize = 300;
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(test::EncodePng(spec));
    std::size_t firstIdat = 0;
    while (chunks[firstIdat].type != "IDAT") ++firstIdat;
    // Lands right after the first IDAT chunk. The length 32 is given because the text holds a zero
    // byte: 7 for the keyword, 1 for the zero and 24 for the text. Without it the string would end
    // at the keyword.
    chunks.insert(chunks.begin() + static_cast<long>(firstIdat) + 1,
                  {"tEXt", std::string("Comment\0text-between-idat-chunks", 32)});
    const std::string png = test::JoinPngChunks(chunks);
    const std::string idat = test::IdatData(png);
    // Guards the setup: with a single IDAT chunk the test would pass without testing any joining.
    ASSERT_GE(std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return c.type == "IDAT"; }), 3);

    test::TempDir dir;
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    EXPECT_EQ(pdf.Object(1), PassThroughHead(1, spec, "/ColorSpace /DeviceRGB\n", idat.size(), 3) + idat +
                                 "\nendstream\nendobj");
    EXPECT_EQ(pdf.Bytes().find("text-between-idat-chunks"), std::string::npos);
    // The page is as large as the picture, one unit per pixel: 35 x 39.
    EXPECT_NE(pdf.Bytes().find("/MediaBox[0.0000 0.0000  35.0000  39.0000]"), std::string::npos);
}

// The dictionary must follow bit depth, colour type and palette size. The number after /DeviceRGB
// is the highest index, one less than the entry count: 16 entries give 15, 200 give 199. The whole
// object is compared, so a changed space or line end fails as well.
TEST(PngSource, PassThroughDictionariesFollowTheHeader) {
    struct Case {
        const char* name;
        int bitDepth, colorType, paletteSize;
        const char* colourSpace;  // "%P" stands for the palette object's reference
        int colors;
    } cases[] = {
        {"gray 1-bit", 1, 0, 0, "/ColorSpace /DeviceGray\n", 1},
        {"gray 2-bit", 2, 0, 0, "/ColorSpace /DeviceGray\n", 1},
        {"gray 8-bit", 8, 0, 0, "/ColorSpace /DeviceGray\n", 1},
        {"palette 4-bit, 16 entries", 4, 3, 16, "/ColorSpace [/Indexed /DeviceRGB\r15 1 0 R]\n", 1},
        {"palette 8-bit, 200 entries", 8, 3, 200, "/ColorSpace [/Indexed /DeviceRGB\r199 1 0 R]\n", 1},
        {"palette 1-bit, 2 entries", 1, 3, 2, "/ColorSpace [/Indexed /DeviceRGB\r1 1 0 R]\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec spec;
        spec.bitDepth = c.bitDepth;
        spec.colorType = c.colorType;
        spec.paletteSize = c.paletteSize;
        const std::string png = test::EncodePng(spec);
        test::TempDir dir;
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter);
        const bool palette = c.colorType == 3;
        // A palette picture has two objects in front of it, the table and its length, so the image
        // moves from object 1 to object 3.
        const int image = palette ? 3 : 1;
        const std::string idat = test::IdatData(png);
        EXPECT_EQ(pdf.Object(image),
                  PassThroughHead(image, spec, c.colourSpace, idat.size(), c.colors) + idat + "\nendstream\nendobj");
        if (palette) {
            // P (the table, Flate), Q (its compressed length), then the image: 1, 2, 3.
            const std::string table = pdf.Stream(1);
            // The table's length is a reference to object 2, checked below to hold the compressed
            // size, not the inflated one.
            EXPECT_EQ(pdf.Object(1), "1 0 obj\n<<\r/Length 2 0 R\n/Filter\n/FlateDecode\n>>\nstream\n" + table +
                                         "\nendstream\nendobj");
            const std::vector<std::uint8_t> entries = test::PngPalette(spec);
            EXPECT_EQ(test::Inflate(table), std::string(entries.begin(), entries.end()));
            // Confirms that the fixture made the palette size the case asks for, as the expected
            // index limit rests on it.
            EXPECT_EQ(entries.size(), static_cast<std::size_t>(c.paletteSize) * 3);
            EXPECT_EQ(pdf.Object(2), "2 0 obj\n" + std::to_string(table.size()) + "\nendobj");
        }
    }
}

// The PNG with a chunk put right before its image data (CRC made right).
std::string WithChunkBeforeImageData(const std::string& png, const std::string& type, const std::string& data) {
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(png);
    std::size_t idat = 0;
    while (chunks[idat].type != "IDAT") ++idat;
    // The place right before IDAT is also behind PLTE, where a tRNS chunk of a palette picture has
    // to stand.
    chunks.insert(chunks.begin() + static_cast<long>(idat), {type, data});
    return test::JoinPngChunks(chunks);
}

// Two PNGs that differ in one chunk must give the same PDF once the creation date is masked. The
// tRNS chunks here have no effect on the page: opaque entries, a wrong length for the colour type
// (gray takes 2 bytes, RGB 6, a palette at most one per entry), or a 4-bit key of 0x20 = 32 where
// samples end at 15.
TEST(PngSource, ResolutionAndTransparencyThatHidesNothingChangeNothing) {
    PngSpec palette;
    palette.colorType = 3;
    palette.bitDepth = 2;
    PngSpec gray;
    gray.colorType = 0;
    gray.bitDepth = 4;
    PngSpec rgb;
    // The 2-bit palette has 4 entries but gets 3 alphas. An entry without an alpha counts as
    // opaque, so the whole palette is.
    PngSpec opaque = palette;
    opaque.trns = true;
    opaque.alphas = {255, 255, 255};
    struct Case {
        const char* name;
        std::string plain;
        std::string marked;
    } cases[] = {
        {"RGB with pHYs 300 ppi", test::EncodePng(rgb), [] {
             PngSpec spec;
             spec.phys300 = true;
             return test::EncodePng(spec);
         }()},
        {"palette tRNS with every entry opaque", test::EncodePng(palette), test::EncodePng(opaque)},
        {"palette tRNS longer than the palette", test::EncodePng(palette),
         WithChunkBeforeImageData(test::EncodePng(palette), "tRNS", std::string(5, '\0'))},
        {"gray tRNS of three bytes", test::EncodePng(gray),
         WithChunkBeforeImageData(test::EncodePng(gray), "tRNS", std::string(3, '\0'))},
        {"RGB tRNS of two bytes", test::EncodePng(rgb),
         WithChunkBeforeImageData(test::EncodePng(rgb), "tRNS", std::string(2, '\0'))},
        {"4-bit gray tRNS colour no sample can take", test::EncodePng(gray),
         WithChunkBeforeImageData(test::EncodePng(gray), "tRNS", std::string("\0\x20", 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk must really have changed the file, or the comparison below would prove
        // nothing.
        ASSERT_NE(c.plain, c.marked);
        test::TempDir one, two;
        RecordingReporter reporter;
        const PdfFile withoutChunk = Convert(one, {Put(one, "in.png", c.plain)}, reporter);
        const PdfFile withChunk = Convert(two, {Put(two, "in.png", c.marked)}, reporter);
        EXPECT_TRUE(reporter.skipped.empty());
        // The whole files are compared, so an extra object, a shifted offset or a mask entry would
        // show, not just a different picture.
        EXPECT_EQ(test::MaskCreationDate(withChunk.Bytes()), test::MaskCreationDate(withoutChunk.Bytes()));
    }
}

// The first sample values of a picture, as its key colour (tRNS of the fixture: pixel 0, 0).
std::vector<unsigned> FirstPixel(const PngSpec& spec) {
    const std::vector<std::uint8_t> samples = test::PngSamples(spec);
    // The first sample sits in the highest bits of the first byte: at 4 bits a byte of 0xA3 gives
    // 0xA3 >> 4 = 10.
    if (spec.bitDepth < 8) return {static_cast<unsigned>(samples[0] >> (8 - spec.bitDepth))};
    // Reads one byte per channel, so it is meant for 8 bits and below. The 16-bit cases expect a
    // soft mask and do not come here.
    const int channels = spec.colorType == 2 ? 3 : 1;
    std::vector<unsigned> key;
    for (int c = 0; c < channels; ++c) key.push_back(samples[c]);
    return key;
}

// A single transparent palette entry, or the one tRNS colour of gray and RGB up to 8 bits, is
// expected as a colour key. Partial alphas, two separate transparent entries and 16-bit pictures
// are expected as a soft mask, since a key range can neither express partial alpha nor leave out
// the opaque entry 1 between entries 0 and 2. Interlaced and 16-bit pictures are not copied, so
// they must lack the predictor.
TEST(PngSource, TransparencyFromTrnsIsAColourKeyOrASoftMaskAndLooksRightOnWhite) {
    enum Mask { Key, Soft };
    struct Case {
        const char* name;
        int bitDepth, colorType;
        bool interlaced;
        std::vector<std::uint8_t> alphas;  // palette only
        Mask mask;
        const char* keyLine;  // palette: the /Mask line; gray and RGB: from the first pixel
        bool copied;          // the image data are the IDAT data
    } cases[] = {
        {"palette 4-bit, entry 2 transparent", 4, 3, false, {255, 255, 0}, Key, "/Mask [2 2]\n", true},
        {"palette 8-bit, entry 0 transparent", 8, 3, false, {0}, Key, "/Mask [0 0]\n", true},
        {"palette 1-bit, entry 1 transparent", 1, 3, false, {255, 0}, Key, "/Mask [1 1]\n", true},
        {"gray 1-bit colour", 1, 0, false, {}, Key, nullptr, true},
        {"gray 4-bit colour", 4, 0, false, {}, Key, nullptr, true},
        {"gray 8-bit colour", 8, 0, false, {}, Key, nullptr, true},
        {"RGB 8-bit colour", 8, 2, false, {}, Key, nullptr, true},
        {"palette 2-bit, partly transparent", 2, 3, false, {0, 128, 255, 60}, Soft, nullptr, true},
        {"palette 8-bit, two entries transparent", 8, 3, false, {0, 255, 0}, Soft, nullptr, true},
        {"interlaced palette 4-bit, entry 2 transparent", 4, 3, true, {255, 255, 0}, Key, "/Mask [2 2]\n", false},
        {"interlaced gray 2-bit colour", 2, 0, true, {}, Key, nullptr, false},
        {"interlaced palette 4-bit, partly transparent", 4, 3, true, {0, 128}, Soft, nullptr, false},
        {"gray 16-bit colour", 16, 0, false, {}, Soft, nullptr, false},
        {"RGB 16-bit colour", 16, 2, false, {}, Soft, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec spec;
        spec.width = 21;
        spec.height = 13;
        spec.bitDepth = c.bitDepth;
        spec.colorType = c.colorType;
        spec.interlaced = c.interlaced;
        // Keeps an 8-bit palette at 16 entries. With 256, the 21 x 13 = 273 noise pixels could
        // easily miss the one or two transparent entries.
        spec.paletteSize = c.colorType == 3 ? std::min(16, 1 << c.bitDepth) : 0;
        spec.trns = true;
        spec.alphas = c.alphas;
        const std::string png = test::EncodePng(spec);
        // Decoded with tRNS applied, as a viewer should show it; the next line decodes again
        // without it to prove that the chunk matters.
        const test::RgbImage expected = test::DecodePngOnWhite(png, true);
        ASSERT_NE(expected.pixels, test::DecodePngOnWhite(png).pixels) << "nothing in the picture is transparent";

        test::TempDir dir;
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        // The image is looked up by its dictionary because its number varies: palette pictures
        // have the table and its length in front.
        const std::vector<int> images = pdf.ObjectsContaining("/Subtype /Image /Name /Im0");
        ASSERT_EQ(images.size(), 1u);
        const std::string object = pdf.Object(images[0]);
        // Cut before the stream, so that the searches below cannot match compressed bytes by
        // chance.
        const std::string dictionary = object.substr(0, object.find("stream\n"));
        if (c.copied) {
            EXPECT_EQ(pdf.Stream(images[0]), test::IdatData(png));
        }
        // The predictor belongs to copied data, whose rows start with filter bytes. Re-encoded
        // rows must not claim it.
        EXPECT_EQ(dictionary.find("/Predictor 15") != std::string::npos, c.copied) << dictionary;
        if (c.mask == Key) {
            std::string line = c.keyLine ? c.keyLine : "/Mask [";
            if (!c.keyLine) {
                // A key holds a lowest and a highest value per channel, equal here. A first pixel
                // of 12, 34, 56 gives "12 12 34 34 56 56 ", and the last space then becomes the
                // closing bracket.
                for (unsigned v : FirstPixel(spec)) line += std::to_string(v) + " " + std::to_string(v) + " ";
                line.back() = ']';
                line += "\n";
            }
            EXPECT_NE(dictionary.find(line), std::string::npos) << dictionary;
            EXPECT_EQ(dictionary.find("/SMask"), std::string::npos) << dictionary;
            // A key shows or hides whole pixels, with no blending, so the rendering must match
            // exactly.
            EXPECT_EQ(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), expected), 0);
        } else {
            std::smatch match;
            // The captured number leads to the mask object, whose inflated data must be the alphas
            // that libpng derives from tRNS.
            ASSERT_TRUE(std::regex_search(dictionary, match, std::regex("/SMask (\\d+) 0 R\n"))) << dictionary;
            EXPECT_EQ(dictionary.find("/Mask ["), std::string::npos) << dictionary;
            EXPECT_EQ(test::Inflate(pdf.Stream(std::stoi(match[1]))), test::DecodePngAlpha(png, true));
            // Blending partial alpha with white may round differently in the renderer, hence one
            // step of tolerance.
            EXPECT_LE(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), expected), 1);
        }
    }
}

TEST(PngSource, PartlyTransparentPaletteWithABadDataCrcConvertsAsItsCopyDoes) {
    // The copied route does not verify CRCs (the data's own checksum is checked); decoding the
    // soft mask from the same data must not refuse what the copy takes.
    PngSpec spec;
    spec.colorType = 3;
    spec.bitDepth = 4;
    spec.trns = true;
    std::string png = test::EncodePng(spec);
    const std::size_t idat = png.find("IDAT");
    // The two low bytes of the chunk's length stand right before its type. That is enough here: 39
    // rows of 1 filter byte and 18 data bytes are 741 bytes before compression.
    const std::size_t length = (static_cast<unsigned char>(png[idat - 2]) << 8) | static_cast<unsigned char>(png[idat - 1]);
    // Skips the 4 bytes of the type and the data, which leads to the first byte of the CRC. The
    // data themselves stay intact.
    png[idat + 4 + length] = static_cast<char>(png[idat + 4 + length] ^ 0x55);  // the CRC
    test::TempDir dir;
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    // The mask follows the palette table, its length and the image as object 4. The expected
    // alphas come from an undamaged encoding, because libpng by default refuses an IDAT chunk with
    // a bad CRC.
    EXPECT_EQ(test::Inflate(pdf.Stream(4)), test::DecodePngAlpha(test::EncodePng(spec), true));
}

// The colours may lose precision as a JPEG, but the alphas must survive exactly. The fixture keeps
// alpha as noise even in a smooth picture, so a mask that was smoothed or coded with loss would
// fail the comparison.
TEST(PngSource, RgbWithAlphaIsAJpegWithAFlateMaskOfTheAlphaSamples) {
    PngSpec spec;
    spec.colorType = 6;
    spec.smooth = true;
    const std::string png = test::EncodePng(spec);
    test::TempDir dir;
    RecordingReporter reporter;
    RecordingTrace trace;
    const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter, trace);
    EXPECT_NE(trace.written.find("PNGPDF!\n"), std::string::npos);

    // I (1), L (2), M (3), N (4).
    const std::string jpeg = pdf.Stream(1);
    EXPECT_EQ(pdf.Object(1), "1 0 obj\n<</Type /XObject /Subtype /Image /Name /Im0 /Width 35\n/Height 39\n"
                             "/BitsPerComponent 8\n/ColorSpace\n/DeviceRGB\n/Length 2 0 R\n/SMask 3 0 R\n/Filter\n"
                             "/DCTDecode\r>>\nstream\n" + jpeg + "\nendstream\nendobj");
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG starts with the marker FF D8 and ends with FF D9, so these two checks show that the
    // stream is whole at both ends.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    const std::string mask = pdf.Stream(3);
    EXPECT_EQ(pdf.Object(3), "3 0 obj\n<</Type /XObject\n/Subtype /Image\n/Length 4 0 R\r/Width 35\n/Height 39\n"
                             "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Filter\n/FlateDecode\r>>\nstream\n" +
                                 mask + "\nendstream\nendobj");
    EXPECT_EQ(test::Inflate(mask), test::DecodePngAlpha(png));
    // Both lengths are separate objects standing after the data they measure. They are checked in
    // the raw bytes because the line ends around them are part of the expected layout.
    EXPECT_NE(pdf.Bytes().find("endobj\n2 0 obj " + std::to_string(jpeg.size()) + " endobj\r3 0 obj"), std::string::npos);
    EXPECT_NE(pdf.Bytes().find("endobj\n4 0 obj " + std::to_string(mask.size()) + " endobj\r"), std::string::npos);
}

// Sends the header combinations through the converter and checks two things: the route taken, read
// from the image dictionary, and the rendered page against libpng's own decoding. RGB with alpha
// at 8 bits goes to the JPEG unless interlaced; interlaced, 16-bit and gray-with-alpha pictures go
// lossless; the rest pass through. The tiny sizes cover pictures in which some Adam7 passes are
// empty.
TEST(PngSource, EveryRouteLooksLikeTheImageOnAWhitePage) {
    enum Route { PassThrough, JpegMask, Lossless };
    struct Case {
        const char* name;
        int width, height, bitDepth, colorType;
        bool interlaced;
        Route route;
    } cases[] = {
        {"gray 1-bit", 35, 39, 1, 0, false, PassThrough},
        {"gray 2-bit", 17, 5, 2, 0, false, PassThrough},
        {"gray 4-bit", 35, 39, 4, 0, false, PassThrough},
        {"gray 8-bit", 35, 39, 8, 0, false, PassThrough},
        {"RGB 8-bit", 35, 39, 8, 2, false, PassThrough},
        {"palette 1-bit", 35, 39, 1, 3, false, PassThrough},
        {"palette 2-bit", 9, 7, 2, 3, false, PassThrough},
        {"palette 4-bit", 35, 39, 4, 3, false, PassThrough},
        {"palette 8-bit", 35, 39, 8, 3, false, PassThrough},
        {"RGB with alpha", 35, 39, 8, 6, false, JpegMask},
        {"RGB with alpha, one pixel", 1, 1, 8, 6, false, JpegMask},
        {"interlaced gray 1-bit", 35, 39, 1, 0, true, Lossless},
        {"interlaced gray 4-bit, 3 x 2", 3, 2, 4, 0, true, Lossless},
        {"interlaced gray 8-bit, one pixel", 1, 1, 8, 0, true, Lossless},
        {"interlaced palette 4-bit", 35, 39, 4, 3, true, Lossless},
        {"interlaced RGB", 35, 39, 8, 2, true, Lossless},
        {"interlaced RGB with alpha", 35, 39, 8, 6, true, Lossless},
        {"interlaced gray with alpha", 35, 39, 8, 4, true, Lossless},
        {"interlaced RGB 16-bit", 13, 11, 16, 2, true, Lossless},
        {"gray 16-bit", 35, 39, 16, 0, false, Lossless},
        {"RGB 16-bit", 35, 39, 16, 2, false, Lossless},
        {"RGB with alpha 16-bit", 35, 39, 16, 6, false, Lossless},
        {"gray with alpha 16-bit", 35, 39, 16, 4, false, Lossless},
        {"gray with alpha", 35, 39, 8, 4, false, Lossless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bitDepth = c.bitDepth;
        spec.colorType = c.colorType;
        spec.interlaced = c.interlaced;
        // JPEG codes gradients closely but noise badly, so the colours are smooth where the JPEG
        // route is expected. The other routes get noise, where a misplaced pixel stands out.
        spec.smooth = c.route == JpegMask;
        const std::string png = test::EncodePng(spec);
        test::TempDir dir;
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {Put(dir, "in.png", png)}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        const bool alpha = c.colorType & 4;
        const int image = c.colorType == 3 ? 3 : 1;
        const std::string dictionary = pdf.Object(image).substr(0, pdf.Object(image).find("stream\n"));
        // The three searches together tell the routes apart: the predictor marks pass-through,
        // DCTDecode the JPEG, and neither of them the lossless route. The soft mask depends on the
        // colour type, not on the route.
        EXPECT_EQ(dictionary.find("/Predictor 15") != std::string::npos, c.route == PassThrough) << dictionary;
        EXPECT_EQ(dictionary.find("/DCTDecode") != std::string::npos, c.route == JpegMask) << dictionary;
        EXPECT_EQ(dictionary.find("/SMask") != std::string::npos, alpha) << dictionary;
        if (c.route == Lossless) {
            // The lossless route stores 16-bit samples as 8 bits and keeps the smaller depths: an
            // interlaced 4-bit palette stays at 4.
            const std::string bits = c.bitDepth == 16 ? "8" : std::to_string(c.bitDepth);
            EXPECT_NE(dictionary.find("/BitsPerComponent " + bits + "\n"), std::string::npos) << dictionary;
        }
        if (alpha) {
            // The mask comes two objects after the image, with the image's length in between.
            EXPECT_EQ(test::Inflate(pdf.Stream(image + 2)), test::DecodePngAlpha(png));
        }
        if (c.route == Lossless && c.bitDepth < 8) {
            // The bits past the width of each row are zero: they are no pixels, and bits left as
            // the memory held them would make the file differ from run to run.
            const std::string samples = test::Inflate(pdf.Stream(image));
            const std::size_t rowBytes = (static_cast<std::size_t>(c.width) * c.bitDepth + 7) / 8;
            // The size also shows that the rows carry no filter bytes, in keeping with the missing
            // predictor.
            ASSERT_EQ(samples.size(), rowBytes * c.height);
            // A mask of the unused low bits in a row's last byte. Width 35 at 1 bit fills 5 bytes,
            // leaving 40 - 35 = 5 bits and a mask of 31; width 3 at 4 bits leaves 4 bits and a
            // mask of 15.
            const unsigned spare = (1u << (rowBytes * 8 - static_cast<std::size_t>(c.width) * c.bitDepth)) - 1;
            for (int y = 0; y < c.height; ++y) {
                EXPECT_EQ(static_cast<unsigned char>(samples[(y + 1) * rowBytes - 1]) & spare, 0u) << "row " << y;
            }
        }

        const test::RgbImage page = test::RenderPagePixels(dir.File("out.pdf"));
        const test::RgbImage expected = test::DecodePngOnWhite(png);
        if (c.route == JpegMask) {
            // The mean bounds the loss over the whole page, the maximum the loss at a single
            // sample. A small shifted or wrongly coloured area could hide in the mean alone.
            EXPECT_LT(test::MeanDifference(page, expected), 1.5);
            EXPECT_LE(test::MaxDifference(page, expected), 12);
        } else {
            // Exact without alpha; compositing with alpha may round one step differently.
            EXPECT_LE(test::MaxDifference(page, expected), alpha ? 1 : 0);
        }
    }
}

// A picture that would take the JPEG route but is wider than a JPEG may be must fall back to the
// lossless route instead of being skipped. With 2 rows it stays small in spite of its width.
TEST(PngSource, RgbWithAlphaBeyondTheJpegSizeLimitIsKeptLossless) {
    PngSpec spec;
    spec.width = 65501;
    spec.height = 2;
    spec.colorType = 6;
    const std::string png = test::EncodePng(spec);
    test::TempDir dir;
    RecordingReporter reporter;
    const PdfFile pdf = Convert(dir, {Put(dir, "wide.png", png)}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    const std::string image = pdf.Object(1);
    EXPECT_EQ(image.find("/DCTDecode"), std::string::npos);
    // The soft mask is still object 3, but the colours are now Flate data. The noise samples make
    // the rendering check below sensitive to any loss.
    EXPECT_NE(image.find("/SMask 3 0 R\n/Filter\n/FlateDecode\n>>\nstream\n"), std::string::npos);
    EXPECT_EQ(test::Inflate(pdf.Stream(3)), test::DecodePngAlpha(png));
    EXPECT_LE(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), test::DecodePngOnWhite(png)), 1);
}

// A PNG whose header claims the given size, with a little image data (it is never reached).
std::string HugeHeaderPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace) {
    PngSpec small;
    small.width = small.height = 4;
    small.colorType = colorType;
    small.bitDepth = bitDepth;
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(test::EncodePng(small));
    // IHDR data hold the width in bytes 0 to 3 and the height in 4 to 7, high byte first, then
    // depth, colour type, compression and filter, and interlacing in byte 12. Depth and colour
    // type are right already, from the small picture.
    std::string& ihdr = chunks[0].data;
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<char>(width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    ihdr[12] = static_cast<char>(interlace);
    // Joining computes the CRC over the changed header, so the file is judged by its size and not
    // refused for a bad checksum.
    return test::JoinPngChunks(chunks);
}

// Replaces a few bytes in the middle of the image data (CRCs made right again).
std::string DamagedImageData(const std::string& png) {
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(png);
    for (test::PngChunkData& chunk : chunks) {
        if (chunk.type != "IDAT") continue;
        // Overwrites 12 bytes from a third of the way in, behind the start of the zlib stream. The
        // chunk needs at least 17 bytes of data for the range to fit.
        for (std::size_t i = chunk.data.size() / 3; i < chunk.data.size() / 3 + 12; ++i) chunk.data[i] = '\xFF';
        // Only the first IDAT chunk is damaged; later ones keep their data.
        break;
    }
    return test::JoinPngChunks(chunks);
}

// The PNG with its image data replaced by `data` (one IDAT chunk, correct CRC).
std::string WithImageData(const std::string& png, const std::string& data) {
    std::vector<test::PngChunkData> chunks;
    for (const test::PngChunkData& chunk : test::SplitPngChunks(png)) {
        // A run of IDAT chunks becomes one: the first is replaced by the new data, and those after
        // it are dropped because the last chunk kept is then an IDAT. This relies on a chunk
        // standing before the first IDAT, as IHDR does.
        if (chunk.type != "IDAT") chunks.push_back(chunk);
        else if (chunks.back().type != "IDAT") chunks.push_back({"IDAT", data});
    }
    return test::JoinPngChunks(chunks);
}

// The fixed seed gives the same bytes in every run. The top byte of the state is used because the
// low bits of such a generator repeat after short periods.
std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Deflate(const std::string& raw) {
    // compressBound gives room for the worst case; compress then sets size to the bytes written,
    // and the string is cut to it.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(size);
    return out;
}

// Pass-through PNGs whose zlib streams are whole and well-formed but wrong for the image: only
// some of the rows, more rows than the image has, a bad checksum, a row with filter type 7.
std::string PassThroughVariant(const PngSpec& spec, const std::string& what) {
    const std::string png = test::EncodePng(spec);
    std::string raw = test::Inflate(test::IdatData(png));
    // Bytes per row with its filter byte: 35 RGB pixels give 1 + 105 = 106. The division is exact
    // because the pictures used here are not interlaced.
    const std::size_t stride = raw.size() / spec.height;
    if (what == "rows") return WithImageData(png, Deflate(raw.substr(0, 10 * stride)));
    if (what == "extra") return WithImageData(png, Deflate(raw + raw.substr(0, stride)));
    if (what == "filter") {
        // A row starts with its filter byte, and PNG defines types 0 to 4. This is index 5 counted
        // from 0, which the expected message calls row 6.
        raw[5 * stride] = 7;
        return WithImageData(png, Deflate(raw));
    }
    // Any other name for the variant ends here, with the data whole and just the checksum wrong.
    std::string data = test::IdatData(png);
    data.back() = static_cast<char>(data.back() ^ 0x55);  // the last byte of the Adler-32 checksum
    return WithImageData(png, data);
}

// The file cut a few bytes into the data of its last IDAT chunk.
std::string CutInLastIdat(const std::string& png) {
    std::size_t at = 8, lastIdatData = 0;
    for (const test::PngChunkData& chunk : test::SplitPngChunks(png)) {
        // The chunk's data start after 4 bytes of length and 4 of type. Later IDAT chunks
        // overwrite the value, so the last one remains.
        if (chunk.type == "IDAT") lastIdatData = at + 8;
        at += 12 + chunk.data.size();
    }
    return png.substr(0, lastIdatData + 5);
}

// A file that fails must be reported once with its reason and must not affect what follows. The
// good PNG converted after it is compared with a run of the good PNG alone, so a leftover object
// or a used-up object number would show.
TEST(PngSource, BadPngsGiveNoPageAndLeaveNothingBehind) {
    PngSpec rgb;
    // Several IDAT chunks, so that a cut in the last one leaves whole chunks before it.
    rgb.idatSize = 400;
    PngSpec rgba = rgb;
    rgba.colorType = 6;
    PngSpec interlaced = rgb;
    interlaced.interlaced = true;
    PngSpec deep = rgb;
    deep.bitDepth = 16;
    PngSpec palette = rgb;
    palette.colorType = 3;
    palette.bitDepth = 4;

    // With 200 rows, data for 10 of them or for one too many are clearly a wrong count, and the
    // messages can be checked for both numbers.
    PngSpec tall;
    tall.height = 200;
    PngSpec tallPalette = palette;
    tallPalette.height = 200;

    std::string badIhdrCrc = test::EncodePng(rgb);
    // Offset 29 is the first byte of the IHDR CRC: 8 of signature, 4 of length, 4 of type and 13
    // of data come before it.
    badIhdrCrc[29] = static_cast<char>(badIhdrCrc[29] ^ 1);
    std::vector<test::PngChunkData> noPlte = test::SplitPngChunks(test::EncodePng(palette));
    // The fixture's palette files have PLTE right behind IHDR, at index 1.
    noPlte.erase(noPlte.begin() + 1);
    std::vector<test::PngChunkData> noIend = test::SplitPngChunks(test::EncodePng(rgb));
    noIend.pop_back();

    // A reason is searched for as a part of the message, so several stop early and leave out
    // libpng's wording or the numbers. Of the huge headers, 60000 x 60000 RGBA would need 14.4
    // billion bytes. A side of 1000000 still passes libpng's default limit and must be refused by
    // the converter, while 0x7FFFFFFF is stopped by libpng.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        // (a file of another format named .png is read as what it is)
        {"a text named .png", "hello, not a picture", "not a PNG file (wrong signature)"},
        {"an empty file", "", "not a PNG file (wrong signature)"},
        {"a bad IHDR CRC", badIhdrCrc, "not a readable PNG file (libpng: IHDR: CRC error)"},
        {"a palette image without PLTE", test::JoinPngChunks(noPlte), "not a readable PNG file (libpng:"},
        {"pass-through cut inside its last IDAT", CutInLastIdat(test::EncodePng(rgb)),
         "the PNG file is truncated (chunk \"IDAT\" runs past the end of the file)"},
        {"palette pass-through cut inside its last IDAT", CutInLastIdat(test::EncodePng(palette)),
         "the PNG file is truncated"},
        {"pass-through without IEND", test::JoinPngChunks(noIend), "the PNG file is truncated (it ends before"},
        {"pass-through, random image data", WithImageData(test::EncodePng(rgb), RandomBytes(3000)),
         "damaged PNG image data"},
        {"pass-through holding 10 of 200 rows", PassThroughVariant(tall, "rows"),
         "damaged PNG image data (they hold 10 of the 200 rows of the image)"},
        {"pass-through holding a row too many", PassThroughVariant(tall, "extra"),
         "damaged PNG image data (they hold more than the 200 rows of the image)"},
        {"pass-through with a bad checksum", PassThroughVariant(tall, "adler"),
         "damaged PNG image data (incorrect data check)"},
        {"pass-through with an unknown row filter", PassThroughVariant(tall, "filter"),
         "damaged PNG image data (row 6 has an unknown filter type)"},
        {"palette pass-through holding 10 of 200 rows", PassThroughVariant(tallPalette, "rows"),
         "damaged PNG image data (they hold 10 of the 200 rows"},
        {"RGB with alpha cut inside its last IDAT", CutInLastIdat(test::EncodePng(rgba)), "damaged PNG image data"},
        {"RGB with alpha, damaged data", DamagedImageData(test::EncodePng(rgba)), "damaged PNG image data"},
        {"interlaced, damaged data", DamagedImageData(test::EncodePng(interlaced)), "damaged PNG image data"},
        {"16-bit, damaged data", DamagedImageData(test::EncodePng(deep)), "damaged PNG image data"},
        {"16-bit cut inside its last IDAT", CutInLastIdat(test::EncodePng(deep)), "damaged PNG image data"},
        {"RGB with alpha too large to hold", HugeHeaderPng(60000, 60000, 8, 6, 0),
         "the image is too large to convert (60000 x 60000 pixels)"},
        {"interlaced too large to hold", HugeHeaderPng(1000000, 1000000, 8, 0, 1), "the image is too large"},
        {"gray with alpha too large to hold", HugeHeaderPng(1000000, 1000000, 16, 4, 0), "the image is too large"},
        {"wider than libpng allows", HugeHeaderPng(0x7FFFFFFF, 1, 8, 2, 0), "not a readable PNG file (libpng:"},
    };
    PngSpec goodSpec;
    goodSpec.colorType = 3;
    const std::string good = test::EncodePng(goodSpec);
    test::TempDir alone;
    RecordingReporter reporter;
    // The yardstick for all cases: the PDF of the good picture without a bad file before it.
    const PdfFile reference = Convert(alone, {Put(alone, "good.png", good)}, reporter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string bad = Put(dir, "bad.png", c.bytes);
        // The good page after the bad file must come out as if the bad file never was.
        test::WriteFile(dir.File("good.png"), good);
        RecordingReporter badReporter;
        const PdfFile pdf = Convert(dir, {bad, dir.File("good.png")}, badReporter);
        ASSERT_EQ(badReporter.skipped.size(), 1u);
        // The message has to name the path as it was passed in, followed directly by the reason.
        EXPECT_NE(badReporter.skipped[0].find(bad + ": " + c.reason), std::string::npos) << badReporter.skipped[0];
        EXPECT_EQ(test::MaskCreationDate(pdf.Bytes()), test::MaskCreationDate(reference.Bytes()));
    }
}

// A bad CRC in tEXt, an ancillary chunk, is a warning and the picture still converts. In IHDR, a
// critical chunk, it is an error and the file is skipped. Both messages must reach the trace,
// while stderr, where libpng prints by default, stays empty.
TEST(PngSource, LibpngMessagesGoToTheTraceNotTheTerminal) {
    PngSpec spec;
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(test::EncodePng(spec));
    chunks.insert(chunks.begin() + 1, {"tEXt", std::string("Title\0x", 7)});
    std::string withBadTextCrc = test::JoinPngChunks(chunks);
    const std::size_t crcAt = 8 + 25 + 8 + 7;  // signature, IHDR, tEXt length, type and data
    withBadTextCrc[crcAt] = static_cast<char>(withBadTextCrc[crcAt] ^ 0x55);
    std::string badIhdrCrc = test::EncodePng(spec);
    badIhdrCrc[29] = static_cast<char>(badIhdrCrc[29] ^ 1);

    test::TempDir dir;
    RecordingReporter reporter;
    RecordingTrace trace;
    // Must start before Convert, as output written earlier would not be caught.
    testing::internal::CaptureStderr();
    Convert(dir, {Put(dir, "warning.png", withBadTextCrc), Put(dir, "error.png", badIhdrCrc)}, reporter, trace);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(trace.written.find("libpng warning: tEXt: CRC error\n"), std::string::npos) << trace.written;
    EXPECT_NE(trace.written.find("libpng error: IHDR: CRC error\n"), std::string::npos) << trace.written;
    // One of the two files is skipped, so the one with the mere warning gave a page.
    EXPECT_EQ(reporter.skipped.size(), 1u);
}

TEST(PngSource, TwoDocumentsConvertAtOnceOnTwoThreads) {
    // libpng's errors jump back through per-file state only: damaged files on one thread do not
    // disturb the other thread's pages.
    test::TempDir dir;
    PngSpec rgba, interlaced, deep;
    rgba.colorType = 6;
    interlaced.interlaced = true;
    deep.bitDepth = 16;
    std::string badIhdrCrc = test::EncodePng(PngSpec{});
    badIhdrCrc[29] = static_cast<char>(badIhdrCrc[29] ^ 1);
    // Good and damaged files alternate, so that libpng errors on one thread are likely to fall
    // into the other thread's decoding. Four of the seven are good and give the four pages
    // expected below.
    const std::vector<std::string> inputs = {
        Put(dir, "rgb.png", test::EncodePng(PngSpec{})),
        Put(dir, "damaged-rgba.png", DamagedImageData(test::EncodePng(rgba))),
        Put(dir, "rgba.png", test::EncodePng(rgba)),
        Put(dir, "bad-ihdr.png", badIhdrCrc),
        Put(dir, "interlaced.png", test::EncodePng(interlaced)),
        Put(dir, "damaged-16.png", DamagedImageData(test::EncodePng(deep))),
        Put(dir, "deep.png", test::EncodePng(deep)),
    };
    // The threads share just the input list, which they read. Reporter and document are new in
    // each round, and PDF path and result string belong to one caller. The result is overwritten
    // per round, so the last round is the one compared.
    auto convert = [&](const std::string& pdf, int rounds, std::string& bytes) {
        for (int round = 0; round < rounds; ++round) {
            RecordingReporter reporter;
            PdfDocument document(pdf, true, reporter, SilentTrace());
            for (const std::string& input : inputs) document.AddImageFile(input);
            document.Finish();
            bytes = test::MaskCreationDate(test::ReadFile(pdf));
        }
    };
    std::string serial, a, b;
    // Runs before the threads start and gives the reference, checked below with qpdf and by its
    // page count so that a and b are not compared with a broken file.
    convert(dir.File("serial.pdf"), 1, serial);
    std::thread one([&] { convert(dir.File("a.pdf"), 20, a); });
    std::thread two([&] { convert(dir.File("b.pdf"), 20, b); });
    // Both joins must come before a and b are read, since the threads write to them.
    one.join();
    two.join();
    EXPECT_TRUE(test::QpdfCheck(dir.File("serial.pdf")));
    EXPECT_EQ(test::PdfPageCount(dir.File("serial.pdf")), 4);
    EXPECT_EQ(a, serial);
    EXPECT_EQ(b, serial);
}

// A width x height RGB-with-alpha PNG of one flat colour, made row by row (its file is small).
std::string FlatRgbaPng(std::uint32_t width, std::uint32_t height) {
    // One filter byte and 4 bytes per pixel: 24001 bytes at width 6000. The row is reused for the
    // whole picture, so the raw data of about 144 MB are not held in memory.
    std::string row(1 + 4 * static_cast<std::size_t>(width), '\x80');
    row[0] = 0;  // filter: none
    // Zeroed, which makes zlib use its default allocation functions.
    z_stream z{};
    deflateInit(&z, 1);
    std::string compressed;
    char out[65536];
    // Runs one turn more than there are rows. The last turn has no input and calls deflate with
    // Z_FINISH, which writes out what is pending and the checksum.
    for (std::uint32_t y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // A full output buffer means deflate may have more to give, so it is called again until
        // some space is left over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string ihdr;
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    }
    // 8 bits, colour type 6, then zeros for compression, filter and no interlacing. The length 5
    // is needed because of the zero bytes.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return test::JoinPngChunks({{"IHDR", ihdr}, {"IDAT", compressed}, {"IEND", ""}});
}

// Running out of memory must cost the one picture, not the run: the big file is reported and the
// small one after it still becomes a page.
TEST(PngSource, RunningOutOfMemoryEndsTheImageNotTheRun) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
    // 6000 x 6000 with alpha needs over 100 MiB for its colour alone; the address space of the
    // converter is limited to about 100 MiB (it needs less than 20 for itself).
    test::TempDir dir;
    const std::string big = Put(dir, "big.png", FlatRgbaPng(6000, 6000));
    const std::string small = Put(dir, "small.png", test::EncodePng(PngSpec{}));
    std::string output;
    // ulimit -v counts in KiB, so 100000 is 102,400,000 bytes, while the colours alone take 6000 *
    // 6000 * 3 = 108,000,000. The && keeps the converter from running without the limit if setting
    // it fails.
    const int status = test::RunCommand("ulimit -v 100000 && " + std::string(QUORVEL_CLI_PATH) + " -q -o " +
                                            test::ShellQuote(dir.File("out.pdf")) + " " + test::ShellQuote(big) + " " +
                                            test::ShellQuote(small),
                                        &output);
    // The status is 1 because a file was skipped, although a PDF was written.
    EXPECT_EQ(status, 1) << output;
    // Compared in full, so a second message, such as one about the small file, would fail the
    // test.
    EXPECT_EQ(output, "quorvel-cli: " + big + ": no page: not enough memory to convert the image (6000 x 6000 pixels)\n");
    EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
    EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), 1);
}

// Checks the reason as a user of the command line sees it: one line with program, file and cause,
// status 1, and a valid PDF with the page of the good file.
TEST(PngSource, TheCommandLineNamesTheReason) {
    test::TempDir dir;
    // Cut inside the IDAT data, with a whole file after it to show that the run goes on.
    const std::string cut = Put(dir, "cut.png", CutInLastIdat(test::EncodePng(PngSpec{})));
    const std::string good = Put(dir, "good.png", test::EncodePng(PngSpec{}));
    std::string output;
    const int status = test::RunCommand(std::string(QUORVEL_CLI_PATH) + " -q -o " + test::ShellQuote(dir.File("out.pdf")) +
                                            " " + test::ShellQuote(cut) + " " + test::ShellQuote(good),
                                        &output);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "quorvel-cli: " + cut + ": no page: the PNG file is truncated (chunk \"IDAT\" runs past the end "
                      "of the file)\n");
    EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
    EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), 1);
}

}  // namespace
}  // namespace quorvel
