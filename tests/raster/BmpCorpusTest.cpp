// The BMP conformance corpus (BMP Suite and a libjpeg-turbo test image, tests/data/corpus): every
// good file gets a page that passes qpdf and looks like the picture, every file we refuse gets no
// page with a reason, and no file of the bad set crashes anything.
//
// Most BMP Suite files hold the same picture in different encodings, so a page is compared with
// an independent decoding of the plainest file of its kind: g/pal1.bmp for bilevel files,
// g/pal4.bmp and g/pal8.bmp for palette files, g/rgb24.bmp for colour files.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "pdf/PdfDocument.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/BmpTestFiles.h"
#include "support/TestSupport.h"

namespace quorvel::test {
namespace {

struct RecordingReporter : NullReporter {
    void FileWithoutPage(const std::string&, const std::string& why) override { reason = why; }
    std::string reason;
};

// Converts one file; returns whether it gave a page. The PDF must pass qpdf either way.
bool ConvertOne(const std::string& input, const std::string& pdf, std::string& reason) {
    RecordingReporter reporter;
    NullTrace trace;
    {
        PdfDocument document(pdf, true, reporter, trace);
        EXPECT_TRUE(document.IsOpen());
        document.AddImageFile(input);
        EXPECT_TRUE(document.Finish());
    }
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(pdf, &qpdf)) << qpdf;
    reason = reporter.reason;
    return reason.empty();
}

std::string Corpus(const std::string& name) { return TestData("corpus/" + name); }

// How close a page must be to its reference.
enum class Match {
    Exact,      // lossless route, same pixels
    Jpeg,       // the same colours through JPEG (the picture's fine dither costs about 3.5 on average)
    Coarse,     // JPEG of colours with few bits per channel (down to 1 bit of blue)
    PageOnly,   // no reference: the picture differs on purpose (alpha, RLE gaps); qpdf and size only
};

struct GoodCase {
    const char* file;       // below corpus/
    const char* reference;  // plain BMP below corpus/ whose decoding the page should show
    Match match;
};

const GoodCase kGood[] = {
    {"bmp/bmpsuite-g-pal1.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal1wb.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal1bg.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},  // blue and green: blue is dark
    {"bmp/bmpsuite-g-pal4.bmp", "bmp/bmpsuite-g-pal4.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal4gs.bmp", "bmp/bmpsuite-g-pal4gs.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal4rle.bmp", "bmp/bmpsuite-g-pal4.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8-0.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8gs.bmp", "bmp/bmpsuite-g-pal8gs.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8nonsquare.bmp", "bmp/bmpsuite-g-pal8nonsquare.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8os2.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8rle.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8topdown.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8v4.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8v5.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8w124.bmp", "bmp/bmpsuite-g-pal8w124.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8w125.bmp", "bmp/bmpsuite-g-pal8w125.bmp", Match::Exact},
    {"bmp/bmpsuite-g-pal8w126.bmp", "bmp/bmpsuite-g-pal8w126.bmp", Match::Exact},
    {"bmp/bmpsuite-g-rgb16-565.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb16-565pal.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb16.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb16bfdef.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb24.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb24pal.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb32.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb32bf.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-g-rgb32bfdef.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-pal1p1.bmp", "", Match::PageOnly},  // one colour, dark: a black page
    {"bmp/bmpsuite-q-pal4rlecut.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-pal4rletrns.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-pal8offs.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8os2sp.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8os2v2-16.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8os2v2-40sz.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8os2v2.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8oversizepal.bmp", "bmp/bmpsuite-g-pal8.bmp", Match::Exact},
    {"bmp/bmpsuite-q-pal8rlecut.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-pal8rletrns.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgb16-231.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Coarse},
    {"bmp/bmpsuite-q-rgb16-3103.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Coarse},
    {"bmp/bmpsuite-q-rgb16faketrns.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb24largepal.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb24lprof.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb24prof.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb32-111110.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb32-7187.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb32-xbgr.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb32fakealpha.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgb32h52.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgba16-1924.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba16-4444.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba16-5551.bmp", "bmp/bmpsuite-g-rgb24.bmp", Match::Jpeg},
    {"bmp/bmpsuite-q-rgba32-1.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba32-1010102.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba32-61754.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba32-81284.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba32abf.bmp", "", Match::PageOnly},
    {"bmp/bmpsuite-q-rgba32h56.bmp", "", Match::PageOnly},
    {"bmp/ljt-vgl_6548_0026a.bmp", "bmp/ljt-vgl_6548_0026a.bmp", Match::Jpeg},
    // Bad only in fields the converter never reads (resolution, file size, image size) or with
    // indices past the palette, which show white: they get their page.
    {"bad/bmpsuite-b-badbitssize.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bad/bmpsuite-b-baddens1.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bad/bmpsuite-b-baddens2.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bad/bmpsuite-b-badfilesize.bmp", "bmp/bmpsuite-g-pal1.bmp", Match::Exact},
    {"bad/bmpsuite-b-pal8badindex.bmp", "bad/bmpsuite-b-pal8badindex.bmp", Match::Exact},
};

// Files refused with a reason (part of it given).
const std::map<std::string, std::string> kRefused = {
    {"bmp/bmpsuite-q-pal1huffmsb.bmp", "Huffman-coded OS/2"},
    {"bmp/bmpsuite-q-pal2.bmp", "2-bit"},
    {"bmp/bmpsuite-q-pal2color.bmp", "2-bit"},
    {"bmp/bmpsuite-q-rgb24jpeg.bmp", "JPEG"},
    {"bmp/bmpsuite-q-rgb24png.bmp", "PNG"},
    {"bmp/bmpsuite-q-rgb24rle24.bmp", "RLE24"},
    {"bmp/bmpsuite-q-rgba64.bmp", "64-bit"},
    {"bad/bmpsuite-b-badbitcount.bmp", "30000 bits per pixel"},
    {"bad/bmpsuite-b-badheadersize.bmp", "header size 66"},
    {"bad/bmpsuite-b-badpalettesize.bmp", "palette of 305402420 colours"},
    {"bad/bmpsuite-b-badplanes.bmp", "30000 planes"},
    {"bad/bmpsuite-b-badrle.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badrle4.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badrle4bis.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badrle4ter.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badrlebis.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badrleter.bmp", "RLE data run outside the image"},
    {"bad/bmpsuite-b-badwidth.bmp", "-127 pixels wide"},
    {"bad/bmpsuite-b-reallybig.bmp", "too large"},
    {"bad/bmpsuite-b-rgb16-880.bmp", "no bits for blue"},
    {"bad/bmpsuite-b-rletopdown.bmp", "top-down"},
    {"bad/bmpsuite-b-shortfile.bmp", "shorter than its rows"},
    {"bad/bmpsuite-x-ba-bm.bmp", "bitmap arrays"},
};

TEST(BmpCorpus, GoodFilesGivePagesThatLookLikeThePicture) {
    for (const GoodCase& c : kGood) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        std::string reason;
        ASSERT_TRUE(ConvertOne(Corpus(c.file), dir.File("out.pdf"), reason)) << reason;
        const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
        if (c.match == Match::PageOnly) {
            EXPECT_EQ(page.width, 127);
            EXPECT_EQ(page.height, 64);
            continue;
        }
        const RgbImage expected = DecodePlainBmp(ReadFile(Corpus(c.reference)));
        ASSERT_EQ(page.width, expected.width);
        ASSERT_EQ(page.height, expected.height);
        const double mean = MeanDifference(page, expected);
        const int max = MaxDifference(page, expected);
        switch (c.match) {
            case Match::Exact: EXPECT_EQ(max, 0); break;
            case Match::Jpeg: EXPECT_LT(mean, 6.0); break;
            case Match::Coarse: EXPECT_LT(mean, 32.0); break;
            case Match::PageOnly: break;
        }
    }
}

TEST(BmpCorpus, OneColourBmpIsABlackPage) {
    // q/pal1p1.bmp: a palette of one dark blue entry and every pixel index 0. The missing entry 1
    // counts as white, so entry 0 is the dark colour of the pair and the page is black.
    TempDir dir;
    std::string reason;
    ASSERT_TRUE(ConvertOne(Corpus("bmp/bmpsuite-q-pal1p1.bmp"), dir.File("out.pdf"), reason)) << reason;
    const RgbImage page = RenderPagePixels(dir.File("out.pdf"));
    RgbImage black{127, 64, std::vector<std::uint8_t>(127 * 64 * 3, 0)};
    EXPECT_EQ(MaxDifference(page, black), 0);
}

TEST(BmpCorpus, RefusedFilesGiveNoPageAndAReason) {
    for (const auto& [file, expected] : kRefused) {
        SCOPED_TRACE(file);
        TempDir dir;
        std::string reason;
        EXPECT_FALSE(ConvertOne(Corpus(file), dir.File("out.pdf"), reason));
        EXPECT_NE(reason.find(expected), std::string::npos) << reason;
        EXPECT_TRUE(PdfFile::Load(dir.File("out.pdf")).ObjectsContaining("/Type/Page\n").empty());
    }
}

TEST(BmpCorpus, EveryBmpOfTheCorpusIsCovered) {
    // A file added to the corpus must be given its expectation here.
    std::map<std::string, bool> listed;
    for (const GoodCase& c : kGood) listed[c.file] = true;
    for (const auto& [file, reason] : kRefused) listed[file] = true;
    for (const char* folder : {"bmp", "bad"}) {
        for (const auto& entry : std::filesystem::directory_iterator(Corpus(folder))) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            if (entry.path().extension() == ".bmp") {
                EXPECT_TRUE(listed.count(name)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel::test
