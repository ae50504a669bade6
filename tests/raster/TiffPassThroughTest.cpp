// Group 4 and JPEG TIFF pages copied into the PDF: the stream is the file's coded data, the
// object text is the coded route's, and the page looks as libtiff decodes it in poppler and
// MuPDF; pages that do not qualify come out exactly as the decoding route writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include <tiffio.h>

#include "pdf/PdfDocument.h"
#include "pdf/PreparedPage.h"
#include "platform/Reporter.h"
#include "sources/raster/CtImageTIF.h"
#include "sources/raster/Group4Check.h"
#include "sources/raster/TiffPassThrough.h"
#include "raster/TiffFixtures.h"
#include "support/ConvertSupport.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;
using test::RawStriles;
using test::RgbImage;
using test::TiffSpec;

// A one-page bilevel Group 4 TIFF whose single strip is `strip` as given.
void WriteRawGroup4(const std::string& path, const TiffSpec& spec, const std::string& strip) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.height);
    TIFFWriteRawStrip(tif, 0, const_cast<char*>(strip.data()), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
}

// The first image XObject of the PDF: its dictionary (through "stream") and its data.
struct Image {
    std::string dictionary;
    std::string data;
};
Image FirstImage(const PdfFile& pdf) {
    Image image;
    const std::vector<int> numbers = pdf.ObjectsContaining("/Subtype /Image");
    if (numbers.empty()) return image;
    const std::string object = pdf.Object(numbers[0]);
    image.dictionary = object.substr(0, object.find("stream") + 6);
    image.data = pdf.Stream(numbers[0]);
    return image;
}

// libtiff's own RGBA decoding of a page, top row first: the independent reference.
RgbImage LibtiffRgba(const std::string& path, int page = 0) {
    RgbImage image;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    TIFFSetDirectory(tif, static_cast<tdir_t>(page));
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    if (TIFFReadRGBAImageOriented(tif, width, height, words.data(), ORIENTATION_TOPLEFT, 1)) {
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        for (std::uint32_t w : words) {
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetR(w)));
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetG(w)));
            image.pixels.push_back(static_cast<std::uint8_t>(TIFFGetB(w)));
        }
    }
    TIFFClose(tif);
    return image;
}

// Bilevel pages show only black and white: what the colour map calls dark is black.
RgbImage DarkIsBlack(RgbImage image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const int luminance = (306 * image.pixels[i] + 601 * image.pixels[i + 1] + 117 * image.pixels[i + 2]) >> 10;
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = luminance < 128 ? 0 : 255;
    }
    return image;
}

TiffSpec BilevelPage(std::uint16_t photometric) {
    TiffSpec page;
    page.width = 75, page.height = 41, page.bits = 1, page.photometric = photometric;
    page.data.resize(page.RowBytes() * page.height);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::size_t x = 0; x < page.RowBytes(); ++x) page.data[y * page.RowBytes() + x] = test::TextLikeByte(x, y);
    }
    return page;
}

void UsePalette(TiffSpec& page, std::uint16_t first, std::uint16_t second) {
    page.photometric = PHOTOMETRIC_PALETTE;
    page.red = page.green = {first, second};
    page.blue = {static_cast<std::uint16_t>(first / 2), static_cast<std::uint16_t>(second / 2)};
}

TEST(TiffPassThrough, Group4StripsBecomeTheMaskStreamAsTheyAre) {
    // Each Group 4 file is compared with the same page stored uncompressed, which the coder codes:
    // the same image dictionary, the same picture, but the strip itself as the stream.
    struct Case {
        const char* name;
        std::function<void(TiffSpec&)> make;
        std::function<std::string(const std::string&)> strip;  // the strip the file gets; null: libtiff's
    } cases[] = {
        {"MinIsWhite", [](TiffSpec&) {}, nullptr},
        {"MinIsBlack", [](TiffSpec& p) { p.photometric = PHOTOMETRIC_MINISBLACK; }, nullptr},
        {"palette, dark colour first", [](TiffSpec& p) { UsePalette(p, 0x1000, 0xF000); }, nullptr},
        {"palette, light colour first", [](TiffSpec& p) { UsePalette(p, 0xF000, 0x1000); }, nullptr},
        {"one tile as wide as the page", [](TiffSpec& p) { p.width = 64, p.tileWidth = 64, p.tileLength = 48; }, nullptr},
        {"strip without EOFB", [](TiffSpec&) {}, test::WithoutEndOfBlock},
        {"strip with zero bytes after the code", [](TiffSpec&) {}, [](const std::string& s) { return s + std::string(5, '\0'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page = BilevelPage(PHOTOMETRIC_MINISWHITE);
        c.make(page);
        if (page.data.size() != page.RowBytes() * page.height) {
            page.data.assign(page.RowBytes() * page.height, 0);
            for (std::size_t i = 0; i < page.data.size(); ++i) {
                page.data[i] = test::TextLikeByte(static_cast<std::uint32_t>(i % page.RowBytes()),
                                                  static_cast<std::uint32_t>(i / page.RowBytes()));
            }
        }
        TiffSpec plain = page;
        plain.tileWidth = plain.tileLength = 0;
        test::WriteTiff(dir.File("plain.tif"), {plain});
        page.compression = COMPRESSION_CCITTFAX4;
        const std::string g4 = dir.File("g4.tif");
        test::WriteTiff(g4, {page});
        if (c.strip) {
            const std::string strip = c.strip(RawStriles(g4).at(0));
            ASSERT_FALSE(strip.empty());
            WriteRawGroup4(g4, page, strip);
        }
        const std::vector<std::string> strips = RawStriles(g4);
        ASSERT_EQ(strips.size(), 1u);

        test::TempDir plainDir;
        test::RecordingReporter reporter;
        const PdfFile copied = test::Convert(dir, {g4}, reporter);
        const PdfFile coded = test::Convert(plainDir, {dir.File("plain.tif")}, reporter);
        EXPECT_TRUE(reporter.skipped.empty());
        const Image copy = FirstImage(copied);
        EXPECT_EQ(copy.dictionary, FirstImage(coded).dictionary);
        EXPECT_EQ(copy.data, strips[0]);
        EXPECT_EQ(copied.ObjectsContaining("/Type/Page\n").size(), 1u);

        const RgbImage expected = DarkIsBlack(LibtiffRgba(dir.File("plain.tif")));
        ASSERT_EQ(expected.width, static_cast<int>(page.width));
        EXPECT_EQ(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), expected), 0);
        EXPECT_EQ(test::MaxDifference(test::RenderPagePixelsWithMupdf(dir.File("out.pdf")), expected), 0);
    }
}

TEST(TiffPassThrough, PagesThatDoNotQualifyAreWrittenAsTheDecodingRouteWritesThem) {
    // The same picture stored uncompressed, with the same tags, takes the decoding route: the PDF
    // of the compressed file must be the same bytes.
    struct Case {
        const char* name;
        std::function<void(TiffSpec&)> make;  // applied to both files
        std::uint16_t compression;
        bool group4Mode;
    } cases[] = {
        {"Group 4 in two strips", [](TiffSpec& p) { p.rowsPerStrip = 21; }, COMPRESSION_CCITTFAX4, true},
        {"Group 4, bits least significant first", [](TiffSpec& p) { p.fillOrder = FILLORDER_LSB2MSB; },
         COMPRESSION_CCITTFAX4, true},
        {"Group 4, turned half round", [](TiffSpec& p) { p.orientation = ORIENTATION_BOTRIGHT; }, COMPRESSION_CCITTFAX4,
         true},
        {"Group 4, turned a quarter", [](TiffSpec& p) { p.orientation = ORIENTATION_RIGHTTOP; }, COMPRESSION_CCITTFAX4,
         true},
        {"Group 4, uncompressed mode allowed", [](TiffSpec& p) { p.group4Options = GROUP4OPT_UNCOMPRESSED; },
         COMPRESSION_CCITTFAX4, true},
        {"Group 4, one tile wider than the page", [](TiffSpec& p) { p.tileWidth = 80, p.tileLength = 48; },
         COMPRESSION_CCITTFAX4, true},
        {"Group 3", [](TiffSpec&) {}, COMPRESSION_CCITTFAX3, true},
        {"Group 4 in JBIG2 mode", [](TiffSpec&) {}, COMPRESSION_CCITTFAX4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir compressedDir, plainDir;
        TiffSpec page = BilevelPage(PHOTOMETRIC_MINISWHITE);
        c.make(page);
        TiffSpec plain = page;
        plain.tileWidth = plain.tileLength = 0;
        plain.group4Options = 0;
        test::WriteTiff(plainDir.File("page.tif"), {plain});
        page.compression = c.compression;
        test::WriteTiff(compressedDir.File("page.tif"), {page});

        test::RecordingReporter reporter;
        const PdfFile compressed =
            test::Convert(compressedDir, {compressedDir.File("page.tif")}, reporter, SilentTrace(), c.group4Mode);
        const PdfFile decoded = test::Convert(plainDir, {plainDir.File("page.tif")}, reporter, SilentTrace(), c.group4Mode);
        EXPECT_TRUE(reporter.skipped.empty());
        ASSERT_FALSE(FirstImage(compressed).data.empty());
        EXPECT_EQ(test::MaskCreationDate(compressed.Bytes()), test::MaskCreationDate(decoded.Bytes()));
    }
}

TEST(TiffPassThrough, JpegPagesBecomeOneJpegOfTheFilesData) {
    struct Case {
        const char* name;
        std::function<void(TiffSpec&)> make;
        bool joined;        // several strips joined with restart markers
        int maxDifference;  // rendered against libtiff's decoding
    } cases[] = {
        {"YCbCr 2 x 2, one strip", [](TiffSpec&) {}, false, 0},
        {"YCbCr 2 x 2, strips of 16 rows", [](TiffSpec& p) { p.rowsPerStrip = 16; }, true, 12},
        {"YCbCr 1 x 1, strips of 8 rows", [](TiffSpec& p) { p.rowsPerStrip = 8, p.ycbcrSubsampling = 1; }, true, 0},
        {"RGB, strips of 8 rows", [](TiffSpec& p) { p.photometric = PHOTOMETRIC_RGB, p.rowsPerStrip = 8; }, true, 0},
        {"gray, strips of 8 rows", [](TiffSpec& p) {
             p.photometric = PHOTOMETRIC_MINISBLACK, p.samples = 1, p.rowsPerStrip = 8;
             p.data.clear();
             for (int y = 0; y < static_cast<int>(p.height); ++y) {
                 for (int x = 0; x < static_cast<int>(p.width); ++x) p.data.push_back(static_cast<std::uint8_t>(x * 3 + y * 5));
             }
         }, true, 0},
        {"YCbCr, one tile covering the page", [](TiffSpec& p) {
             p.width = 64, p.height = 48, p.tileWidth = 64, p.tileLength = 48;
             p.data = test::TestGradient(64, 48);
         }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TiffSpec page;
        page.width = 70, page.height = 39, page.samples = 3, page.photometric = PHOTOMETRIC_YCBCR;
        page.compression = COMPRESSION_JPEG;
        page.data = test::TestGradient(70, 39);
        c.make(page);
        const std::string path = dir.File("in.tif");
        test::WriteTiff(path, {page});
        const std::vector<std::string> pieces = RawStriles(path);  // JPEGTables, then the strips
        ASSERT_GE(pieces.size(), 2u);
        ASSERT_EQ(pieces.size() > 2, c.joined);

        test::RecordingReporter reporter;
        const PdfFile pdf = test::Convert(dir, {path}, reporter);
        EXPECT_TRUE(reporter.skipped.empty());
        const Image image = FirstImage(pdf);
        const bool gray = page.samples == 1;
        EXPECT_NE(image.dictionary.find(gray ? "/ColorSpace /DeviceGray\r/Filter/DCTDecode\r/Length"
                  : page.photometric == PHOTOMETRIC_RGB
                      ? "/ColorSpace /DeviceRGB\r/Filter/DCTDecode\r/DecodeParms<</ColorTransform 0>>\r/Length"
                      : "/ColorSpace /DeviceRGB\r/Filter/DCTDecode\r/DecodeParms<</ColorTransform 1>>\r/Length"),
                  std::string::npos)
            << image.dictionary;
        // The file's JPEG data: its tables, then each strip's scan, unchanged.
        const std::string& tables = pieces[0];
        ASSERT_EQ(image.data.compare(0, 2, "\xFF\xD8"), 0);
        EXPECT_EQ(image.data.compare(2, tables.size() - 4, tables, 2, tables.size() - 4), 0);
        if (!c.joined) {
            EXPECT_EQ(image.data.substr(tables.size() - 2), pieces[1].substr(2));
        } else {
            std::size_t from = 0;
            for (std::size_t i = 1; i < pieces.size(); ++i) {
                // Strip data from its scan header to its EOI (kept for the last strip only).
                const std::string& strip = pieces[i];
                const std::string scan = strip.substr(strip.find("\xFF\xDA"), strip.size() - strip.find("\xFF\xDA") -
                                                                                 (i + 1 < pieces.size() ? 2 : 0));
                const std::string data = scan.substr(2 + ((static_cast<unsigned char>(scan[2]) << 8) | static_cast<unsigned char>(scan[3])));
                const std::size_t at = image.data.find(data, from);
                ASSERT_NE(at, std::string::npos) << "strip " << i;
                if (i + 1 < pieces.size()) {
                    const char restart[] = {'\xFF', static_cast<char>(0xD0 + (i - 1) % 8)};
                    EXPECT_EQ(image.data.substr(at + data.size(), 2), std::string(restart, 2));
                } else {
                    EXPECT_EQ(at + data.size(), image.data.size());
                }
                from = at + data.size();
            }
        }

        // Decoded, the stream gives libtiff's pixels; poppler and MuPDF show them.
        const RgbImage expected = LibtiffRgba(path);
        ASSERT_EQ(expected.width, static_cast<int>(page.width));
        EXPECT_LE(test::MaxDifference(test::DecodeJpeg(image.data), expected), c.maxDifference);
        for (const RgbImage& rendered : {test::RenderPagePixels(dir.File("out.pdf")),
                                         test::RenderPagePixelsWithMupdf(dir.File("out.pdf"))}) {
            EXPECT_LT(test::MeanDifference(rendered, expected), 1.0);
            EXPECT_LE(test::MaxDifference(rendered, expected), c.maxDifference + 3);
        }
    }
}

TEST(TiffPassThrough, JpegPagesThatCannotBeCopiedAreDecodedAsBefore) {
    // A JPEG page turned half round is decoded: its PDF is that of the same page stored plain
    // with the pixels libtiff decodes from the JPEG data (read from a copy without the turn).
    test::TempDir dir, plainDir;
    TiffSpec page;
    page.width = 70, page.height = 39, page.samples = 3, page.photometric = PHOTOMETRIC_YCBCR;
    page.compression = COMPRESSION_JPEG;
    page.data = test::TestGradient(70, 39);
    test::WriteTiff(dir.File("upright.tif"), {page});
    page.orientation = ORIENTATION_BOTRIGHT;
    test::WriteTiff(dir.File("page.tif"), {page});
    const RgbImage stored = LibtiffRgba(dir.File("upright.tif"));
    ASSERT_EQ(stored.width, 70);
    TiffSpec plain = page;
    plain.compression = COMPRESSION_NONE, plain.photometric = PHOTOMETRIC_RGB;
    plain.data = stored.pixels;
    test::WriteTiff(plainDir.File("page.tif"), {plain});

    test::RecordingReporter reporter;
    const PdfFile jpeg = test::Convert(dir, {dir.File("page.tif")}, reporter);
    const PdfFile decoded = test::Convert(plainDir, {plainDir.File("page.tif")}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    ASSERT_FALSE(FirstImage(jpeg).data.empty());
    EXPECT_EQ(test::MaskCreationDate(jpeg.Bytes()), test::MaskCreationDate(decoded.Bytes()));
}

TEST(TiffPassThrough, CopiedAndDecodedPagesMixInOneFile) {
    // Copied pages leave the reader on their directory; the decoded ones after them must still
    // come from their own.
    test::TempDir dir;
    TiffSpec group4 = BilevelPage(PHOTOMETRIC_MINISWHITE);
    group4.compression = COMPRESSION_CCITTFAX4;
    TiffSpec plainBilevel = BilevelPage(PHOTOMETRIC_MINISBLACK);
    plainBilevel.width = 50;
    plainBilevel.data.resize(plainBilevel.RowBytes() * plainBilevel.height, 0x5A);
    TiffSpec jpeg;
    jpeg.width = 70, jpeg.height = 39, jpeg.samples = 3, jpeg.photometric = PHOTOMETRIC_YCBCR;
    jpeg.compression = COMPRESSION_JPEG, jpeg.rowsPerStrip = 16;
    jpeg.data = test::TestGradient(70, 39);
    TiffSpec gray;
    gray.width = 33, gray.height = 20, gray.compression = COMPRESSION_LZW;
    test::FillPattern(gray);
    const std::string path = dir.File("mixed.tif");
    test::WriteTiff(path, {plainBilevel, group4, jpeg, gray, group4});

    test::RecordingReporter reporter;
    test::Convert(dir, {path}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    ASSERT_EQ(test::PdfPageCount(dir.File("out.pdf")), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        RgbImage expected = LibtiffRgba(path, i);
        const bool bilevel = i == 0 || i == 1 || i == 4;
        if (bilevel) expected = DarkIsBlack(expected);
        const RgbImage rendered = test::RenderPagePixels(dir.File("out.pdf"), i + 1);
        EXPECT_LE(test::MaxDifference(rendered, expected), i == 2 ? 15 : 0);
    }
}

TEST(TiffPassThrough, StripsOutsideTheFileAreNotCopied) {
    // A strip that claims to run past the end of the file is left to the decoding route, which
    // refuses the page: nothing is read from beyond the file, and no page holds a cut strip.
    test::TempDir dir;
    TiffSpec page = BilevelPage(PHOTOMETRIC_MINISWHITE);
    page.compression = COMPRESSION_CCITTFAX4;
    test::WriteTiff(dir.File("g4.tif"), {page});
    test::PatchTag(dir.File("g4.tif"), 0, TIFFTAG_STRIPBYTECOUNTS, 0x00FFFFFF);
    test::RecordingReporter reporter;
    const PdfFile pdf = test::Convert(dir, {dir.File("g4.tif")}, reporter);
    EXPECT_TRUE(pdf.ObjectsContaining("/Subtype /Image").empty());
    ASSERT_EQ(reporter.skipped.size(), 1u);
}

TEST(TiffPassThrough, AFileCutBeforeItsCopiedPageIsWrittenLosesOnlyThatPage) {
    // The coded data are copied from the file as the page is written: a file cut short after
    // its page was examined fails the page there, and what was written of it is taken back.
    // The strip is read whole when it is checked, so the page is noise large enough that its
    // strip does not stay in the read buffer (1 MiB) until it is copied.
    test::TempDir dir;
    TiffSpec page;
    page.width = 4096, page.height = 2048, page.bits = 1, page.photometric = PHOTOMETRIC_MINISWHITE;
    page.data.resize(page.RowBytes() * page.height);
    std::uint32_t state = 7;
    for (std::uint8_t& byte : page.data) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    page.compression = COMPRESSION_CCITTFAX4;
    const std::string g4 = dir.File("g4.tif");
    test::WriteTiff(g4, {page});
    ASSERT_GT(RawStriles(g4).at(0).size(), std::size_t{1} << 20);
    TIFF* tif = TIFFOpen(g4.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const std::uint64_t stripStart = TIFFGetStrileOffset(tif, 0);
    TIFFClose(tif);

    NullReporter reporter;
    NullTrace trace;
    const std::string out = dir.File("out.pdf");
    PdfDocument document(out, true, reporter, trace);
    ASSERT_TRUE(document.TryAddPage("first", test::TinyPage));
    CtImageTIF reader(trace);
    ASSERT_TRUE(reader.Open(g4));
    const TiffPassThrough copy(reader, 0, true);
    ASSERT_TRUE(copy.Applies());
    ASSERT_EQ(truncate(g4.c_str(), static_cast<off_t>(stripStart + 1)), 0);
    PreparedPage prepared = copy.CopiedWhenWritten();
    ASSERT_TRUE(prepared.write);
    EXPECT_FALSE(document.TryAddPage(g4, prepared.write));
    EXPECT_EQ(document.FailureReason(), "cannot be read: the page's coded data ends early");
    ASSERT_TRUE(document.TryAddPage("last", test::TinyPage));
    ASSERT_TRUE(document.Finish());

    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(out, &qpdf)) << qpdf;
    EXPECT_EQ(test::PdfPageCount(out), 2);
    EXPECT_TRUE(PdfFile::Load(out).ObjectsContaining("/CCITTFaxDecode").empty());
}

// The share of dark pixels in each of `bands` horizontal bands of the image.
std::vector<double> BandDarkness(const RgbImage& image, int bands) {
    std::vector<double> darkness(static_cast<std::size_t>(bands), 0);
    for (int y = 0; y < image.height; ++y) {
        int dark = 0;
        for (int x = 0; x < image.width; ++x) dark += image.G(x, y) < 128;
        darkness[static_cast<std::size_t>(y * bands / image.height)] += dark;
    }
    for (int b = 0; b < bands; ++b) darkness[static_cast<std::size_t>(b)] /= double(image.width) * image.height / bands;
    return darkness;
}

TEST(TiffPassThrough, Group4StripsThatReadersCannotDrawAreCodedAnewFromLibtiffsPixels) {
    // A strip coded 9 pixels wider than the page it is stored as: where a row's last run reaches
    // past the page width, libtiff drops that run and goes on, but poppler and MuPDF stop drawing.
    // The page must show what libtiff decodes, so it is decoded and coded again.
    test::TempDir dir;
    TiffSpec wide = BilevelPage(PHOTOMETRIC_MINISWHITE);
    wide.width = 84;
    wide.data.assign(wide.RowBytes() * wide.height, 0);
    for (std::uint32_t y = 0; y < wide.height; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) wide.data[y * wide.RowBytes() + x] = test::TextLikeByte(x, y);
        if (y == 10 || y == 25) {  // black from column 70 to the coded row's end
            std::uint8_t* row = &wide.data[y * wide.RowBytes()];
            row[8] = 0x03, row[9] = row[10] = 0xFF;
        }
    }
    wide.compression = COMPRESSION_CCITTFAX4;
    test::WriteTiff(dir.File("wide.tif"), {wide});
    const std::string strip = RawStriles(dir.File("wide.tif")).at(0);
    TiffSpec page = wide;
    page.width = 75;
    const std::string g4 = dir.File("g4.tif");
    WriteRawGroup4(g4, page, strip);

    ASSERT_FALSE(CheckGroup4Strip(reinterpret_cast<const std::uint8_t*>(strip.data()), strip.size(), 75, 41).copyable);
    const RgbImage expected = DarkIsBlack(LibtiffRgba(g4));
    ASSERT_EQ(expected.width, 75);
    int darkBelowTheBars = 0;  // what a reader that stops at row 10 would not show
    for (int y = 26; y < 41; ++y) {
        for (int x = 0; x < 75; ++x) darkBelowTheBars += expected.G(x, y) == 0;
    }
    ASSERT_GT(darkBelowTheBars, 50);
    test::RecordingReporter reporter;
    const PdfFile pdf = test::Convert(dir, {g4}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    const Image image = FirstImage(pdf);
    EXPECT_NE(image.data, strip);
    EXPECT_NE(image.dictionary.find("/CCITTFaxDecode"), std::string::npos);
    EXPECT_EQ(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), expected), 0);
    EXPECT_EQ(test::MaxDifference(test::RenderPagePixelsWithMupdf(dir.File("out.pdf")), expected), 0);
}

TEST(TiffPassThrough, LibtiffsFaxTestPageShowsWholeInReaders) {
    // libtiff's own Group 4 test page has a row past its width: copied, readers drew it blank from
    // a third of the way down. Compared band by band with libtiff's decoding.
    test::TempDir dir;
    const std::string path = test::TestData("corpus/tiff/libtiff-testfax4.tiff");
    test::RecordingReporter reporter;
    test::Convert(dir, {path}, reporter);
    EXPECT_TRUE(reporter.skipped.empty());
    const std::vector<double> expected = BandDarkness(DarkIsBlack(LibtiffRgba(path)), 8);
    ASSERT_EQ(expected.size(), 8u);
    // Both readers at the file's 300 dpi.
    std::string output;
    ASSERT_EQ(test::RunCommand("mutool draw -q -A 0 -r 300 -c rgb -o " + test::ShellQuote(dir.File("mu.ppm")) + " " +
                                   test::ShellQuote(dir.File("out.pdf")) + " 1",
                               &output),
              0)
        << output;
    for (const RgbImage& shown : {test::RenderPage(dir.File("out.pdf"), 1, 300), test::ReadPnm(dir.File("mu.ppm"))}) {
        const std::vector<double> darkness = BandDarkness(shown, 8);
        for (std::size_t b = 0; b < 8; ++b) EXPECT_NEAR(darkness[b], expected[b], 0.003) << "band " << b;
    }
}

}  // namespace
}  // namespace quorvel
