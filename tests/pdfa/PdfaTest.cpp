// Archival (PDF/A-2) documents: every input route through the clause checker, Ghostscript and
// qpdf in both output and both bilevel modes; the checker proven against broken files; CMYK
// JPEGs with and without a profile of their own; Info and XMP agreeing on awkward text.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "pdf/ArchivalMetadata.h"
#include "pdf/IccProfiles.h"
#include "pdf/PdfDocument.h"
#include "pdfa/PdfaChecker.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/TiffFixtures.h"
#include "sources/HeifFixtures.h"
#include "sources/PngFixtures.h"
#include "support/ConvertSupport.h"
#include "support/GifFixtures.h"
#include "support/Jpeg2000Fixtures.h"
#include "support/JpegFixtures.h"
#include "support/PnmFixtures.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"
#include "support/WebpFixtures.h"
#include "jbig2/BilevelFixtures.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Quoted here once, so the tests can put the program at the front of a shell command string and
// quote just the file arguments they append.
const std::string kCli = test::ShellQuote(QUORVEL_CLI_PATH);

// The JPEG with APP2 "ICC_PROFILE" segments holding `profile` in `chunks` pieces right after its
// start-of-image marker, stored in the order `order` gives (sequence numbers from 1).
std::string WithIccSegments(const std::string& jpeg, const std::string& profile, const std::vector<int>& order) {
    // The number of entries in `order` is the chunk count, and the entries must be a permutation
    // of 1..n: an empty list would divide by zero, and a missing number would lose that part of
    // the profile.
    const int chunks = static_cast<int>(order.size());
    // Rounds up so that the last chunk is the short one: a 10 byte profile in 3 chunks gives
    // pieces of 4, 4 and 2 bytes. Rounding down would leave the tail of the profile out.
    const std::size_t piece = (profile.size() + chunks - 1) / chunks;
    std::string segments;
    for (int sequence : order) {
        const std::string data = profile.substr(static_cast<std::size_t>(sequence - 1) * piece, piece);
        // A JPEG segment length counts its own two bytes, the twelve byte identifier and the two
        // numbering bytes, but not the FF E2 marker. It has to fit in 16 bits, so one chunk can
        // carry at most 65535 - 16 = 65519 bytes of profile; callers must give enough chunks for
        // that.
        const std::size_t length = 2 + 12 + 2 + data.size();
        segments += "\xFF\xE2";
        segments += static_cast<char>(length >> 8);
        segments += static_cast<char>(length & 0xFF);
        // The explicit length of 12 keeps the terminating NUL, which belongs to the identifier;
        // building the string from the bare literal would stop after 11 characters.
        segments += std::string("ICC_PROFILE\0", 12);
        segments += static_cast<char>(sequence);
        segments += static_cast<char>(chunks);
        segments += data;
    }
    // The first two bytes are the start-of-image marker, which has to stay in front. The rest of
    // the JPEG follows the new segments unchanged, so the compressed picture data are the same as
    // before.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A CMYK TIFF with or without an ICC profile tag.
void WriteCmykTiff(const std::string& path, const std::string& profile) {
    // The ASSERT macros need a function that returns void, and a failure leaves just this
    // function. The calling test goes on and then fails on the missing or partial file.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const std::uint32_t width = 24, height = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The whole picture is one strip. The scanlines below are written from top to bottom, as LZW
    // data cannot be written in random order.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // An empty profile means no tag at all rather than a tag of length zero. The tests use this
    // for a file that leaves the choice of profile to the converter.
    if (!profile.empty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
    }
    std::vector<std::uint8_t> row(width * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The four values are chosen to fit a byte at 24 by 16 pixels: at most 23 * 10 = 230,
            // 15 * 15 = 225 and 38 * 5 = 190, and 200 for the fourth ink in the first four
            // columns. The inks vary in different directions, so swapped channels or rows would
            // show in a comparison.
            row[4 * x] = static_cast<std::uint8_t>(x * 10);
            row[4 * x + 1] = static_cast<std::uint8_t>(y * 15);
            row[4 * x + 2] = static_cast<std::uint8_t>((x + y) * 5);
            row[4 * x + 3] = static_cast<std::uint8_t>(x < 4 ? 200 : 0);
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
}

std::string Profile(const char* path) { return test::ReadFile(path); }

// One input file per route, written into `dir`; returns their paths in a fixed order.
std::vector<std::string> EveryRoute(const test::TempDir& dir) {
    std::vector<std::string> inputs;
    // Runs the maker at once and then records the path, so the lambdas given to it may capture
    // locals by reference. Names must differ within the directory, because a repeated one would
    // overwrite the earlier file and list it twice.
    auto add = [&](const std::string& name, const std::function<void(const std::string&)>& make) {
        const std::string path = dir.File(name);
        make(path);
        inputs.push_back(path);
    };
    auto copy = [&](const std::string& name, const std::string& from) {
        add(name, [&](const std::string& path) { fs::copy_file(from, path); });
    };
    auto jpeg = [](const std::string& kind) {
        // The kind is captured by value because the returned maker outlives the call that built
        // it; the same holds for the specs in the two helpers below.
        return [kind](const std::string& path) {
            test::JpegSpec spec;
            spec.width = 35, spec.height = 27, spec.kind = kind;
            test::WriteTestJpeg(path, spec);
        };
    };
    auto png = [](test::PngSpec spec) {
        return [spec](const std::string& path) { test::WriteFile(path, test::EncodePng(spec)); };
    };
    auto tiff = [](test::TiffSpec spec) {
        // The maker is mutable because it fills the pixel data of its own copy. The caller's spec
        // keeps its empty data, so a spec derived from it later gets a pattern made for its own
        // samples and depth instead of inheriting one of the wrong size.
        return [spec](const std::string& path) mutable {
            if (spec.data.empty()) test::FillPattern(spec);
            test::WriteTiff(path, {spec});
        };
    };
    const std::string cmykProfile = Profile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const std::string srgbProfile = Profile(IccProfiles::kSrgbPath);

    add("jpeg-gray.jpg", jpeg("gray"));
    add("jpeg-rgb.jpg", jpeg("ycbcr"));
    add("jpeg-rgb-icc.jpg", [&](const std::string& path) {
        // The plain JPEG is written first, then read back and rewritten with the segments put in,
        // so the file differs from an untagged one just by its profile.
        jpeg("ycbcr")(path);
        test::WriteFile(path, WithIccSegments(test::ReadFile(path), srgbProfile, {1}));
    });
    add("jpeg-cmyk.jpg", jpeg("cmyk"));
    add("jpeg-ycck.jpg", jpeg("ycck"));
    add("jpeg-cmyk-icc.jpg", [&](const std::string& path) {
        jpeg("cmyk")(path);
        // Three chunks, since the profile is too long for one segment, and stored as 2, 3, 1, so a
        // reader that joins them in file order would get a scrambled profile.
        test::WriteFile(path, WithIccSegments(test::ReadFile(path), cmykProfile, {2, 3, 1}));
    });
    copy("photo.jpg", test::TestData("samples/01-photo.jpg"));
    test::PngSpec palette;
    palette.colorType = 3, palette.bitDepth = 4;
    add("png-palette.png", png(palette));
    test::PngSpec paletteAlpha = palette;
    paletteAlpha.trns = true;
    add("png-palette-trns.png", png(paletteAlpha));
    add("png-rgb.png", png(test::PngSpec{}));
    test::PngSpec rgba;
    rgba.colorType = 6;
    add("png-rgba.png", png(rgba));
    test::PngSpec deep;
    deep.bitDepth = 16;
    add("png-16bit.png", png(deep));
    test::PngSpec rgbKey;
    rgbKey.trns = true;
    add("png-rgb-trns.png", png(rgbKey));
    copy("png-gray-alpha.png", test::TestData("samples/png-gray-alpha.png"));
    copy("png-interlaced.png", test::TestData("samples/png-interlaced.png"));
    test::PngSpec tiny;
    tiny.width = 1, tiny.height = 1;
    add("png-tiny.png", png(tiny));  // a page smaller than archival pages may be
    test::PngSpec wide;
    wide.width = 16000, wide.height = 2, wide.colorType = 0;
    add("png-wide.png", png(wide));  // a page larger than archival pages may be

    copy("scan-3-pages.tif", test::TestData("samples/03-scan-3-pages.tif"));
    copy("colour.tif", test::TestData("samples/04-colour.tif"));
    const test::Bitmap text = test::TextLike(97, 61, 7);
    add("bilevel-g4.tif", [&](const std::string& path) { test::WriteBilevelTiff(path, {{text}}); });
    add("bilevel-raw.tif", [&](const std::string& path) {
        test::TiffPage page{text};
        page.group4 = false;
        test::WriteBilevelTiff(path, {page});
    });
    test::TiffSpec gray;
    gray.width = 33, gray.height = 21, gray.compression = COMPRESSION_LZW;
    add("tiff-gray-lzw.tif", tiff(gray));
    test::TiffSpec rgb = gray;
    rgb.samples = 3, rgb.photometric = PHOTOMETRIC_RGB;
    add("tiff-rgb.tif", tiff(rgb));
    test::TiffSpec rgbAlpha = rgb;
    rgbAlpha.samples = 4, rgbAlpha.extraSamples = 1;
    add("tiff-rgba.tif", tiff(rgbAlpha));
    test::TiffSpec paletteTiff = gray;
    paletteTiff.photometric = PHOTOMETRIC_PALETTE, paletteTiff.bits = 4;
    // Four bits per pixel need 16 palette entries in 16-bit values. The steps stay in range: at i
    // = 15 red is 60000, green is 65535 - 60000 = 5535 and blue is 30000.
    for (int i = 0; i < 16; ++i) {
        paletteTiff.red.push_back(static_cast<std::uint16_t>(i * 4000));
        paletteTiff.green.push_back(static_cast<std::uint16_t>(65535 - i * 4000));
        paletteTiff.blue.push_back(static_cast<std::uint16_t>(i * 2000));
    }
    add("tiff-palette.tif", tiff(paletteTiff));
    test::TiffSpec jpegTiff;
    // Neither 70 nor 39 is a multiple of 8, so the JPEG has partly filled blocks at its right and
    // bottom edges. The pixel data are set here, which makes the maker above skip its fill
    // pattern.
    jpegTiff.width = 70, jpegTiff.height = 39, jpegTiff.samples = 3, jpegTiff.photometric = PHOTOMETRIC_YCBCR;
    jpegTiff.compression = COMPRESSION_JPEG;
    jpegTiff.data = test::TestGradient(70, 39);
    add("tiff-jpeg.tif", tiff(jpegTiff));
    add("tiff-cmyk.tif", [&](const std::string& path) { WriteCmykTiff(path, ""); });
    add("tiff-cmyk-icc.tif", [&](const std::string& path) { WriteCmykTiff(path, cmykProfile); });

    copy("drawing-rle8.bmp", test::TestData("samples/05-drawing-rle8.bmp"));
    add("bilevel.bmp", [&](const std::string& path) { test::WriteBilevelBmp(path, text, test::Bilevel::PaletteWhiteBlack); });
    add("gray.pgm", [](const std::string& path) { test::WriteTestPnm(path, 23, 17, false); });
    add("colour.ppm", [](const std::string& path) { test::WriteTestPnm(path, 23, 17, true); });
    add("frame.gif", [](const std::string& path) {
        test::GifColours colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
        test::GifFrame frame;
        frame.width = 12, frame.height = 9;
        // As 12 is a multiple of 4, the indices line up in columns: columns 3, 7 and 11 of each
        // row hold index 3, which is the transparent one, while the other columns use the three
        // remaining colours.
        for (int i = 0; i < 12 * 9; ++i) frame.indices.push_back(static_cast<std::uint8_t>(i % 4));
        frame.transparent = 3;
        test::WriteGif(path, 12, 9, colours, {frame});
    });
    add("lossy.webp", [](const std::string& path) {
        test::WriteFile(path, test::EncodeWebp(test::WebpPicture(30, 20, 1, true), 30, 20, false));
    });
    add("lossless.webp", [](const std::string& path) {
        test::WriteFile(path, test::EncodeWebp(test::WebpPicture(30, 20, 2, false), 30, 20, true));
    });
    add("photo.heic", [](const std::string& path) {
        test::WriteHeif(path, {{test::Quadrants(64, 48, true), true}});
    });
    // The source picture for the two JPEG 2000 files goes straight into the directory without
    // `add`, so it is not among the inputs, and it can be removed once both makers have run.
    const std::string pnm = dir.File("jpx-source.ppm");
    test::WriteTestPnm(pnm, 31, 19, true);
    add("file.jp2", [&](const std::string& path) { test::CompressJpeg2000(pnm, path, "-n 2"); });
    add("stream.j2k", [&](const std::string& path) { test::CompressJpeg2000(pnm, path, "-n 2"); });
    fs::remove(pnm);
    return inputs;
}

// What Ghostscript says while it reads every page (nothing for a sound file).
std::string GhostscriptComplaints(const std::string& pdf) {
    std::string output;
    // The nullpage device interprets the pages without writing output, and the redirection gathers
    // error messages with normal ones.
    const int rc = test::RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + test::ShellQuote(pdf) + " 2>&1",
                                    &output);
    // A failing run that prints nothing would look like a sound file to a caller that compares
    // with the empty string; the added status line prevents that.
    if (rc != 0) output += "\n(exit status " + std::to_string(rc) + ")";
    return output;
}

// Three independent readers judge the same file: the clause checker, qpdf and Ghostscript. The
// checks are EXPECTs, so a failure in one still lets the others report, and the trace names the
// file, which matters when this runs over a whole folder.
void ExpectArchival(const std::string& pdf) {
    SCOPED_TRACE(pdf);
    const std::string bytes = test::ReadFile(pdf);
    const std::vector<test::PdfaFinding> findings = test::CheckPdfa(bytes);
    EXPECT_TRUE(findings.empty()) << test::Describe(findings);
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    EXPECT_EQ(GhostscriptComplaints(pdf), "");
}

TEST(Pdfa, EveryRouteInBothOutputAndBilevelModesKeepsEveryClause) {
    test::TempDir dir;
    const std::vector<std::string> inputs = EveryRoute(dir);
    std::string list;
    // Each path brings its own leading space, as do the mode options below, so the pieces can be
    // appended directly and an empty option adds nothing to the command.
    for (const std::string& input : inputs) list += " " + test::ShellQuote(input);
    const struct {
        const char* name;
        const char* option;
    } modes[] = {{"g4", ""}, {"jbig2", " --jbig2"}, {"compact", " --compact"}};
    // File and folder names carry the mode's name, so no mode reads or counts what an earlier one
    // wrote.
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const std::string mode = m.option;
        const std::string one = dir.File(std::string("all-") + m.name + ".pdf");
        std::string output;
        ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa --title 'Akte Nr. 7' --bookmarks name" + mode + " -o " +
                                       test::ShellQuote(one) + list + " 2>&1",
                                   &output),
                  0)
            << output;
        // Every input gave its pages (the TIFF sample has three).
        EXPECT_EQ(test::PdfPageCount(one), static_cast<int>(inputs.size()) + 2);
        ExpectArchival(one);

        // The second run gives one document per input instead of one for them together, so a
        // clause broken by a single route can be traced to its file and cannot be hidden by what
        // the other inputs add to a shared document.
        const std::string folder = dir.File(std::string("each-") + m.name);
        ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa" + mode + " -d " + test::ShellQuote(folder) + list + " 2>&1",
                                   &output),
                  0)
            << output;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++files;
            ExpectArchival(entry.path().string());
        }
        // Inputs that differ just in their extension, such as photo.jpg and photo.heic or
        // colour.tif and colour.ppm, must still end in separate files; the count would fall short
        // if one replaced the other.
        EXPECT_EQ(files, static_cast<int>(inputs.size()));
    }
}

// A document of a few routes with a title, as the broken variants below start from.
std::string ArchivalSample(const test::TempDir& dir) {
    // The inputs, the title and --jbig2 are picked for the text that the broken variants search
    // for, such as an ICCBased space with /N 4, a colr box, a soft mask, a JBIG2Decode filter and
    // /Title (Archive). Dropping or changing one of them can leave a variant with nothing to edit.
    test::JpegSpec spec;
    spec.kind = "cmyk";
    const std::string cmyk = dir.File("cmyk.jpg");
    test::WriteTestJpeg(cmyk, spec);
    const std::string pnm = dir.File("src.ppm");
    test::WriteTestPnm(pnm, 20, 10, true);
    const std::string jp2 = test::CompressJpeg2000(pnm, dir.File("pic.jp2"), "-n 2");
    const std::string photo = test::TestData("samples/01-photo.jpg");
    const std::string rgba = test::TestData("samples/png-rgba.png");
    const std::string out = dir.File("sample.pdf");
    std::string output;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // run the result is whatever could be read, and the caller's own check of the sample then
    // stops the test.
    EXPECT_EQ(test::RunCommand(kCli + " -q --pdfa --jbig2 --title Archive -o " + test::ShellQuote(out) + " " +
                                   test::ShellQuote(cmyk) + " " + test::ShellQuote(jp2) + " " + test::ShellQuote(photo) +
                                   " " + test::ShellQuote(rgba) + " " +
                                   test::ShellQuote(test::TestData("samples/03-scan-3-pages.tif")) + " 2>&1",
                               &output),
              0)
        << output;
    return test::ReadFile(out);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Changes the first occurrence only. Text that is not there fails the test instead of
    // returning quietly, so a variant whose search text no longer matches the writer's output is
    // noticed at once.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "not in the file: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Pdfa, CheckerFindsEveryBrokenClause) {
    test::TempDir dir;
    const std::string good = ArchivalSample(dir);
    // The starting document must have no findings; otherwise a finding in a variant might come
    // from the sample and would prove nothing about the edit.
    ASSERT_TRUE(test::CheckPdfa(good).empty()) << test::Describe(test::CheckPdfa(good));

    struct Variant {
        // Compared with the clause of the checker's findings, so it has to be spelled as the
        // checker spells it, including names such as "Info = XMP".
        const char* clause;
        const char* what;
        std::function<std::string(const std::string&)> breakIt;
    };
    auto edit = [](const std::string& from, const std::string& to) {
        // The replacement may be longer or shorter than the original, which moves the objects
        // behind it. Making the xref table anew keeps the edit itself as the fault, rather than
        // offsets that no longer point at their objects. The strings are captured by value because
        // the variant runs them later.
        return [from, to](const std::string& pdf) { return test::RebuildXref(Replace(pdf, from, to)); };
    };
    // The metadata stream's dictionary text from /Subtype up to its closing bracket, with the
    // length this sample happens to have. The wrong-length variant changes the last digit, 1 to 2
    // and another digit to 1, so 1234 becomes 1231: a different number with as many digits.
    const std::string xmpLength = [&] {
        const std::size_t at = good.find("/Subtype/XML/Length ");
        return good.substr(at, good.find('>', at) - at);
    }();
    // Variants that keep the length, or change bytes behind the start of the xref table, leave the
    // table as it is; those that move objects go through RebuildXref. The binary comment is cut
    // out by position: 8 bytes of header and one EOL make 9, then "%" and four bytes end at 14.
    const Variant variants[] = {
        {"6.1.2", "version 1.8", [](const std::string& pdf) {
             std::string out = pdf;
             // In "%PDF-1.n" the minor version is the character at index 7.
             out[7] = '8';
             return out;
         }},
        {"6.1.2", "no binary comment", [](const std::string& pdf) { return pdf.substr(0, 9) + "%abcd" + pdf.substr(14); }},
        {"6.1.3", "no /ID", edit("/ID [", "/XX [")},
        {"6.1.3", "/Encrypt in the trailer", edit("/Info ", "/Encrypt ")},
        {"6.1.3", "data after %%EOF", [](const std::string& pdf) { return pdf + "junk\n"; }},
        {"6.1.4", "two EOLs after xref",
         [](const std::string& pdf) {
             // Searched from the end, to reach the table rather than an earlier match. "xref" and
             // its EOL are 5 bytes, and the extra EOL goes in behind them, so startxref still
             // points at the keyword and the object offsets still hold.
             const std::size_t at = pdf.rfind("xref\n0 ");
             return pdf.substr(0, at) + "xref\n\n" + pdf.substr(at + 5);
         }},
        {"6.1.6", "odd hex string", [](const std::string& pdf) {
             // Six characters lead up to the first hex digit of the first identifier; dropping
             // that digit turns an even count into an odd one. The trailer stands behind the
             // table, so no offset changes.
             const std::size_t at = pdf.find("/ID [<") + 6;
             return pdf.substr(0, at) + pdf.substr(at + 1);
         }},
        {"6.1.7.1", "wrong /Length", edit(xmpLength, xmpLength.substr(0, xmpLength.size() - 1) +
                                                       (xmpLength.back() == '1' ? "2" : "1"))},
        {"6.1.7.1", "CR alone after stream", edit(">>\nstream\n<?xpacket", ">>\nstream\r<?xpacket")},
        {"6.1.7.1", "/F in a stream", edit("/Type/Metadata", "/F(x.xml)/Type/Metadata")},
        {"6.1.7.2", "LZW", edit("/Filter/DCTDecode", "/Filter/LZWDecode")},
        {"6.1.9", "endobj after >> on its line", edit(">>\nendobj", ">> endobj")},
        {"6.1.9", "obj followed by a dictionary", edit(" 0 obj\n<</Type/Metadata", " 0 obj <</Type/Metadata")},
        {"6.1.13", "page wider than 14400", [](const std::string& pdf) {
             // The whole box up to its closing bracket is replaced, whatever its numbers were. The
             // height of 100 is within 3 to 14400, so the width of 20000 is what breaks the limit.
             const std::size_t at = pdf.find("/MediaBox[");
             return test::RebuildXref(pdf.substr(0, at) + "/MediaBox[0 0 20000 100]" + pdf.substr(pdf.find(']', at) + 1));
         }},
        {"6.2.2", "an undefined operator", edit("Do\nQ", "Dx\nQ")},
        {"6.2.3", "no PDF/A output intent", edit("/S/GTS_PDFA1", "/S/GTS_PDFX1")},
        {"6.2.3", "an input profile as intent", [](const std::string& pdf) {
             std::string out = pdf;
             // The profile class and the colour space are neighbours in an ICC header, so "mntrRGB
             // " finds a display profile for RGB. Overwriting the four class bytes keeps the
             // length. This relies on the profile standing uncompressed in the file; without a
             // match the call would throw.
             out.replace(out.rfind("mntrRGB "), 4, "scnr");  // the intent's profile is the last one
             return out;
         }},
        {"6.2.4.2", "ICCBased /N of the wrong count", edit("<</N 4", "<</N 3")},
        {"6.2.4.3", "DeviceCMYK", [](const std::string& pdf) {
             // Replaces the whole colour space array, reference included, with the device name.
             // The intent is an RGB profile, so a CMYK device space has nothing to describe it.
             const std::size_t at = pdf.find("[/ICCBased ");
             return test::RebuildXref(pdf.substr(0, at) + "/DeviceCMYK" + pdf.substr(pdf.find(']', at) + 1));
         }},
        {"6.2.8", "/Interpolate true", edit("/Subtype /Image /Type /XObject", "/Subtype /Image /Interpolate true")},
        {"6.2.8.3", "a colr box of method 5", [](const std::string& pdf) {
             std::string out = pdf;
             // The byte after the box type is the method, for which the checker accepts 1 to 3.
             // One byte is overwritten in place, so neither the box nor the stream changes its
             // length.
             out[out.find("colr") + 4] = 5;
             return out;
         }},
        {"6.2.10", "a soft mask in colour", edit("/ColorSpace /DeviceGray\n/Filter\n/FlateDecode\r>>",
                                                  "/ColorSpace /DeviceRGB\n/Filter\n/FlateDecode\r>>")},
        {"6.6.2.1", "no /Metadata", edit("/Metadata ", "/Metadatx ")},
        {"6.6.2.1", "metadata not XML", edit("/Subtype/XML", "/Subtype/XMP")},
        {"6.6.2.1", "compressed metadata", edit("/Type/Metadata", "/Filter/FlateDecode/Type/Metadata")},
        {"6.6.4", "part 1", edit("<pdfaid:part>2<", "<pdfaid:part>1<")},
        {"6.6.4", "conformance A", edit("<pdfaid:conformance>B<", "<pdfaid:conformance>A<")},
        {"Info = XMP", "another title", edit("/Title (Archive)", "/Title (Archivx)")},
        {"Info = XMP", "another instant", [](const std::string& pdf) {
             // The opening tag is 16 characters long, and in a date such as 2026-12-18T01:02:03
             // the hour starts at index 11. Turning 0 into 1 and another digit into 0 gives a
             // valid hour again, 09 to 19 or 23 to 03, so the date stays well formed and merely
             // differs from the one in Info.
             const std::size_t at = pdf.find("<xmp:CreateDate>") + 16 + 11;  // the hour's first digit
             std::string out = pdf;
             out[at] = out[at] == '0' ? '1' : '0';
             return out;
         }},
        {"JBIG2", "external globals", edit("/Filter [/JBIG2Decode]", "/Filter [/JBIG2Decode]/DecodeParms<</JBIG2Globals 1 0 R>>")},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::string(v.clause) + ": " + v.what);
        const std::vector<test::PdfaFinding> findings = test::CheckPdfa(v.breakIt(good));
        // Other findings are allowed beside the expected one, since a single edit can break
        // several rules.
        EXPECT_TRUE(test::HasClause(findings, v.clause)) << test::Describe(findings);
    }
}

// The image XObject that holds `jpeg` as its data, its dictionary text and the profile it names.
struct JpegImage {
    std::string dictionary;
    std::string profile;
};

// An image counts as found when its stream equals the JPEG byte for byte, so finding it also
// proves that the data were neither recoded nor stripped of segments. Without a match both fields
// stay empty and the callers' expectations fail.
JpegImage FindJpegImage(const test::PdfFile& pdf, const std::string& jpeg) {
    JpegImage found;
    for (int n : pdf.ObjectsContaining("/DCTDecode")) {
        if (pdf.Stream(n) != jpeg) continue;
        // Cut before the stream keyword, so the searches see the dictionary and not the binary
        // data behind it.
        found.dictionary = pdf.Object(n).substr(0, pdf.Object(n).find("stream"));
        const std::size_t at = found.dictionary.find("[/ICCBased ");
        // The prefix "[/ICCBased " is 11 characters long, and atoi stops at the space after the
        // object number: from "[/ICCBased 12 0 R]" it reads 12.
        if (at != std::string::npos) found.profile = pdf.Stream(std::atoi(found.dictionary.c_str() + at + 11));
    }
    return found;
}

TEST(Pdfa, CmykJpegKeepsItsBytesAndGetsItsOwnProfileOrThePackages) {
    test::TempDir dir;
    test::JpegSpec spec;
    spec.width = 40, spec.height = 30, spec.kind = "cmyk";
    const std::string plain = test::WriteTestJpeg(dir.File("plain.jpg"), spec);
    const std::string profile = Profile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    // With more than 130000 bytes, two segments of at most 65519 bytes would nearly be filled, and
    // the split into three below is what the order test needs.
    ASSERT_GT(profile.size(), 2u * 65000u);  // three chunks at least
    // The chunks stand out of order in the file: they are joined by their numbers.
    const std::string tagged = WithIccSegments(plain, profile, {3, 1, 2});
    test::WriteFile(dir.File("tagged.jpg"), tagged);
    const std::string out = dir.File("out.pdf");
    ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa -o " + test::ShellQuote(out) + " " +
                               test::ShellQuote(dir.File("tagged.jpg")) + " " + test::ShellQuote(dir.File("plain.jpg"))),
              0);
    ExpectArchival(out);
    const test::PdfFile pdf = test::PdfFile::Load(out);
    // The two pictures differ just by the profile segments, so comparing whole streams tells them
    // apart within one document, and each can be checked for the profile it was given.
    const JpegImage own = FindJpegImage(pdf, tagged);
    // Four reversed pairs, one for each ink: the samples are stored inverted, and the data are
    // kept, so the dictionary has to turn the values round.
    EXPECT_NE(own.dictionary.find("/Decode [1 0 1 0 1 0 1 0]"), std::string::npos) << own.dictionary;
    EXPECT_EQ(own.profile, profile);
    const JpegImage fallback = FindJpegImage(pdf, plain);
    const std::vector<std::uint8_t>& package = IccProfiles::Cmyk();
    EXPECT_EQ(fallback.profile, std::string(package.begin(), package.end()));

    // The package profile is a plain conversion close to what viewers do with DeviceCMYK: the
    // archival page looks about as the ordinary one does (the inverted data are read the same
    // way; read the other way round the pages would differ by far more).
    const std::string normal = dir.File("normal.pdf");
    ASSERT_EQ(test::RunCommand(kCli + " -q -o " + test::ShellQuote(normal) + " " + test::ShellQuote(dir.File("plain.jpg"))), 0);
    const std::string archival = dir.File("archival.pdf");
    ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa -o " + test::ShellQuote(archival) + " " +
                               test::ShellQuote(dir.File("plain.jpg"))),
              0);
    EXPECT_LT(test::MeanDifference(test::RenderPage(normal), test::RenderPage(archival)), 16.0);
}

TEST(Pdfa, CmykTiffPagesStayCmykWithTheFilesProfileOrThePackages) {
    test::TempDir dir;
    const std::string own = Profile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const std::vector<std::uint8_t>& package = IccProfiles::Cmyk();
    const struct {
        const char* name;
        std::string profile;   // written into the file
        std::string expected;  // embedded with the image
    } cases[] = {
        {"own", own, own},
        {"none", "", std::string(package.begin(), package.end())},
        // An RGB profile cannot describe CMYK samples: the package's is used.
        {"rgb", Profile(IccProfiles::kSrgbPath), std::string(package.begin(), package.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.File(std::string(c.name) + ".tif");
        // The three files hold the same samples and differ just in their profile tag, so a
        // different embedded profile can come only from that tag.
        WriteCmykTiff(input, c.profile);
        const std::string out = dir.File(std::string(c.name) + ".pdf");
        ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa -o " + test::ShellQuote(out) + " " + test::ShellQuote(input)), 0);
        ExpectArchival(out);
        const test::PdfFile pdf = test::PdfFile::Load(out);
        // The output intent refers to its profile without an ICCBased array, so the one object
        // that matches is the image itself.
        const std::vector<int> images = pdf.ObjectsContaining("/ICCBased");
        ASSERT_EQ(images.size(), 1u);
        const std::string dictionary = pdf.Object(images[0]);
        const std::size_t at = dictionary.find("[/ICCBased ");
        EXPECT_EQ(pdf.Stream(std::atoi(dictionary.c_str() + at + 11)), c.expected);
        // The inks as the file holds them, row after row.
        std::string samples;
        TIFF* tif = TIFFOpen(input.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // One decoded row is 24 pixels of 4 bytes, 96 bytes in all, and the 16 rows below must
        // match the height in WriteCmykTiff. Reading through libtiff undoes the LZW coding, which
        // gives 1536 bytes to compare with the inflated image stream.
        std::vector<char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        for (std::uint32_t y = 0; y < 16; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
            samples.append(row.data(), row.size());
        }
        TIFFClose(tif);
        EXPECT_EQ(test::Inflate(pdf.Stream(images[0])), samples);
        // No /Decode: TIFF inks count up from no ink, as PDF's do.
        EXPECT_EQ(dictionary.find("/Decode"), std::string::npos);
    }
}

// A JP2 file with `box` (type and body) put into its header box right after the image header
// box; `bpc` (when not negative) replaces the image header's depth byte.
std::string WithHeaderBox(const std::string& jp2, const std::string& type, const std::string& body, int bpc = -1) {
    auto big32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // A box starts with a four byte length followed by its four byte type, so the box begins 4
    // bytes before the place where its type is found.
    const std::size_t header = jp2.find("jp2h") - 4;
    const std::size_t ihdr = jp2.find("ihdr") - 4;
    const std::size_t ihdrEnd = ihdr + 22;  // 8 bytes of box header, 14 of body
    std::string out = jp2;
    // Behind the 8 byte box header stand height and width of 4 bytes each and the component count
    // of 2 bytes, which puts the depth at offset 10 of the body. The value 255 says that the
    // components' depths are given in a bpcc box.
    if (bpc >= 0) out[ihdr + 8 + 10] = static_cast<char>(bpc);
    out.insert(ihdrEnd, big32(static_cast<std::uint32_t>(8 + body.size())) + type + body);
    // The enclosing header box must grow by the size of the inserted one, or a reader would end it
    // too early. Its length field stands before the insertion point, so its position is still
    // right. With a 7 byte body, a header box of 45 bytes becomes 60. The casts to unsigned char
    // keep bytes above 127 from being sign-extended.
    const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(out[header])) << 24 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(out[header + 1])) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(out[header + 2])) << 8 |
                                  static_cast<unsigned char>(out[header + 3])) +
                                 static_cast<std::uint32_t>(8 + body.size());
    out.replace(header, 4, big32(length));
    return out;
}

TEST(Pdfa, Jpeg2000DataOutsideTheRulesAreSetRightWithoutLoss) {
    test::TempDir dir;
    const std::string pnm = test::WriteTestPnm(dir.File("src.ppm"), 37, 23, true);
    const std::string jp2 = test::ReadFile(test::CompressJpeg2000(pnm, dir.File("plain.jp2"), "-n 2"));
    struct Case {
        const char* name;
        std::string file;
        const char* expect;  // copied, named (a colour space in the image) or recoded
    };
    // A second colour specification, neither marked as the best: enumerated sRGB again.
    const std::string srgb = std::string("\x01\x00\x00", 3) + std::string("\x00\x00\x00\x10", 4);
    // With two colour specifications and none of approximation 1, the data alone do not settle the
    // space, so the image has to name it. The bpcc case gives three times 7, which means 8 bits
    // for each component, yet the box itself is ruled out, so that picture is coded again. The
    // expected word also serves as the file name and must differ between cases.
    const Case cases[] = {
        {"plain", jp2, "copied"},
        {"two colour specifications", WithHeaderBox(jp2, "colr", srgb), "named"},
        {"components of their own depths", WithHeaderBox(jp2, "bpcc", std::string(3, '\x07'), 255), "recoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.File(std::string(c.expect) + ".jp2");
        test::WriteFile(input, c.file);
        const std::string out = dir.File(std::string(c.expect) + ".pdf");
        const std::string normal = dir.File(std::string(c.expect) + "-normal.pdf");
        std::string trace;
        ASSERT_EQ(test::RunCommand(kCli + " --verbose -q --pdfa -o " + test::ShellQuote(out) + " " +
                                       test::ShellQuote(input) + " 2>&1",
                                   &trace),
                  0)
            << trace;
        ASSERT_EQ(test::RunCommand(kCli + " -q -o " + test::ShellQuote(normal) + " " + test::ShellQuote(input)), 0);
        ExpectArchival(out);
        const test::PdfFile pdf = test::PdfFile::Load(out);
        const std::vector<int> jpx = pdf.ObjectsContaining("/JPXDecode");
        const std::string expect = c.expect;
        if (expect == "recoded") {
            EXPECT_TRUE(jpx.empty());
            EXPECT_NE(trace.find("coded again without loss"), std::string::npos) << trace;
        } else {
            ASSERT_EQ(jpx.size(), 1u);
            EXPECT_EQ(pdf.Stream(jpx[0]), c.file);  // the file as it is
            // Compares two truth values, so it checks both directions: the named case must state
            // DeviceRGB, and the copied case must not.
            EXPECT_EQ(pdf.Object(jpx[0]).find("/ColorSpace /DeviceRGB") != std::string::npos, expect == "named");
        }
        // Lossless either way: the page shows what the ordinary document shows.
        EXPECT_LE(test::MaxDifference(test::RenderPage(out), test::RenderPage(normal)), 2);
    }
}

TEST(Pdfa, InfoAndXmpAgreeOnTextThatIsNotPlainAscii) {
    struct Case {
        const char* title;
        const char* xmpTitle;  // as the packet must state it
    };
    // The carriage return is expected as a character reference because an XML parser turns a bare
    // one into a line feed, and the packet would then disagree with Info. The character written as
    // four bytes lies beyond the 16-bit range, so in UTF-16 it takes two units.
    const Case cases[] = {
        {"Grundbuch Zürich – Blatt 7", "Grundbuch Zürich – Blatt 7"},
        {"<Akte> & \"Notizen\" 's", "&lt;Akte&gt; &amp; &quot;Notizen&quot; &apos;s"},
        {"日本語の書類 \xF0\x9F\x93\x84", "日本語の書類 \xF0\x9F\x93\x84"},
        {"line\rbreak\x01\x7F", "line&#13;break"},  // controls XML cannot hold are left out of both
        {"Latin-1 \xE9t\xE9", "Latin-1 ét\xC3\xA9"},  // bytes that are not UTF-8 read as Latin-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::TempDir dir;
        const std::string out = dir.File("out.pdf");
        ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa --title " + test::ShellQuote(c.title) + " --author " +
                                   test::ShellQuote(c.title) + " -o " + test::ShellQuote(out) + " " +
                                   test::ShellQuote(test::TestData("samples/png-rgb.png"))),
                  0);
        // The comparison of Info with XMP happens in the checker; the searches below add the exact
        // spelling in the packet, which a mere agreement of the two would not prove.
        ExpectArchival(out);
        const std::string bytes = test::ReadFile(out);
        // The same text was given as title and as author, so it must appear in both forms: the
        // title as a language alternative, the author as an item of an ordered list.
        EXPECT_NE(bytes.find(std::string("<rdf:li xml:lang=\"x-default\">") + c.xmpTitle + "</rdf:li>"), std::string::npos);
        EXPECT_NE(bytes.find(std::string("<rdf:Seq><rdf:li>") + c.xmpTitle + "</rdf:li>"), std::string::npos);
    }
}

// Fields left empty (or holding only what XML cannot hold) are in neither the Info dictionary nor
// the XMP packet: no empty strings.
TEST(Pdfa, EmptyFieldsAreLeftOutOfBoth) {
    // The two cases reach emptiness differently: the first passes no options for title and author,
    // the second passes text of which nothing is left once its control characters are dropped.
    for (const char* title : {"", "\x01\x02"}) {
        SCOPED_TRACE(title);
        test::TempDir dir;
        const std::string out = dir.File("out.pdf");
        std::string command = kCli + " -q --pdfa -o " + test::ShellQuote(out) + " " +
                              test::ShellQuote(test::TestData("samples/png-rgb.png"));
        if (*title != '\0') command += " --title " + test::ShellQuote(title) + " --author " + test::ShellQuote(title);
        ASSERT_EQ(test::RunCommand(command), 0);
        ExpectArchival(out);
        const std::string bytes = test::ReadFile(out);
        // Searching for /Creator does not trip over /CreationDate, as the names part after
        // "/Creat". The last entry catches a list that was written with an empty item.
        for (const char* absent : {"/Title", "/Author", "/Subject", "/Creator", "dc:title", "dc:creator",
                                   "dc:description", "xmp:CreatorTool", "<rdf:li></rdf:li>"}) {
            EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;
        }
        EXPECT_NE(bytes.find("<pdf:Producer>Quorvel (https://quorvel.org)</pdf:Producer>"), std::string::npos);
        // Parentheses in a literal PDF string are escaped with backslashes here, while the XMP
        // packet above holds them as they are.
        EXPECT_NE(bytes.find("/Producer (Quorvel \\(https://quorvel.org\\))"), std::string::npos);
    }
}

TEST(Pdfa, DatesStateTheSameInstantInBothNotations) {
    std::tm local{};
    // The tm fields count years from 1900 and months from 0, so 11 is December. Single-digit
    // hours, minutes and seconds make missing zero padding show.
    local.tm_year = 2026 - 1900, local.tm_mon = 11, local.tm_mday = 18, local.tm_hour = 1, local.tm_min = 2,
    local.tm_sec = 3;
    const struct {
        long offset;
        const char* pdf;
        const char* xmp;
    } cases[] = {
        {0, "D:20261218010203Z00'00'", "2026-12-18T01:02:03Z"},
        {3600, "D:20261218010203+01'00'", "2026-12-18T01:02:03+01:00"},
        {19800, "D:20261218010203+05'30'", "2026-12-18T01:02:03+05:30"},
        {-12600, "D:20261218010203-03'30'", "2026-12-18T01:02:03-03:30"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfDocument::FormatCreationDate(local, c.offset), c.pdf);
        EXPECT_EQ(ArchivalMetadata::XmpDate(local, c.offset), c.xmp);
    }
}

TEST(Pdfa, ATextLayerMakesTheDocumentLevelU) {
    test::TempDir dir;
    for (const bool text : {false, true}) {
        const std::string path = dir.File(text ? "u.pdf" : "b.pdf");
        NullReporter reporter;
        PdfDocument document(path, true, reporter, SilentTrace());
        document.pdfa = true;
        ASSERT_TRUE(document.TryAddPage(path, test::TinyPage));
        // The two documents differ in this call alone, so it is what moves the stated conformance
        // from B to U. The test adds no text of its own; the real layer is checked in the test
        // that follows.
        if (text) document.NoteTextLayer();
        ASSERT_TRUE(document.Finish());
        // Read after Finish has succeeded, when the file is complete with its metadata.
        const std::string bytes = test::ReadFile(path);
        EXPECT_NE(bytes.find(text ? "<pdfaid:conformance>U<" : "<pdfaid:conformance>B<"), std::string::npos);
        EXPECT_TRUE(test::QpdfCheck(path));
    }
}

// A searchable archival document: the OCR text layer (its embedded glyph-less font, widths and
// ToUnicode map) keeps every clause, and the document states level U; the words still read.
TEST(Pdfa, AnOcrTextLayerKeepsEveryClauseAtLevelU) {
    test::TempDir dir;
    test::TextPageSpec spec;
    spec.lines = {"Archival searchable words", "kept for decades"};
    spec.heightPoints = 72;
    const std::string page = dir.File("page.png");
    test::RenderTextPage(spec, page);
    const std::string out = dir.File("ocr.pdf");
    ASSERT_EQ(test::RunCommand(kCli + " -q --pdfa --ocr -o " + test::ShellQuote(out) + " " + test::ShellQuote(page)), 0);
    // Here the font rules of the checker come into play: embedding, widths against the font
    // program and a Unicode value for the codes shown.
    ExpectArchival(out);
    EXPECT_NE(test::ReadFile(out).find("<pdfaid:conformance>U<"), std::string::npos);
    std::vector<std::string> words = test::ExtractedWords(out);
    for (std::string& word : words) {
        // Lower case makes the comparison independent of the case the recognition chose. The
        // parameter is an unsigned char because tolower is undefined for negative values, which
        // bytes of non-ASCII text can have as plain char.
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    // One word is looked for from each of the two lines, so losing either line fails the test,
    // while a misread word elsewhere does not.
    EXPECT_NE(std::find(words.begin(), words.end(), "searchable"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "decades"), words.end());
}

}  // namespace
}  // namespace quorvel
