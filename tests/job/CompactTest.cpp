// Compact documents: every page shows exactly the pixels it shows without the option, in poppler
// and in MuPDF, from no more bytes; the same file for any number of jobs, in both output modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const std::string kCli = test::ShellQuote(QUORVEL_CLI_PATH);

void RunCli(const std::string& arguments) {
    std::string output;
    EXPECT_EQ(test::RunCommand(kCli + " -q " + arguments + " 2>&1", &output), 0) << arguments << "\n" << output;
}

// Inputs of the routes a compact document codes anew and of some it leaves as they are: JPEGs of
// every colour kind (one turned by its EXIF orientation), the JPEG and PNG samples, an LZW TIFF.
std::string Inputs(const test::TempDir& dir) {
    std::string list;
    for (const char* kind : {"ycbcr", "gray", "rgb", "cmyk", "ycck"}) {
        test::JpegSpec spec;
        spec.width = 40;
        spec.height = 24;
        spec.kind = kind;
        spec.jfif = spec.kind == "ycbcr" || spec.kind == "gray";
        const std::string path = dir.File(std::string(kind) + ".jpg");
        test::WriteTestJpeg(path, spec);
        list += " " + test::ShellQuote(path);
    }
    const std::string turned = dir.File("turned.jpg");
    test::WriteFile(turned, test::WithExifSegment(test::ReadFile(dir.File("ycbcr.jpg")), test::ExifBlock(6)));
    list += " " + test::ShellQuote(turned);
    for (const char* sample : {"01-photo.jpg", "02-interleaved.jpg", "png-rgb.png", "png-palette.png", "png-16bit.png",
                               "04-colour.tif"}) {
        list += " " + test::ShellQuote(test::TestData(std::string("samples/") + sample));
    }
    return list;
}

// The compact PDF passes qpdf, is no larger and has as many pages; with `render`, each page shows
// the same pixels in both renderers.
void ExpectSamePages(const std::string& plain, const std::string& compact, bool render) {
    SCOPED_TRACE(compact);
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(compact, &qpdf)) << qpdf;
    EXPECT_LE(fs::file_size(compact), fs::file_size(plain));
    const int pages = test::PdfPageCount(plain);
    ASSERT_EQ(test::PdfPageCount(compact), pages);
    for (int page = 1; render && page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(test::MaxDifference(test::RenderPagePixels(compact, page), test::RenderPagePixels(plain, page)), 0);
        EXPECT_EQ(test::MaxDifference(test::RenderPagePixelsWithMupdf(compact, page),
                                      test::RenderPagePixelsWithMupdf(plain, page)),
                  0);
    }
}

TEST(Compact, PagesShowTheSamePixelsFromNoMoreBytesWithAnyNumberOfJobs) {
    test::TempDir dir;
    const std::string list = Inputs(dir);
    const std::string plain = dir.File("plain.pdf"), one = dir.File("one-job.pdf"), two = dir.File("two-jobs.pdf");
    RunCli("-o " + test::ShellQuote(plain) + list);
    RunCli("--compact -j 1 -o " + test::ShellQuote(one) + list);
    RunCli("--compact=lossless -j 2 -o " + test::ShellQuote(two) + list);
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(plain, &qpdf)) << qpdf;
    ExpectSamePages(plain, one, true);
    EXPECT_LT(fs::file_size(one), fs::file_size(plain));  // the JPEGs, at least, shrink
    EXPECT_EQ(test::MaskCreationDate(test::ReadFile(two)), test::MaskCreationDate(test::ReadFile(one)));

    // One PDF per image: the same images as in the one PDF (rendered above), whatever the jobs.
    RunCli("-d " + test::ShellQuote(dir.File("plain")) + list);
    RunCli("--compact -j 2 -d " + test::ShellQuote(dir.File("compact")) + list);
    RunCli("--compact -j 1 -d " + test::ShellQuote(dir.File("compact-one-job")) + list);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.File("plain"))) {
        const std::string name = entry.path().filename().string();
        const std::string compact = dir.File("compact/" + name);
        ExpectSamePages(entry.path().string(), compact, false);
        EXPECT_EQ(test::MaskCreationDate(test::ReadFile(compact)),
                  test::MaskCreationDate(test::ReadFile(dir.File("compact-one-job/" + name))));
        ++files;
    }
    EXPECT_EQ(files, 12);
}

}  // namespace
}  // namespace quorvel
