// The PNG conformance corpus (PngSuite, libpng's test images and a few others): every valid file
// gives a page that looks like libpng's own decoding of it, and every damaged one does what the
// table below says, without crashing or leaving a broken PDF.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/PngFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct RecordingReporter : NullReporter {
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        skipped.push_back(fs::path(path).filename().string() + ": " + reason);
    }
    std::vector<std::string> skipped;
};

TEST(PngCorpus, EveryValidFileGivesAPageThatLooksLikeItsImage) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(test::TestData("corpus/png"))) {
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 90u);

    test::TempDir dir;
    const std::string pdf = dir.File("corpus.pdf");
    RecordingReporter reporter;
    {
        PdfDocument document(pdf, true, reporter, SilentTrace());
        for (const std::string& file : files) document.AddImageFile(file);
        ASSERT_TRUE(document.Finish());
    }
    EXPECT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    ASSERT_EQ(test::PdfPageCount(pdf), static_cast<int>(files.size()));

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(fs::path(files[i]).filename().string());
        const std::string png = test::ReadFile(files[i]);
        const int bitDepth = png[24], colorType = png[25], interlace = png[28];
        const bool jpegColour = colorType == 6 && bitDepth == 8 && interlace == 0;
        // A tRNS chunk may give a soft mask too, where compositing may round one step apart.
        const bool alpha = (colorType & 4) || png.find("tRNS") != std::string::npos;
        const test::RgbImage page = test::RenderPagePixels(pdf, static_cast<int>(i) + 1);
        const test::RgbImage expected = test::DecodePngOnWhite(png, true);
        ASSERT_EQ(page.width, expected.width);
        ASSERT_EQ(page.height, expected.height);
        if (jpegColour) {
            // JPEG colour: close on average; hard colour edges may ring.
            EXPECT_LT(test::MeanDifference(page, expected), 4.0);
            EXPECT_LE(test::MaxDifference(page, expected), 96);
        } else {
            EXPECT_LE(test::MaxDifference(page, expected), alpha ? 1 : 0);
        }
    }
}

TEST(PngCorpus, DamagedFilesDoWhatTheTableSays) {
    // reason: what the file gets instead of a page; "" when it gets a page. The pass-through route
    // copies image data after inflating them only to check them: a wrong Adler-32 gives no page,
    // while a wrong chunk CRC or palette indices beyond the palette reach the viewer, which copes.
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"libpng-bad_iCCP.png", "not a readable PNG file (libpng: IHDR: CRC error)"},
        {"libpng-badadler.png", "damaged PNG image data (incorrect data check)"},
        {"libpng-badcrc.png", ""},
        {"libpng-empty_ancillary_chunks.png", ""},
        {"libpng-huge_IDAT.png", "the PNG file is truncated (chunk \"IDAT\" runs past the end of the file)"},
        {"libpng-huge_iCCP_chunk.png", "not a readable PNG file (libpng: Read Error)"},
        {"libpng-huge_tEXt_chunk.png", "not a readable PNG file (libpng: Read Error)"},
        {"libpng-huge_zTXt_chunk.png", "not a readable PNG file (libpng: Read Error)"},
        {"libpng-regression-palette-8.png", ""},
        {"libpng-small-palette-1.png", ""},
        {"libpng-small-palette-8.png", ""},
        {"libpng-test-palette-2.png", ""},
        {"pngsuite-xc1n0g08.png", "not a readable PNG file (libpng: Invalid IHDR data)"},
        {"pngsuite-xc9n2c08.png", "not a readable PNG file (libpng: Invalid IHDR data)"},
        {"pngsuite-xcrn0g04.png", "not a PNG file (wrong signature)"},
        {"pngsuite-xcsn0g01.png", ""},
        {"pngsuite-xd0n2c08.png", "not a readable PNG file (libpng: Invalid IHDR data)"},
        {"pngsuite-xd3n2c08.png", "not a readable PNG file (libpng: Invalid IHDR data)"},
        {"pngsuite-xd9n2c08.png", "not a readable PNG file (libpng: Invalid IHDR data)"},
        {"pngsuite-xdtn0g01.png", "not a readable PNG file (libpng: IEND: out of place)"},
        {"pngsuite-xhdn0g08.png", "not a readable PNG file (libpng: IHDR: CRC error)"},
        {"pngsuite-xlfn0g04.png", "not a PNG file (wrong signature)"},
        {"pngsuite-xs1n0g01.png", "not a PNG file (wrong signature)"},
        {"pngsuite-xs2n0g01.png", "not a PNG file (wrong signature)"},
        {"pngsuite-xs4n0g01.png", "not a PNG file (wrong signature)"},
        {"pngsuite-xs7n0g01.png", "not a PNG file (wrong signature)"},
    };
    std::size_t listed = 0;
    for (const auto& entry : fs::directory_iterator(test::TestData("corpus/bad"))) {
        if (entry.path().extension() == ".png") ++listed;
    }
    EXPECT_EQ(listed, std::size(cases)) << "every damaged PNG of the corpus is in the table";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        const std::string pdf = dir.File("out.pdf");
        RecordingReporter reporter;
        {
            PdfDocument document(pdf, true, reporter, SilentTrace());
            EXPECT_EQ(document.AddImageFile(test::TestData(std::string("corpus/bad/") + c.file)), *c.reason == '\0');
            ASSERT_TRUE(document.Finish());
        }
        std::string qpdf;
        EXPECT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
        if (*c.reason == '\0') {
            EXPECT_TRUE(reporter.skipped.empty()) << reporter.skipped[0];
            EXPECT_EQ(test::PdfPageCount(pdf), 1);
            EXPECT_NO_THROW(test::RenderPagePixels(pdf));
        } else {
            ASSERT_EQ(reporter.skipped.size(), 1u);
            EXPECT_EQ(reporter.skipped[0], std::string(c.file) + ": " + c.reason);
            EXPECT_TRUE(test::PdfFile::Load(pdf).ObjectsContaining("/Type/Page\n").empty());
        }
    }
}

}  // namespace
}  // namespace quorvel
