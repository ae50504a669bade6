// JPEG 2000 pages: the file's data copied as they are into a /JPXDecode image that poppler and
// MuPDF both show as openjpeg decodes it, a document header of %PDF-1.5 exactly when such a page
// is in it, the page size from the file's resolution boxes, and damaged files refused with a
// reason before anything is written.
#include <gtest/gtest.h>

#include <regex>

#include "sources/PngFixtures.h"
#include "support/ConvertSupport.h"
#include "support/Jpeg2000Fixtures.h"
#include "support/JpegFixtures.h"
#include "support/PnmFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::CompressJpeg2000;
using test::Convert;
using test::RecordingReporter;
using test::RgbImage;
using test::WriteTestPnm;

std::string Run(const std::string& command) {
    std::string output;
    EXPECT_EQ(test::RunCommand(command, &output), 0) << command << "\n" << output;
    return output;
}

// openjpeg's own decode, as RGB.
RgbImage Decode(const test::TempDir& dir, const std::string& file, bool colour) {
    const std::string out = dir.File(colour ? "reference.ppm" : "reference.pgm");
    Run("opj_decompress -i " + test::ShellQuote(file) + " -o " + test::ShellQuote(out));
    return test::ReadPnm(out);
}

// The one JPXDecode image of the document: its dictionary and its data.
std::pair<std::string, std::string> JpxImage(const test::PdfFile& pdf) {
    const std::vector<int> objects = pdf.ObjectsContaining("/JPXDecode");
    if (objects.size() != 1) return {};
    const std::string object = pdf.Object(objects[0]);
    return {object.substr(0, object.find("stream")), pdf.Stream(objects[0])};
}

// Page size in points, from pdfinfo.
std::pair<double, double> PageSize(const std::string& pdf) {
    std::string output;
    test::RunCommand("pdfinfo " + test::ShellQuote(pdf), &output);
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))) return {0, 0};
    return {std::stod(match[1]), std::stod(match[2])};
}

TEST(Jpeg2000Source, TheFileIsCopiedAndBothViewersShowWhatOpenjpegDecodes) {
    struct Case {
        const char* name;
        bool colour;
        const char* options;
        const char* colourSpace;  // written only for a bare code stream
        int tolerance;
    } cases[] = {
        {"lossless.jp2", true, "", nullptr, 2},
        {"gray.J2K", false, "", "/ColorSpace /DeviceGray", 2},
        {"rgb-stream.j2k", true, "", "/ColorSpace /DeviceRGB", 2},
        {"lossy-tiled.jpx", true, "-r 20 -t 32,32 -n 3", nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string pnm = WriteTestPnm(dir.File(c.colour ? "in.ppm" : "in.pgm"), 75, 50, c.colour);
        std::string name = c.name;
        // opj_compress picks the format by the extension: JPX files are written as JP2.
        const std::string made = CompressJpeg2000(pnm, dir.File(name == "lossy-tiled.jpx" ? "made.jp2"
                                                                : name == "gray.J2K"      ? "made.j2k"
                                                                                          : name),
                                                  c.options);
        const std::string file = dir.File(name);
        if (made != file) std::rename(made.c_str(), file.c_str());
        RecordingReporter reporter;
        const test::PdfFile pdf = Convert(dir, {file}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
        EXPECT_EQ(pdf.Bytes().compare(0, 9, "%PDF-1.5\n"), 0);
        const auto [dictionary, data] = JpxImage(pdf);
        EXPECT_TRUE(data == test::ReadFile(file)) << "the stream is not the file's bytes";
        EXPECT_NE(dictionary.find("/Width 75\n/Height 50\n"), std::string::npos) << dictionary;
        if (c.colourSpace) EXPECT_NE(dictionary.find(c.colourSpace), std::string::npos) << dictionary;
        else EXPECT_EQ(dictionary.find("/ColorSpace"), std::string::npos) << dictionary;

        const RgbImage reference = Decode(dir, file, c.colour);
        const RgbImage poppler = test::RenderPagePixels(dir.File("out.pdf"));
        const RgbImage mupdf = test::RenderPagePixelsWithMupdf(dir.File("out.pdf"));
        EXPECT_LE(test::MaxDifference(poppler, reference), c.tolerance);
        EXPECT_LE(test::MaxDifference(mupdf, reference), c.tolerance);
    }
}

// A bare code stream made by opj_compress from raw planes of 8-bit samples, one plane per
// component at its own subsampling ("1x1", "2x2", ...).
std::string RawCodeStream(const test::TempDir& dir, const std::string& name, int width, int height,
                          const std::vector<std::vector<std::uint8_t>>& planes, const std::vector<std::string>& sampling) {
    std::string raw, layout;
    for (std::size_t c = 0; c < planes.size(); ++c) {
        raw.append(planes[c].begin(), planes[c].end());
        layout += (c ? ":" : "") + sampling[c];
    }
    test::WriteFile(dir.File(name + ".raw"), raw);
    Run("opj_compress -i " + test::ShellQuote(dir.File(name + ".raw")) + " -o " + test::ShellQuote(dir.File(name)) +
        " -F " + std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(planes.size()) + ",8,u@" + layout + " -n 3");
    return dir.File(name);
}

TEST(Jpeg2000Source, DataReadersDrawWrongAreDecodedAndCodedAnewLosslessly) {
    // YCbCr with its colour subsampled 2 x 2 (MuPDF showed wrong colours, poppler a white page)
    // and gray with opacity (2 components, which no device space takes): decoded by openjpeg,
    // the page a Flate image (with a soft mask for the opacity), no JPXDecode left.
    const int width = 32, height = 24;
    std::vector<std::uint8_t> luma, blue, red, gray, alpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            luma.push_back(static_cast<std::uint8_t>(40 + 5 * x + 2 * y));
            gray.push_back(static_cast<std::uint8_t>(7 * x + 3 * y));
            alpha.push_back(static_cast<std::uint8_t>(x < 8 ? 255 : x < 16 ? 128 : x < 24 ? 0 : 9 * y));
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            blue.push_back(static_cast<std::uint8_t>(90 + 4 * y));
            red.push_back(static_cast<std::uint8_t>(200 - 6 * x));
        }
    }
    test::TempDir dir;
    const std::string ycc = RawCodeStream(dir, "ycc.j2k", width, height, {luma, blue, red}, {"1x1", "2x2", "2x2"});
    const std::string grayAlpha = RawCodeStream(dir, "gray-alpha.j2k", width, height, {gray, alpha}, {"1x1", "1x1"});
    // openjpeg's own decode of the YCbCr stream (its tool converts such colour to RGB); gray over
    // white by its opacity.
    const RgbImage yccReference = Decode(dir, ycc, true);
    RgbImage grayReference{width, height, {}};
    for (std::size_t i = 0; i < gray.size(); ++i) {
        const auto v = static_cast<std::uint8_t>((gray[i] * alpha[i] + 255 * (255 - alpha[i]) + 127) / 255);
        grayReference.pixels.insert(grayReference.pixels.end(), 3, v);
    }
    const struct Case {
        const char* name;
        std::string file;
        const RgbImage& reference;
        const char* image;  // in the image dictionary
        bool mask;
    } cases[] = {
        {"YCbCr 4:2:0", ycc, yccReference, "/ColorSpace /DeviceRGB /Filter /FlateDecode", false},
        {"gray + opacity", grayAlpha, grayReference, "/Indexed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir out;
        RecordingReporter reporter;
        const test::PdfFile pdf = Convert(out, {c.file}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
        EXPECT_TRUE(pdf.ObjectsContaining("/JPXDecode").empty());
        EXPECT_FALSE(pdf.ObjectsContaining(c.image).empty());
        EXPECT_EQ(pdf.ObjectsContaining("/SMask").empty(), !c.mask);
        ASSERT_EQ(c.reference.width, width);
        for (const RgbImage& shown : {test::RenderPagePixels(out.File("out.pdf")),
                                      test::RenderPagePixelsWithMupdf(out.File("out.pdf"))}) {
            EXPECT_LE(test::MaxDifference(shown, c.reference), 3);
        }
    }
}

// Four components of a bare code stream whose first three are coded as red, green and blue (the
// multiple component transform) are colour and opacity, as openjpeg's own tool takes them: decoded
// and shown over white. Without the transform they stay CMYK, copied as they are.
TEST(Jpeg2000Source, FourComponentsAreColourAndOpacityWhenCodedAsRedGreenBlue) {
    const int width = 24, height = 16;
    std::vector<std::vector<std::uint8_t>> planes(4);
    RgbImage reference{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int rgba[4] = {10 * x, 200 - 8 * y, 120, x < 8 ? 255 : x < 16 ? 100 : 0};
            for (int c = 0; c < 4; ++c) planes[c].push_back(static_cast<std::uint8_t>(rgba[c]));
            for (int c = 0; c < 3; ++c) {
                reference.pixels.push_back(static_cast<std::uint8_t>((rgba[c] * rgba[3] + 255 * (255 - rgba[3]) + 127) / 255));
            }
        }
    }
    test::TempDir dir;
    // opj_compress codes three or more components with the transform unless told not to.
    const std::string rgba = RawCodeStream(dir, "rgba.j2k", width, height, planes, {"1x1", "1x1", "1x1", "1x1"});
    RecordingReporter reporter;
    const test::PdfFile pdf = Convert(dir, {rgba}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
    EXPECT_TRUE(pdf.ObjectsContaining("/JPXDecode").empty());
    EXPECT_FALSE(pdf.ObjectsContaining("/SMask").empty());
    for (const RgbImage& shown : {test::RenderPagePixels(dir.File("out.pdf")), test::RenderPagePixelsWithMupdf(dir.File("out.pdf"))}) {
        EXPECT_LE(test::MaxDifference(shown, reference), 3);
    }

    test::TempDir plain;
    const std::string raw = dir.File("rgba.j2k.raw");
    std::string output;
    ASSERT_EQ(test::RunCommand("opj_compress -i " + test::ShellQuote(raw) + " -o " + test::ShellQuote(plain.File("cmyk.j2k")) +
                                   " -F " + std::to_string(width) + "," + std::to_string(height) +
                                   ",4,8,u@1x1:1x1:1x1:1x1 -n 3 -mct 0",
                               &output),
              0)
        << output;
    const test::PdfFile cmyk = Convert(plain, {plain.File("cmyk.j2k")}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
    EXPECT_NE(JpxImage(cmyk).first.find("/ColorSpace /DeviceCMYK"), std::string::npos);
}

// A code stream box that claims more bytes than the file holds, its code stream whole: openjpeg
// reads the image, and so does the page, copied with the box's length stated as "to the end".
TEST(Jpeg2000Source, ACodeStreamBoxLongerThanTheFileIsReadToTheEnd) {
    test::TempDir dir;
    const std::string made = CompressJpeg2000(WriteTestPnm(dir.File("in.ppm"), 75, 50, true), dir.File("made.jp2"));
    std::string bytes = test::ReadFile(made);
    const std::size_t box = bytes.find("jp2c") - 4;
    const std::size_t claimed = bytes.size() - box + 1000;
    std::string expected = bytes;
    expected.replace(box, 4, std::string(4, '\0'));
    bytes.replace(box, 4, std::string{static_cast<char>(claimed >> 24), static_cast<char>(claimed >> 16),
                                      static_cast<char>(claimed >> 8), static_cast<char>(claimed)});
    const std::string file = dir.File("long.jp2");
    test::WriteFile(file, bytes);
    RecordingReporter reporter;
    const test::PdfFile pdf = Convert(dir, {file}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
    EXPECT_TRUE(JpxImage(pdf).second == expected);
    const RgbImage reference = Decode(dir, made, true);
    EXPECT_LE(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), reference), 2);
    EXPECT_LE(test::MaxDifference(test::RenderPagePixelsWithMupdf(dir.File("out.pdf")), reference), 2);
}

// The soft mask is our own, decoded from the file: with /SMaskInData instead, poppler garbles the
// colour. (MuPDF applies the file's opacity channel on top of the mask, so partial opacity shows
// twice there; no way of writing the image makes both viewers agree short of decoding it.)
TEST(Jpeg2000Source, AnOpacityChannelBecomesASoftMaskShownOverWhite) {
    test::TempDir dir;
    const std::string png = test::TestData("corpus/png/pngsuite-basn6a08.png");  // RGBA, varying alpha
    const std::string file = CompressJpeg2000(png, dir.File("rgba.jp2"));
    RecordingReporter reporter;
    const test::PdfFile pdf = Convert(dir, {file}, reporter);
    ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
    const auto [dictionary, data] = JpxImage(pdf);
    EXPECT_TRUE(data == test::ReadFile(file));
    EXPECT_NE(dictionary.find("/SMask "), std::string::npos) << dictionary;
    EXPECT_EQ(dictionary.find("/SMaskInData"), std::string::npos) << dictionary;
    // The code is lossless, so the PNG itself is what openjpeg decodes.
    const RgbImage reference = test::DecodePngOnWhite(test::ReadFile(png));
    EXPECT_LE(test::MaxDifference(test::RenderPagePixels(dir.File("out.pdf")), reference), 3);
}

// A resolution superbox added to the JP2 header box of `jp2`: capture and/or display
// resolution in pixels per metre (0: that box left out).
std::string WithResolution(std::string jp2, std::uint16_t capture, std::uint16_t display) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto box = [&](const std::string& type, std::uint16_t ppm) {
        const std::string n{static_cast<char>(ppm >> 8), static_cast<char>(ppm)};
        return be32(18) + type + n + std::string("\0\x01", 2) + n + std::string("\0\x01", 2) + std::string(2, '\0');
    };
    std::string inner;
    if (capture) inner += box("resc", capture);
    if (display) inner += box("resd", display);
    const std::string res = be32(static_cast<std::uint32_t>(8 + inner.size())) + "res " + inner;
    const std::size_t header = jp2.find("jp2h") - 4;
    const auto length = static_cast<std::uint32_t>((static_cast<unsigned char>(jp2[header]) << 24) |
                                                   (static_cast<unsigned char>(jp2[header + 1]) << 16) |
                                                   (static_cast<unsigned char>(jp2[header + 2]) << 8) |
                                                   static_cast<unsigned char>(jp2[header + 3]));
    jp2.insert(header + length, res);
    jp2.replace(header, 4, be32(static_cast<std::uint32_t>(length + res.size())));
    return jp2;
}

TEST(Jpeg2000Source, PageSizeComesFromTheDisplayResolutionElseTheCaptureResolution) {
    test::TempDir dir;
    const std::string plain =
        test::ReadFile(CompressJpeg2000(WriteTestPnm(dir.File("in.ppm"), 75, 50, true), dir.File("a.jp2")));
    // 5906 pixels per metre is 150 dpi, 11811 is 300 dpi.
    const struct {
        std::uint16_t capture, display;
        double width, height;
    } cases[] = {{0, 0, 75, 50}, {5906, 0, 36, 24}, {5906, 11811, 18, 12}, {0, 11811, 18, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.capture) + " " + std::to_string(c.display));
        const std::string file = dir.File("res.jp2");
        test::WriteFile(file, c.capture || c.display ? WithResolution(plain, c.capture, c.display) : plain);
        RecordingReporter reporter;
        Convert(dir, {file}, reporter);
        ASSERT_TRUE(reporter.skipped.empty()) << reporter.skipped.front();
        const auto [width, height] = PageSize(dir.File("out.pdf"));
        EXPECT_NEAR(width, c.width, 0.01);
        EXPECT_NEAR(height, c.height, 0.01);
    }
}

TEST(Jpeg2000Source, DamagedFilesGiveAReasonNoPageAndLeaveTheHeaderAt14) {
    test::TempDir dir;
    const std::string jp2 =
        test::ReadFile(CompressJpeg2000(WriteTestPnm(dir.File("in.ppm"), 75, 50, true), dir.File("a.jp2")));
    const std::string j2k = test::ReadFile(CompressJpeg2000(dir.File("in.ppm"), dir.File("a.j2k")));
    std::string longBox = jp2;
    longBox.replace(jp2.find("jp2h") - 4, 4, std::string("\x7f\0\0\0", 4));
    // A code stream box of length 0 runs to the end of the file, wherever that is.
    std::string openEnded = jp2;
    openEnded.replace(jp2.find("jp2c") - 4, 4, std::string(4, '\0'));
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty.jp2", "", "too short"},
        {"text.jp2", "this is not a JPEG 2000 file at all", "no JP2 signature"},
        {"long-box.jp2", longBox, "runs past the end"},
        // The code stream box then claims more than the file holds, and the code stream has no end.
        {"truncated.jp2", jp2.substr(0, jp2.size() * 3 / 4), "openjpeg"},
        {"truncated-open-ended.jp2", openEnded.substr(0, jp2.size() * 3 / 4), "openjpeg"},
        {"truncated.j2k", j2k.substr(0, j2k.size() / 2), "openjpeg"},
        {"header-only.j2k", j2k.substr(0, 60), "openjpeg"},
        // (A code stream of 2 components, gray and opacity, is no longer refused: see
        // DataReadersDrawWrongAreDecodedAndCodedAnewLosslessly.)
    };
    const std::string good = dir.File("good.jpg");
    test::WriteTestJpeg(good, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir run;
        test::WriteFile(run.File(c.name), c.content);
        RecordingReporter reporter;
        const test::PdfFile pdf = Convert(run, {good, run.File(c.name)}, reporter);
        EXPECT_EQ(test::PdfPageCount(run.File("out.pdf")), 1);
        EXPECT_TRUE(pdf.ObjectsContaining("/JPXDecode").empty());
        EXPECT_EQ(pdf.Bytes().compare(0, 9, "%PDF-1.4\n"), 0);
        ASSERT_EQ(reporter.skipped.size(), 1u);
        EXPECT_NE(reporter.skipped[0].find(c.reason), std::string::npos) << reporter.skipped[0];
    }
}

}  // namespace
}  // namespace quorvel
