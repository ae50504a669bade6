// Compact documents: bilevel pages (Group 4 and uncompressed TIFF, 1-bit BMP, PBM) coded by symbol
// against one dictionary for the document. Each page must show exactly the pixels it shows
// without compaction, in poppler and in MuPDF; the document must not grow, and every number of
// workers must give the same bytes.
#include <gtest/gtest.h>

#include "jbig2/BilevelFixtures.h"
#include "jbig2/Bitmap.h"
#include "job/ConversionJob.h"
#include "pdfa/PdfaChecker.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

// One PDF of the inputs; its bytes (creation date masked). The PDF must pass qpdf.
std::string Convert(const std::vector<std::string>& inputs, const std::string& output, CompactMode compact,
                    unsigned threads, bool jbig2 = false, bool pdfa = false) {
    ConversionOptions options;
    options.outputPath = output;
    options.compact = compact;
    options.useJbig2 = jbig2;
    options.pdfa = pdfa;
    VectorFileList files(inputs);
    NullReporter reporter;
    NullTrace trace;
    NullProgressSink progress;
    ConversionJob job(reporter, trace);
    job.SetParallelism(threads);
    EXPECT_TRUE(job.Run(options, files, progress));
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(output, &qpdf)) << output << "\n" << qpdf;
    return MaskCreationDate(ReadFile(output));
}

void WritePbm(const std::string& path, const Bitmap& b) {
    std::string bytes = "P4\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n";
    for (std::uint32_t y = 0; y < b.height; ++y) {
        bytes.append(reinterpret_cast<const char*>(b.bits.data() + b.stride * y), (b.width + 7) / 8);
    }
    WriteFile(path, bytes);
}

// The pages of the test document, in order, as they must show.
struct Document {
    std::vector<std::string> inputs;
    std::vector<Bitmap> pages;
};

Document MakeDocument(const TempDir& dir) {
    Document d;
    // Three pages of one alphabet (they share symbols), a page of noise that symbol coding does
    // not suit, in a Group 4 TIFF; an uncompressed TIFF page stored min-is-black; a BMP whose
    // palette puts black second; a PBM.
    const Bitmap g1 = RepeatedGlyphs(420, 300, 1), g2 = RepeatedGlyphs(420, 300, 2), g3 = RepeatedGlyphs(333, 250, 3);
    const Bitmap noise = Noise(200, 150, 9, 30);
    WriteBilevelTiff(dir.File("a.tif"), {{g1, Bilevel::MinIsWhite, 1, 0}, {noise}, {g2}});
    WriteBilevelTiff(dir.File("b.tif"), {{g3, Bilevel::MinIsBlack, 1, 0, false}});
    const Bitmap g4 = RepeatedGlyphs(301, 200, 4), g5 = RepeatedGlyphs(250, 180, 5, 2);
    WriteBilevelBmp(dir.File("c.bmp"), g4, Bilevel::PaletteWhiteBlack);
    WritePbm(dir.File("d.pbm"), g5);
    d.inputs = {dir.File("a.tif"), dir.File("b.tif"), dir.File("c.bmp"), dir.File("d.pbm")};
    d.pages = {g1, noise, g2, g3, g4, g5};
    return d;
}

// The dark pixels of a page rendered one pixel per image pixel.
Bitmap Dark(const RgbImage& shown) {
    Bitmap b(static_cast<std::uint32_t>(shown.width), static_cast<std::uint32_t>(shown.height));
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) b.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), shown.R(x, y) < 128);
    return b;
}

void ExpectShows(const std::string& pdf, const std::vector<Bitmap>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const int page = static_cast<int>(i + 1);
        const Bitmap poppler = Dark(RenderPagePixels(pdf, page));
        const Bitmap mupdf = Dark(RenderPagePixelsWithMupdf(pdf, page));
        EXPECT_TRUE(poppler.SamePixels(pages[i])) << "poppler, first difference at " << poppler.FirstDifference(pages[i]);
        EXPECT_TRUE(mupdf.SamePixels(pages[i])) << "MuPDF, first difference at " << mupdf.FirstDifference(pages[i]);
    }
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Jbig2Compact, PagesShowTheirPixelsFromASharedDictionaryAndTheDocumentShrinks) {
    TempDir dir;
    const Document d = MakeDocument(dir);
    for (const bool jbig2 : {false, true}) {
        SCOPED_TRACE(jbig2 ? "JBIG2 mode" : "Group 4 mode");
        const std::string plain = Convert(d.inputs, dir.File("plain.pdf"), CompactMode::Off, 1, jbig2);
        const std::string compact = Convert(d.inputs, dir.File("compact.pdf"), CompactMode::Lossless, 2, jbig2);
        // The glyph pages refer to one globals object; the noise page keeps its ordinary code.
        EXPECT_EQ(Count(compact, "/JBIG2Globals"), 5u);
        EXPECT_EQ(Count(plain, "/JBIG2Globals"), 0u);
        EXPECT_LT(compact.size(), plain.size());
        ExpectShows(dir.File("compact.pdf"), d.pages);
    }
}

TEST(Jbig2Compact, EveryNumberOfWorkersGivesTheSameBytes) {
    TempDir dir;
    const Document d = MakeDocument(dir);
    const std::string serial = Convert(d.inputs, dir.File("serial.pdf"), CompactMode::Lossless, 1);
    for (const unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(Convert(d.inputs, dir.File("parallel.pdf"), CompactMode::Lossless, threads), serial);
    }
}

TEST(Jbig2Compact, ArchivalDocumentKeepsEveryClause) {
    TempDir dir;
    const Document d = MakeDocument(dir);
    const std::string pdf = Convert(d.inputs, dir.File("archival.pdf"), CompactMode::Lossless, 2, false, true);
    // Every page as JBIG2 (smaller than Group 4): the glyph pages by symbol, each with the
    // dictionary in its own stream, the noise page as one generic region.
    EXPECT_EQ(Count(pdf, "/JBIG2Decode"), 6u);
    EXPECT_EQ(Count(pdf, "/JBIG2Globals"), 0u);
    const std::vector<PdfaFinding> findings = CheckPdfa(ReadFile(dir.File("archival.pdf")));
    EXPECT_TRUE(findings.empty()) << Describe(findings);
    ExpectShows(dir.File("archival.pdf"), d.pages);
}

}  // namespace
}  // namespace quorvel::test
