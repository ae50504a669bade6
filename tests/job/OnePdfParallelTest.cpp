// One PDF from several workers: whatever the number of threads, the document is the one a serial
// run writes (the same bytes but for the creation date, pages in list order, the same reasons in
// the same order), and a run stopped while pages are being prepared leaves a valid PDF of the
// pages written so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "job/ConversionJob.h"
#include "pdf/CopyVerdict.h"
#include "pdf/PageSupplier.h"
#include "pdf/PdfDocument.h"
#include "prepare/PagePreparer.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "raster/BmpTestFiles.h"
#include "raster/TiffFixtures.h"
#include "sources/HeifFixtures.h"
#include "sources/PngFixtures.h"
#include "support/GifFixtures.h"
#include "support/Jpeg2000Fixtures.h"
#include "support/JpegFixtures.h"
#include "support/PnmFixtures.h"
#include "support/TestSupport.h"
#include "support/WebpFixtures.h"

namespace quorvel {
namespace {

using test::TiffSpec;

// Every call the reporter gets, in the order it gets them, and the progress bar's calls. The
// reporter may be called from several threads; the job serialises its calls, the lock is only
// there so that a fault shows as a failed comparison rather than a crash.
struct Recorder : Reporter, ProgressSink {
    void ShowError(const std::string& text, const std::string&) override { Add("error: " + text); }
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        Add("no page: " + path + ": " + reason);
    }
    void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) override {
        Add("skipped: " + path + " #" + std::to_string(pageIndex) + ": " + reason);
    }
    void SetRange(std::int16_t min, std::int16_t max) override {
        Add("range " + std::to_string(min) + " " + std::to_string(max));
    }
    void SetPosition(int position) override { Add("position " + std::to_string(position)); }
    void Add(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// What a run gave: the PDF with its creation date masked, and what it said on the way.
struct Outcome {
    bool result = false;
    std::string pdf;
    std::vector<std::string> calls;
    RunSummary summary;
};

std::vector<std::string> Problems(const RunSummary& summary) {
    std::vector<std::string> lines;
    for (const RunSummary::Problem& p : summary.problems) {
        lines.push_back(p.path + " #" + std::to_string(p.pageIndex) + ": " + p.reason);
    }
    return lines;
}

Outcome RunJob(const std::vector<std::string>& inputs, ConversionOptions options, unsigned threads,
               const std::string& output) {
    options.outputPath = output;
    VectorFileList files(inputs);
    Recorder recorder;
    NullTrace trace;
    ConversionJob job(recorder, trace);
    job.SetParallelism(threads);
    Outcome outcome;
    outcome.result = job.Run(options, files, recorder);
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(output, &qpdf)) << output << "\n" << qpdf;
    outcome.pdf = test::MaskCreationDate(test::ReadFile(output));
    outcome.calls = recorder.calls;
    outcome.summary = job.Summary();
    return outcome;
}

// Dense runs like letters, for the bilevel routes.
TiffSpec TextPage(std::uint32_t width, std::uint32_t height, std::uint16_t photometric) {
    TiffSpec page;
    page.width = width, page.height = height, page.bits = 1, page.photometric = photometric;
    page.data.resize(page.RowBytes() * page.height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < page.RowBytes(); ++x) {
            page.data[y * page.RowBytes() + x] = test::TextLikeByte(static_cast<std::uint32_t>(x), y);
        }
    }
    return page;
}

TiffSpec GrayLzw(std::uint32_t width, std::uint32_t height, unsigned seed) {
    TiffSpec page;
    page.width = width, page.height = height, page.compression = COMPRESSION_LZW;
    test::FillPattern(page, seed);
    return page;
}

TiffSpec RgbLzw(std::uint32_t width, std::uint32_t height, unsigned seed) {
    TiffSpec page = GrayLzw(width, height, seed);
    page.samples = 3, page.photometric = PHOTOMETRIC_RGB;
    page.data.clear();
    test::FillPattern(page, seed);
    return page;
}

TiffSpec JpegTiff(std::uint32_t width, std::uint32_t height) {
    TiffSpec page;
    page.width = width, page.height = height, page.samples = 3, page.photometric = PHOTOMETRIC_YCBCR;
    page.compression = COMPRESSION_JPEG, page.rowsPerStrip = 16;
    page.data = test::TestGradient(static_cast<int>(width), static_cast<int>(height));
    return page;
}

// One file of each route, a six-page TIFF whose third page fails only when its data are decoded
// (its LZW strip is cut short), two damaged files and that TIFF listed twice. Returns the list and,
// through `pages`, the number of pages it gives.
std::vector<std::string> MixedList(const test::TempDir& dir, int& pages) {
    std::vector<std::string> list;
    const auto add = [&](const std::string& name) {
        list.push_back(dir.File(name));
        return list.back();
    };

    test::JpegSpec jpeg;
    jpeg.width = 61, jpeg.height = 45;
    test::WriteTestJpeg(add("photo.jpg"), jpeg);

    test::PngSpec png;
    png.width = 53, png.height = 37;
    png.colorType = 2;
    test::WriteFile(add("rgb.png"), test::EncodePng(png));
    png.colorType = 3;
    test::WriteFile(add("palette.png"), test::EncodePng(png));
    png.colorType = 6;
    test::WriteFile(add("rgba.png"), test::EncodePng(png));
    png.colorType = 0, png.bitDepth = 16;
    test::WriteFile(add("gray16.png"), test::EncodePng(png));

    const auto colour = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x050301 + y * 0x010507) & 0xFFFFFF; };
    test::WriteFile(add("colour.bmp"), test::Uncompressed(40, 24, 47, 31, {}, colour).Bytes());
    const auto checker = [](int x, int y) { return static_cast<std::uint32_t>((x / 3 + y / 2) % 2); };
    test::WriteFile(add("bilevel.bmp"), test::Uncompressed(40, 1, 71, 29, {0x000000, 0xFFFFFF}, checker).Bytes());

    test::WriteTiff(add("gray.tif"), {GrayLzw(57, 33, 3)});
    test::WriteTiff(add("rgb.tif"), {RgbLzw(49, 35, 4)});
    test::WriteTiff(add("bilevel.tif"), {TextPage(83, 41, PHOTOMETRIC_MINISWHITE)});
    TiffSpec group4 = TextPage(91, 43, PHOTOMETRIC_MINISWHITE);
    group4.compression = COMPRESSION_CCITTFAX4;
    test::WriteTiff(add("group4.tif"), {group4});

    const std::string multi = dir.File("multi.tif");
    test::WriteTiff(multi, {GrayLzw(40, 30, 5), RgbLzw(42, 30, 6), GrayLzw(44, 30, 7),
                            TextPage(77, 30, PHOTOMETRIC_MINISBLACK), group4, JpegTiff(48, 32)});
    test::PatchTag(multi, 2, TIFFTAG_STRIPBYTECOUNTS, 12);
    list.push_back(multi);

    test::WriteTestPnm(add("gray.pgm"), 39, 27, false);
    test::GifFrame first{0, 0, 9, 6, std::vector<std::uint8_t>(54, 1), {}};
    test::GifFrame second{3, 2, 4, 3, {0, 1, 2, 2, 1, 0, 1, 2, 0, 0, 1, 1}, {}};
    test::WriteGif(add("two.gif"), 9, 6, {{255, 0, 0}, {0, 0, 255}, {255, 255, 0}}, {first, second});
    test::WriteFile(add("alpha.webp"), test::EncodeWebp(test::WebpPicture(36, 28, 1, true), 36, 28, true));
    // Three resolution levels: openjpeg's default six need a larger picture.
    test::CompressJpeg2000(test::WriteTestPnm(dir.File("jp2-source.ppm"), 43, 29, true), add("picture.jp2"), "-n 3");
    test::WriteHeif(add("picture.heic"), {{test::Quadrants(32, 24)}});
    // Damaged: a decoded PNG and a copied one, each cut in the middle of its data.
    for (int colorType : {0, 2}) {
        png.colorType = colorType, png.bitDepth = colorType == 0 ? 16 : 8;
        std::string cut = test::EncodePng(png);
        cut.resize(cut.size() / 2);
        test::WriteFile(add(colorType == 0 ? "damaged.png" : "cut.png"), cut);
    }
    list.push_back(multi);

    // photo, four PNGs, two BMPs, four TIFFs, 5 of multi.tif, PNM, two GIF frames, WebP, JPEG 2000,
    // HEIF, nothing of the damaged PNGs, multi.tif's 5 again.
    pages = 1 + 4 + 2 + 4 + 5 + 1 + 2 + 1 + 1 + 1 + 0 + 5;
    return list;
}

TEST(OnePdfParallel, SeveralThreadsWriteTheBytesOfASerialRunForEveryRoute) {
    test::TempDir dir;
    int pages = 0;
    const std::vector<std::string> inputs = MixedList(dir, pages);
    const std::string multi = dir.File("multi.tif");
    const std::string damaged = dir.File("damaged.png"), cut = dir.File("cut.png");

    struct Case {
        const char* name;
        bool jbig2;
        BookmarkMode bookmarks;
    } cases[] = {
        {"Group 4, bookmarks by file name", false, BookmarkMode::FileName},
        {"JBIG2, bookmarks by file name", true, BookmarkMode::FileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.useJbig2 = c.jbig2;
        options.bookmarkMode = c.bookmarks;
        options.title = "Mixed";
        const Outcome serial = RunJob(inputs, options, 1, dir.File("serial.pdf"));
        const Outcome parallel = RunJob(inputs, options, 4, dir.File("parallel.pdf"));

        // The serial run is what it should be, so that agreeing with it means something.
        EXPECT_TRUE(serial.result);
        EXPECT_EQ(test::PdfPageCount(dir.File("serial.pdf")), pages);
        EXPECT_EQ(serial.summary.pagesWritten, static_cast<std::size_t>(pages));
        EXPECT_EQ(serial.summary.inputsVisited, inputs.size());
        EXPECT_EQ(serial.summary.filesWithoutPage, 2u);
        const std::vector<std::string> problems = Problems(serial.summary);
        ASSERT_EQ(problems.size(), 4u);
        EXPECT_EQ(problems[0].rfind(multi + " #2: ", 0), 0u) << problems[0];
        EXPECT_EQ(problems[1].rfind(damaged + " #-1: ", 0), 0u) << problems[1];
        EXPECT_EQ(problems[2].rfind(cut + " #-1: ", 0), 0u) << problems[2];
        EXPECT_EQ(problems[3], problems[0]);
        EXPECT_EQ(serial.pdf.find("/JBIG2Decode") != std::string::npos, c.jbig2);
        EXPECT_EQ(serial.pdf.find("/Outlines") != std::string::npos, c.bookmarks != BookmarkMode::None);

        EXPECT_EQ(parallel.result, serial.result);
        EXPECT_EQ(test::PdfPageCount(dir.File("parallel.pdf")), pages);
        EXPECT_EQ(parallel.calls, serial.calls);
        EXPECT_EQ(Problems(parallel.summary), problems);
        EXPECT_EQ(parallel.summary.pagesWritten, serial.summary.pagesWritten);
        EXPECT_EQ(parallel.summary.inputsVisited, serial.summary.inputsVisited);
        EXPECT_EQ(parallel.summary.filesWithoutPage, serial.summary.filesWithoutPage);
        EXPECT_EQ(parallel.summary.outputsWritten, std::vector<std::string>{dir.File("parallel.pdf")});
        EXPECT_FALSE(parallel.summary.stopped);
        if (parallel.pdf != serial.pdf) {
            const auto differ =
                std::mismatch(serial.pdf.begin(), serial.pdf.end(), parallel.pdf.begin(), parallel.pdf.end());
            const std::size_t at = static_cast<std::size_t>(differ.first - serial.pdf.begin());
            const std::size_t from = at < 160 ? 0 : at - 160;
            ADD_FAILURE() << "the documents (" << serial.pdf.size() << " and " << parallel.pdf.size()
                          << " bytes) differ from byte " << at << "; serial:\n" << serial.pdf.substr(from, 320)
                          << "\nparallel:\n" << parallel.pdf.substr(from, 320);
        }
    }
}

// The data of copied files (JPEG markers, PNG image data) are checked by the workers while the
// writer copies them. Here every verdict comes only after the writer has asked for it, i.e. after
// it has copied the data and moved on to the page's end: a failed check must still take the page
// back, with the reason a serial run gives, and the document must be the serial one. The Group 4
// strips of TIFF pages are checked ahead too: one that fails (libtiff's fax test page has a row
// past its width) is decoded and coded anew, as in a serial run.
TEST(OnePdfParallel, ChecksThatEndAfterTheWriterCopiedTheDataGiveTheSerialDocument) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    const auto add = [&](const std::string& name, const std::string& bytes) {
        inputs.push_back(dir.File(name));
        test::WriteFile(inputs.back(), bytes);
    };
    test::JpegSpec jpeg;
    jpeg.width = 61, jpeg.height = 45;
    test::WriteTestJpeg(dir.File("source.jpg"), jpeg);
    const std::string goodJpeg = test::ReadFile(dir.File("source.jpg"));
    test::PngSpec png;
    png.width = 53, png.height = 37, png.colorType = 2;
    const std::string rgb = test::EncodePng(png);
    png.colorType = 3;
    const std::string palette = test::EncodePng(png);
    // The zlib stream's checksum is wrong: only inflating the data finds it.
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(rgb);
    for (test::PngChunkData& chunk : chunks) {
        if (chunk.type == "IDAT") chunk.data.back() ^= 0x5A;
    }
    add("photo.jpg", goodJpeg);
    add("cut.jpg", goodJpeg.substr(0, goodJpeg.size() - 2));  // no end-of-image marker
    add("rgb.png", rgb);
    add("checksum.png", test::JoinPngChunks(chunks));
    add("palette.png", palette);
    add("again.jpg", goodJpeg);
    TiffSpec group4 = TextPage(91, 43, PHOTOMETRIC_MINISWHITE);
    group4.compression = COMPRESSION_CCITTFAX4;
    TiffSpec other = TextPage(64, 50, PHOTOMETRIC_MINISBLACK);
    other.compression = COMPRESSION_CCITTFAX4;
    inputs.push_back(dir.File("scans.tif"));
    test::WriteTiff(inputs.back(), {group4, GrayLzw(40, 30, 5), other, group4});
    add("fax.tif", test::ReadFile(test::TestData("corpus/tiff/libtiff-testfax4.tiff")));
    const std::vector<std::string> reasons = {
        "no page: " + dir.File("cut.jpg") + ": damaged JPEG: the JPEG data are truncated (the image data stop "
                                            "before the end-of-image marker)",
        "no page: " + dir.File("checksum.png") + ": damaged PNG image data (incorrect data check)",
    };

    struct Written {
        std::string pdf;
        std::vector<std::string> calls;
        std::size_t late = 0;
    };
    const auto write = [&](unsigned threads, bool holdVerdicts, const std::string& name) {
        Written written;
        Recorder recorder;
        NullTrace trace;
        const std::string output = dir.File(name);
        {
            PdfDocument document(output, true, recorder, trace);
            std::unique_ptr<PagePreparer> preparer;
            if (threads > 0) {
                preparer = std::make_unique<PagePreparer>(threads, document.Options());
                if (holdVerdicts) preparer->HoldVerdictsUntilAsked();
                for (std::size_t i = 0; i < inputs.size(); ++i) preparer->Offer(i, inputs[i]);
                document.preparer = preparer.get();
            }
            for (std::size_t i = 0; i < inputs.size(); ++i) document.AddImageFile(inputs[i], i);
            if (preparer) written.late = preparer->VerdictsAfterAsking();
            document.preparer = nullptr;
            preparer.reset();
            EXPECT_TRUE(document.Finish());
        }
        std::string qpdf;
        EXPECT_TRUE(test::QpdfCheck(output, &qpdf)) << qpdf;
        EXPECT_EQ(test::PdfPageCount(output), 9);
        written.pdf = test::MaskCreationDate(test::ReadFile(output));
        written.calls = recorder.calls;
        return written;
    };
    const Written serial = write(0, false, "serial.pdf");
    EXPECT_EQ(serial.calls, reasons);
    // The first page is the JPEG as it is: the copy is the file's bytes.
    EXPECT_NE(serial.pdf.find("stream\n" + goodJpeg + "\r\nendstream"), std::string::npos);
    // Three Group 4 strips copied as they are, the fax page coded anew: four Group 4 images.
    std::size_t group4Images = 0;
    for (std::size_t at = 0; (at = serial.pdf.find("/CCITTFaxDecode", at)) != std::string::npos; ++at) ++group4Images;
    EXPECT_EQ(group4Images, 4u);
    EXPECT_NE(serial.pdf.find(test::RawStriles(dir.File("scans.tif")).at(0)), std::string::npos);
    const std::string faxStrip = test::RawStriles(dir.File("fax.tif")).at(0);
    EXPECT_EQ(serial.pdf.find(faxStrip), std::string::npos);

    struct Case {
        unsigned threads;
        bool holdVerdicts;
        int late;  // checks handed over before their verdict; -1: any number
    } cases[] = {
        {1, true, 10}, {2, true, 10}, {4, true, 10},  // every copied file or strip (none fails before its copy)
        {2, false, -1},                            // the verdicts as they come
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + (c.holdVerdicts ? " workers, verdicts held" : " workers"));
        const Written parallel = write(c.threads, c.holdVerdicts, "parallel.pdf");
        EXPECT_EQ(parallel.calls, reasons);
        if (c.late >= 0) {
            EXPECT_EQ(parallel.late, static_cast<std::size_t>(c.late));
        }
        EXPECT_TRUE(parallel.pdf == serial.pdf) << "the documents differ (" << serial.pdf.size() << " and "
                                                << parallel.pdf.size() << " bytes)";
    }
}

// The writer's side of a check that ran elsewhere: it trusts a verdict on the file it copies, and
// checks the data itself when the verdict is on another file (one replaced in between).
struct VerdictSupplier : PageSupplier {
    bool Take(std::size_t, const std::string&, int, PreparedPage&) override { return false; }
    // The verdict is on the first file's data; the others the writer checks itself.
    CheckAhead TakeCheck(std::size_t listIndex, const std::string&, int) override {
        if (listIndex != 0) return {};
        ++asked;
        std::promise<CopyVerdict> promise;
        promise.set_value(verdict);
        return promise.get_future().share();
    }
    CopyVerdict verdict;
    int asked = 0;
};

FileIdentity IdentityOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const FileIdentity identity = FileIdentity::Of(fd);
    ::close(fd);
    return identity;
}

TEST(OnePdfParallel, TheWriterTrustsAVerdictOnlyOnTheFileItCopies) {
    test::TempDir dir;
    test::JpegSpec jpeg;
    test::WriteTestJpeg(dir.File("good.jpg"), jpeg);
    const std::string goodJpeg = test::ReadFile(dir.File("good.jpg"));
    test::WriteFile(dir.File("cut.jpg"), goodJpeg.substr(0, goodJpeg.size() - 2));
    test::PngSpec png;
    png.colorType = 2;
    test::WriteFile(dir.File("good.png"), test::EncodePng(png));
    std::vector<test::PngChunkData> chunks = test::SplitPngChunks(test::EncodePng(png));
    for (test::PngChunkData& chunk : chunks) {
        if (chunk.type == "IDAT") chunk.data.back() ^= 0x5A;
    }
    test::WriteFile(dir.File("checksum.png"), test::JoinPngChunks(chunks));
    const std::string cutReason =
        "damaged JPEG: the JPEG data are truncated (the image data stop before the end-of-image marker)";
    const std::string checksumReason = "damaged PNG image data (incorrect data check)";

    struct Case {
        const char* file;
        bool sameFile;        // the verdict is on the file the writer copies
        const char* failure;  // the verdict's
        const char* reason;   // the page's; empty: it gets a page
    } cases[] = {
        {"good.jpg", true, "", ""},
        {"good.jpg", true, "damaged JPEG: found by the worker", "damaged JPEG: found by the worker"},
        {"cut.jpg", false, "", cutReason.c_str()},
        {"good.png", true, "", ""},
        {"good.png", true, "damaged PNG image data (found by the worker)", "damaged PNG image data (found by the worker)"},
        {"checksum.png", false, "", checksumReason.c_str()},
        {"good.png", false, "damaged PNG image data (of another file)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.sameFile ? ", verdict on it: \"" : ", verdict on another file: \"") +
                     c.failure + "\"");
        const std::string input = dir.File(c.file);
        const std::string output = dir.File("out.pdf");
        Recorder recorder;
        NullTrace trace;
        VerdictSupplier supplier;
        supplier.verdict.failure = c.failure;
        supplier.verdict.file = IdentityOfFile(c.sameFile ? input : dir.File("good.jpg"));
        if (!c.sameFile) supplier.verdict.file.inode += 1;  // surely not the file copied
        {
            PdfDocument document(output, true, recorder, trace);
            document.preparer = &supplier;
            document.AddImageFile(input, 0);
            document.AddImageFile(dir.File("good.jpg"), 1);  // after a page taken back: object 1 again
            document.preparer = nullptr;
            EXPECT_TRUE(document.Finish());
        }
        EXPECT_EQ(supplier.asked, 1);
        std::string qpdf;
        EXPECT_TRUE(test::QpdfCheck(output, &qpdf)) << qpdf;
        const std::string expected = std::string(c.reason);
        EXPECT_EQ(test::PdfPageCount(output), expected.empty() ? 2 : 1);
        EXPECT_EQ(recorder.calls, expected.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"no page: " + input + ": " + expected});
    }
}

// Asks the job to stop once `stopAfter` pages have been announced; announcements may come from
// any thread.
struct StoppingProgress : NullProgressSink {
    void PageProgress(std::size_t, int, int) override {
        if (++announced == stopAfter) job->RequestStop();
    }
    ConversionJob* job = nullptr;
    int stopAfter = 0;
    std::atomic<int> announced{0};
};

TEST(OnePdfParallel, AStopDuringAParallelRunLeavesAValidPdfOfTheFirstPages) {
    // Eight files of five pages each, every page of its own size and pattern, so that a page out
    // of place or a page of another file shows. The stop comes at the third page of the second file.
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (unsigned file = 0; file < 8; ++file) {
        std::vector<TiffSpec> pages;
        for (unsigned page = 0; page < 5; ++page) {
            const unsigned seed = file * 5 + page;
            const std::uint32_t width = 30 + seed % 13, height = 20 + seed % 7;
            pages.push_back(page % 2 == 0 ? GrayLzw(width, height, seed + 1) : RgbLzw(width, height, seed + 1));
        }
        inputs.push_back(dir.File("scan" + std::to_string(file) + ".tif"));
        test::WriteTiff(inputs.back(), pages);
    }
    const int total = 40;
    ConversionOptions options;
    options.bookmarkMode = BookmarkMode::PageNumber;
    const Outcome whole = RunJob(inputs, options, 1, dir.File("whole.pdf"));
    ASSERT_EQ(test::PdfPageCount(dir.File("whole.pdf")), total);

    const int stopAfter = 7;
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const std::string output = dir.File("stopped" + std::to_string(threads) + ".pdf");
        options.outputPath = output;
        VectorFileList files(inputs);
        NullReporter reporter;
        NullTrace trace;
        ConversionJob job(reporter, trace);
        job.SetParallelism(threads);
        StoppingProgress progress;
        progress.job = &job;
        progress.stopAfter = stopAfter;
        ASSERT_TRUE(job.Run(options, files, progress));
        EXPECT_TRUE(job.Summary().stopped);
        std::string qpdf;
        ASSERT_TRUE(test::QpdfCheck(output, &qpdf)) << qpdf;
        // The page announced last is written or not, but nothing after it: the run ends within
        // the file it is in, not at the end of that file or of the pages prepared ahead.
        const int written = test::PdfPageCount(output);
        EXPECT_GE(written, stopAfter - 1);
        EXPECT_LE(written, stopAfter);
        EXPECT_EQ(job.Summary().pagesWritten, static_cast<std::size_t>(written));
        for (int page = 1; page <= written; ++page) {
            SCOPED_TRACE(page);
            const test::RgbImage expected = test::RenderPage(dir.File("whole.pdf"), page);
            const test::RgbImage shown = test::RenderPage(output, page);
            ASSERT_EQ(shown.width, expected.width);
            ASSERT_EQ(shown.height, expected.height);
            EXPECT_EQ(test::MaxDifference(shown, expected), 0);
        }
    }
}

}  // namespace
}  // namespace quorvel
