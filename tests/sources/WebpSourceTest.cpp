// WebP pages, from files made with libwebp's encoder (and the webp package's img2webp for an
// animation), checked against libwebp's own decode composited on white: lossless pictures stay
// lossless (Flate), lossy ones become a JPEG, alpha a soft mask; every animation frame is a page;
// damaged files give a reason and nothing in the PDF.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/FramePageCount.h"
#include "support/ConvertSupport.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"
#include "support/WebpFixtures.h"

namespace quorvel::test {
namespace {

// Builds WebP files in a temporary directory, runs them through Convert, and judges the resulting
// out.pdf in two ways: by searching its objects for image dictionaries and by rendering its pages
// to pixels. Expected pixels come from libwebp's own decoders and pass through OnWhite, so the
// converter is not checked against itself. The reporter collects failures of whole files and of
// single pages separately, which lets a test tell the two apart. The animation and orientation
// tests also need the img2webp and webpmux commands.
struct PageReporter : RecordingReporter {
    void PageSkipped(const std::string& path, int page, const std::string& reason) override {
        // The page index counts from zero, so page 0 is recorded as "page 1".
        pages.push_back(path + " page " + std::to_string(page + 1) + ": " + reason);
    }
    std::vector<std::string> pages;
};

// Non-premultiplied RGBA over white, as a page shows it.
RgbImage OnWhite(const std::uint8_t* rgba, int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        const int a = rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 before the division rounds to the nearest value. With colour 100 and
            // alpha 128: 12800 + 32385 + 127 = 45312, and 45312 / 255 gives 177.
            image.pixels.push_back(static_cast<std::uint8_t>((rgba[4 * i + c] * a + 255 * (255 - a) + 127) / 255));
        }
    }
    return image;
}

RgbImage LibraryDecode(const std::string& webp, int& width, int& height) {
    std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size(), &width, &height);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns an image.
    EXPECT_NE(rgba, nullptr);
    if (!rgba) return {};
    RgbImage image = OnWhite(rgba, width, height);
    // OnWhite has copied the pixels by now; the buffer belongs to libwebp's allocator and must go
    // back through WebPFree.
    WebPFree(rgba);
    return image;
}

TEST(WebpSource, PicturesLookAsLibwebpDecodesThemOnWhite) {
    const int w = 48, h = 32;
    const struct Case {
        const char* name;
        bool lossless;
        bool alpha;
        const char* filter;
    } cases[] = {
        {"lossless with alpha", true, true, "/DeviceRGB /Filter /FlateDecode"},
        {"lossless opaque", true, false, "/DeviceRGB /Filter /FlateDecode"},
        {"lossy with alpha", false, true, "/DeviceRGB /Filter /DCTDecode"},
        {"lossy opaque", false, false, "/DeviceRGB /Filter /DCTDecode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string webp = EncodeWebp(WebpPicture(w, h, 0, c.alpha), w, h, c.lossless);
        WriteFile(dir.File("in.webp"), webp);
        RecordingReporter reporter;
        const PdfFile pdf = Convert(dir, {dir.File("in.webp")}, reporter);
        // The message indexes skipped[0] only when the assertion fails, which is when the list has
        // an entry.
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
        // The match is on literal text, so the order and spacing of the dictionary keys in the PDF
        // matter here.
        EXPECT_EQ(pdf.ObjectsContaining(c.filter).size(), 1u);
        EXPECT_EQ(pdf.ObjectsContaining("/SMask").size(), c.alpha ? 1u : 0u);

        int width = 0, height = 0;
        const RgbImage expected = LibraryDecode(webp, width, height);
        const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
        // Sizes are settled before pixels are compared: the page must render at one pixel per
        // picture pixel.
        ASSERT_EQ(page.width, w);
        ASSERT_EQ(page.height, h);
        if (c.lossless) {
            EXPECT_LE(MaxDifference(page, expected), 2);
        } else {
            // The expected image already contains the WebP losses, so these limits cover only what
            // the JPEG step and the rendering add: a small average error, with larger ones allowed
            // at single pixels.
            EXPECT_LT(MeanDifference(page, expected), 3.0);
            EXPECT_LT(MaxDifference(page, expected), 40);
        }
        if (c.alpha) {  // the transparent corner shows white
            // The sum reaches 765 only if all three channels are 255, so this corner gets no
            // tolerance, even in the lossy case.
            EXPECT_EQ(page.R(w - 1, h - 1) + page.G(w - 1, h - 1) + page.B(w - 1, h - 1), 3 * 255);
        }
    }
}

TEST(WebpSource, EveryFrameOfAnAnimationIsAPage) {
    const int w = 32, h = 24;
    TempDir dir;
    std::string frames;
    for (int i = 0; i < 3; ++i) {
        const std::string name = dir.File("frame" + std::to_string(i) + ".webp");
        // Only the middle frame has alpha, so the animation mixes opaque and transparent frames.
        WriteFile(name, EncodeWebp(WebpPicture(w, h, i, i == 1), w, h, true));
        frames += " " + ShellQuote(name);
    }
    std::string log;
    ASSERT_EQ(RunCommand("img2webp -lossless" + frames + " -o " + ShellQuote(dir.File("anim.webp")), &log), 0) << log;
    const std::string anim = ReadFile(dir.File("anim.webp"));

    PageReporter reporter;
    const PdfFile pdf = Convert(dir, {dir.File("anim.webp")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    EXPECT_TRUE(reporter.pages.empty());
    ASSERT_EQ(PdfPageCount(dir.File("out.pdf")), 3);
    EXPECT_EQ(FramePageCount(dir.File("anim.webp")), 3u);
    EXPECT_EQ(FramePageCount(dir.File("frame0.webp")), 1u);
    // A file that holds no frames, here the PDF just written, counts as 0 rather than 1.
    EXPECT_EQ(FramePageCount(dir.File("out.pdf")), 0u);
    // Every frame is lossless, so every page is.
    EXPECT_EQ(pdf.ObjectsContaining("/DeviceRGB /Filter /FlateDecode").size(), 3u);

    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    // OnWhite expects colours not yet multiplied by alpha; a premultiplied mode would apply alpha
    // twice.
    options.color_mode = MODE_RGBA;
    // WebPData only points into anim, which must stay unchanged until the decoder is deleted.
    const WebPData data{reinterpret_cast<const std::uint8_t*>(anim.data()), anim.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        // Each call yields the next full canvas, so pages must be visited in order. The buffer
        // belongs to the decoder and is overwritten by the following call, hence the comparison
        // within the same pass.
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp));
        EXPECT_LE(MaxDifference(RenderPagePixels(dir.File("out.pdf"), page), OnWhite(rgba, w, h)), 2);
    }
    WebPAnimDecoderDelete(decoder);
}

TEST(WebpSource, ExifOrientationTurnsThePageUpright) {
    // A lossless picture with an EXIF chunk (added by webpmux): the page shows it as libwebp
    // decodes it, turned as the orientation says, in poppler and in MuPDF.
    const int width = 16, height = 8;
    const std::string stored = EncodeWebp(WebpPicture(width, height, 3, false), width, height, true);
    int w = 0, h = 0;
    const RgbImage pixels = LibraryDecode(stored, w, h);
    struct Case {
        int orientation;
        bool exifPrefix;  // the block after JPEG's "Exif\0\0", as some writers store it
    } cases[] = {{1, false}, {2, false}, {3, false}, {5, false}, {6, false}, {7, true}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        TempDir dir;
        WriteFile(dir.File("stored.webp"), stored);
        // The explicit length 6 keeps the two zero bytes; built from a plain C string, the prefix
        // would stop after "Exif".
        WriteFile(dir.File("exif.bin"), (c.exifPrefix ? std::string("Exif\0\0", 6) : "") + ExifBlock(c.orientation));
        std::string output;
        ASSERT_EQ(RunCommand("webpmux -set exif " + ShellQuote(dir.File("exif.bin")) + " " +
                                 ShellQuote(dir.File("stored.webp")) + " -o " + ShellQuote(dir.File("oriented.webp")),
                             &output),
                  0)
            << output;
        RecordingReporter reporter;
        Convert(dir, {dir.File("oriented.webp")}, reporter);
        ASSERT_TRUE(reporter.skipped.empty());
        const RgbImage expected = Oriented(pixels, c.orientation);
        // Opaque lossless pixels are only moved, never blended, so the match must be exact.
        EXPECT_EQ(MaxDifference(RenderPagePixels(dir.File("out.pdf")), expected), 0);
        EXPECT_EQ(MaxDifference(RenderPagePixelsWithMupdf(dir.File("out.pdf")), expected), 0);
    }
}

TEST(WebpSource, DamagedFilesGiveAReasonAndNoPage) {
    TempDir dir;
    const std::string good = EncodeWebp(WebpPicture(16, 16, 0, false), 16, 16, true);
    WriteFile(dir.File("good.webp"), good);
    // An animation of two small frames whose canvas claims 16384 x 16384 pixels.
    WriteFile(dir.File("frame1.webp"), EncodeWebp(WebpPicture(16, 16, 0, false), 16, 16, true));
    WriteFile(dir.File("frame2.webp"), EncodeWebp(WebpPicture(16, 16, 1, true), 16, 16, true));
    std::string log;
    ASSERT_EQ(RunCommand("img2webp -lossless " + ShellQuote(dir.File("frame1.webp")) + " " +
                             ShellQuote(dir.File("frame2.webp")) + " -o " + ShellQuote(dir.File("small.webp")),
                         &log),
              0)
        << log;
    std::string huge = ReadFile(dir.File("small.webp"));
    // The offsets patched below hold only if the first chunk, after the 12-byte RIFF header, is
    // VP8X.
    ASSERT_EQ(huge.compare(12, 4, "VP8X"), 0) << log;
    // Bytes 24 to 29 hold canvas width and height, each minus one, as 24-bit little-endian
    // numbers: FF 3F 00 is 16383, meaning 16384. The length stays the same, so the chunk sizes
    // still fit.
    huge.replace(24, 6, std::string("\xFF\x3F\x00\xFF\x3F\x00", 6));
    std::string broken = good;
    broken[8] = 'X';  // "WEBP" no longer
    const struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text.webp", "hello, world", "not a WebP file (wrong signature)"},
        {"cut.webp", good.substr(0, good.size() / 2), "damaged WebP image data"},
        {"header.webp", good.substr(0, 20), "not a readable WebP file (libwebp: "},
        {"riff.webp", broken, "not a WebP file (wrong signature)"},
        {"huge.webp", huge, "a picture of 16384 x 16384 pixels is too large for a file of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File(c.name), c.bytes);
        PageReporter reporter;
        // The good file follows the damaged one, so conversion must carry on after the failure,
        // and the single page counted below can only be the good one.
        const PdfFile pdf = Convert(dir, {dir.File(c.name), dir.File("good.webp")}, reporter);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(dir.File(c.name) + ": " + c.reason), std::string::npos) << reporter.skipped[0];
        // The failure must be reported for the file as a whole, not for a page, even for the
        // animation.
        EXPECT_TRUE(reporter.pages.empty());
        EXPECT_EQ(pdf.Object(1).substr(0, 8), "1 0 obj\n");
        EXPECT_EQ(PdfPageCount(dir.File("out.pdf")), 1);
    }
}

}  // namespace
}  // namespace quorvel::test
