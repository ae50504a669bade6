// The conversion job: progress calls, both output modes, output names, files that give no page,
// a list that changes while the job reads it, and stopping.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "job/ConversionJob.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Keeps the calls as text in one vector, so that a single comparison checks their kind, values,
// number and order. SetRange(0, 3) is stored as "range 0 3".
struct RecordingProgress : ProgressSink {
    void SetRange(std::int16_t min, std::int16_t max) override { calls.push_back(Format("range %d %d", min, max)); }
    void SetPosition(int position) override { calls.push_back("pos " + std::to_string(position)); }
    // The buffer is ample: "range ", two ints of at most 11 characters each and a space come to 29
    // characters and the terminator. A longer format would be cut by snprintf, not overrun the
    // buffer.
    static std::string Format(const char* f, int a, int b) {
        char text[64];
        std::snprintf(text, sizeof text, f, a, b);
        return text;
    }
    std::vector<std::string> calls;
};

// Keeps the error text and the path only. The second argument of both calls is dropped, so tests
// using this recorder say nothing about the reason given for a file.
struct RecordingReporter : NullReporter {
    void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }
    void FileWithoutPage(const std::string& path, const std::string&) override { noPage.push_back(path); }
    std::vector<std::string> errors, noPage;
};

// A directory iterator gives names in no fixed order, hence the sort. Subfolders and links are
// listed by name like files, but not entered, so a leftover temporary file directly in the folder
// would show.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConversionJob, OnePdfGetsEveryPageAndTheProgressRunsOneToN) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        inputs.push_back(dir.File(name));
        test::WriteTestJpeg(inputs.back(), test::JpegSpec{});
    }
    // The text file goes in at index 1, giving a, notes, b, c. The failure thus falls in the
    // middle of the run, and b and c must still be converted after it.
    inputs.insert(inputs.begin() + 1, dir.File("notes.txt"));
    VectorFileList files(inputs);
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputPath = dir.File("all.pdf");
    options.title = "All";
    options.bookmarkMode = BookmarkMode::FileName;
    EXPECT_TRUE(ConversionJob(reporter, trace).Run(options, files, progress));
    // The upper end of the range is the number of files less one, here 4 - 1 = 3, while positions
    // count from 1. The file without a page gets its position too, and the closing 0 resets the
    // bar.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0 3", "pos 1", "pos 2", "pos 3", "pos 4", "pos 0"}));
    EXPECT_EQ(reporter.noPage, std::vector<std::string>{dir.File("notes.txt")});
    EXPECT_TRUE(test::QpdfCheck(options.outputPath));
    EXPECT_EQ(test::PdfPageCount(options.outputPath), 3);
    const std::string pdf = test::ReadFile(options.outputPath);
    // Both searches are byte for byte, so the spacing matters: the document title is written with
    // a space after the key, the bookmark without one. The bookmark carries the file name without
    // its extension.
    EXPECT_NE(pdf.find("/Title (All)"), std::string::npos);
    EXPECT_NE(pdf.find("/Title(b)"), std::string::npos);
}

// A run in which no file gives a page still returns true: the failure is reported per file through
// FileWithoutPage, not as an error. The old content must survive, so the output may be replaced
// only once there is a page to write.
TEST(ConversionJob, OnePdfWhoseFilesAllFailWritesNothingAndKeepsTheOldFile) {
    test::TempDir dir;
    test::WriteFile(dir.File("out.pdf"), "the old document");
    VectorFileList files({dir.File("missing.jpg")});
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputPath = dir.File("out.pdf");
    EXPECT_TRUE(ConversionJob(reporter, trace).Run(options, files, progress));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0 0", "pos 1", "pos 0"}));
    EXPECT_EQ(reporter.noPage, std::vector<std::string>{dir.File("missing.jpg")});
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(test::ReadFile(options.outputPath), "the old document");
    // Nothing but the old file may remain, which also rules out a temporary file left beside it.
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.pdf"});
}

// The window's path: the job itself refuses, through the reporter, before anything is replaced.
TEST(ConversionJob, AnOutputThatIsAnInputIsRefusedAndNothingIsWritten) {
    test::TempDir dir;
    fs::create_directory(dir.File("in"));
    // The bytes written are kept, to show after each case that the input was not overwritten.
    const std::string a = test::WriteTestJpeg(dir.File("in/a.jpg"), test::JpegSpec{});
    test::WriteTestJpeg(dir.File("in/b.jpg"), test::JpegSpec{});
    // The link gives b.jpg a second path whose text differs from the input's. Comparing path
    // strings would not find the clash; the job has to see that both lead to the same file.
    fs::create_symlink(dir.File("in/b.jpg"), dir.File("in/b.pdf"));  // where b.jpg's own PDF would go
    struct Case {
        OutputMode mode;
        std::string output;  // path or folder
        unsigned threads;
        std::string message;
    } cases[] = {
        {OutputMode::OnePdf, dir.File("in/a.jpg"), 1,
         "Cannot create file " + dir.File("in/a.jpg") + ": it is the input file " + dir.File("in/a.jpg")},
        {OutputMode::PdfPerImage, dir.File("in"), 1,
         "Cannot create file " + dir.File("in/b.pdf") + ": it is the input file " + dir.File("in/b.jpg")},
        {OutputMode::PdfPerImage, dir.File("in"), 2,
         "Cannot create file " + dir.File("in/b.pdf") + ": it is the input file " + dir.File("in/b.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        VectorFileList files({dir.File("in/a.jpg"), dir.File("in/b.jpg")});
        RecordingProgress progress;
        RecordingReporter reporter;
        NullTrace trace;
        ConversionOptions options;
        options.outputMode = c.mode;
        // Both fields get the same value, because the mode decides which of them counts: the path
        // for one PDF, the folder for a PDF per image.
        options.outputPath = c.output;
        options.outputFolder = c.output;
        ConversionJob job(reporter, trace);
        job.SetParallelism(c.threads);
        EXPECT_FALSE(job.Run(options, files, progress));
        EXPECT_EQ(reporter.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(test::ReadFile(dir.File("in/a.jpg")), a);
        // In the per-image cases a.jpg comes first and its own output, in/a.pdf, clashes with
        // nothing. That no a.pdf appears shows that all outputs are checked before the first one
        // is written.
        EXPECT_EQ(Listing(dir.File("in")), (std::vector<std::string>{"a.jpg", "b.jpg", "b.pdf"}));
        // is_symlink looks at the link itself, not at its target, so this fails if the link was
        // replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(dir.File("in/b.pdf")));
    }
}

TEST(ConversionJob, OnePdfThatCannotBeCreatedStopsAtOnce) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("a.jpg"), test::JpegSpec{});
    VectorFileList files({dir.File("a.jpg")});
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputPath = dir.File("no/such/folder/out.pdf");
    EXPECT_FALSE(ConversionJob(reporter, trace).Run(options, files, progress));
    // The range is announced before the output is opened, but no position follows, not even the
    // closing 0 that a completed run sends.
    EXPECT_EQ(progress.calls, std::vector<std::string>{"range 0 0"});
    EXPECT_EQ(reporter.errors, std::vector<std::string>{"Cannot create file " + options.outputPath});
}

// Only the last extension of the file name is replaced, so page.01.tif keeps its ".01". A dot in a
// folder name is no extension: /scan.d/README becomes README.pdf. The folder is joined with a
// slash even if it ends in one, and .png has an empty stem, which leaves just ".pdf".
TEST(ConversionJob, PdfPerImageNamesEachOutputAfterItsInput) {
    struct Case {
        const char* folder;
        const char* input;
        const char* output;
    } cases[] = {
        {"/out", "/scan/page.01.tif", "/out/page.01.pdf"},
        {"/out/", "/scan/page.tif", "/out//page.pdf"},
        {"/out", "/scan.d/README", "/out/README.pdf"},
        {"/out", "/scan/.png", "/out/.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConversionJob::PerImageOutputPath(c.folder, c.input), c.output);
}

TEST(ConversionJob, PdfPerImageWritesOnePdfPerFileAndNoneForAFileWithoutPages) {
    test::TempDir dir;
    fs::create_directory(dir.File("in"));
    fs::create_directory(dir.File("out"));
    test::WriteTestJpeg(dir.File("in/photo.1.jpg"), test::JpegSpec{});
    test::WriteTestJpeg(dir.File("in/b.JPG"), test::JpegSpec{});
    test::WriteFile(dir.File("in/broken.jpg"), "not a jpeg");
    // Lies exactly where the PDF of broken.jpg would go. It must stay as it is, since an input
    // without pages may not replace or remove an earlier output.
    test::WriteFile(dir.File("out/broken.pdf"), "an older file of the same name");
    VectorFileList files({dir.File("in/photo.1.jpg"), dir.File("in/broken.jpg"), dir.File("in/b.JPG")});
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputMode = OutputMode::PdfPerImage;
    options.outputFolder = dir.File("out");
    options.bookmarkMode = BookmarkMode::PageNumber;  // ignored in this mode
    EXPECT_TRUE(ConversionJob(reporter, trace).Run(options, files, progress));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0 2", "pos 1", "pos 2", "pos 3", "pos 0"}));
    EXPECT_EQ(Listing(dir.File("out")), (std::vector<std::string>{"b.pdf", "broken.pdf", "photo.1.pdf"}));
    EXPECT_EQ(test::ReadFile(dir.File("out/broken.pdf")), "an older file of the same name");
    for (const char* name : {"out/b.pdf", "out/photo.1.pdf"}) {
        EXPECT_TRUE(test::QpdfCheck(dir.File(name))) << name;
        // The page number bookmarks asked for above would need an outline, so its absence shows
        // that the option has no effect here.
        EXPECT_EQ(test::ReadFile(dir.File(name)).find("/Outlines"), std::string::npos);
    }
}

// Unlike a single PDF that cannot be created, which ends the run with false, a failed output here
// costs only its own file: the error is reported, b.jpg is converted and Run returns true.
TEST(ConversionJob, PdfPerImageGoesOnAfterAnOutputThatCannotBeCreated) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("a.jpg"), test::JpegSpec{});
    test::WriteTestJpeg(dir.File("b.jpg"), test::JpegSpec{});
    fs::create_directory(dir.File("out"));
    fs::create_directory(dir.File("out/a.pdf"));  // a folder where the PDF should go
    VectorFileList files({dir.File("a.jpg"), dir.File("b.jpg")});
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputMode = OutputMode::PdfPerImage;
    options.outputFolder = dir.File("out");
    EXPECT_TRUE(ConversionJob(reporter, trace).Run(options, files, progress));
    EXPECT_EQ(reporter.errors, std::vector<std::string>{"Cannot create file " + dir.File("out/a.pdf")});
    // There is no "pos 1": a file whose output cannot be created is passed over before its
    // position is sent. The next one still gets 2, its place in the list, not a count of
    // successes.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"range 0 1", "pos 2", "pos 0"}));
    EXPECT_TRUE(test::QpdfCheck(dir.File("out/b.pdf")));
}

// A list that the user shortens while the job runs: the job sees the change.
struct ShrinkingList : FileList {
    std::vector<std::string> paths;
    std::size_t Count() override { return paths.size(); }
    // Every read of index 0 drops the last path, so the two pages expected below depend on the job
    // asking for the first path once. The path is copied before the removal, which keeps the
    // result valid even if the list had a single entry.
    std::string At(std::size_t i) override {
        std::string path = paths.at(i);
        if (i == 0) paths.pop_back();  // removed before the job reaches it
        return path;
    }
};

// Reading a.jpg removes c.jpg, so the count falls from 3 to 2 and two pages remain. A job that
// kept the first count would ask for index 2, where at() throws.
TEST(ConversionJob, TheListIsReadLive) {
    test::TempDir dir;
    ShrinkingList files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        files.paths.push_back(dir.File(name));
        test::WriteTestJpeg(files.paths.back(), test::JpegSpec{});
    }
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputPath = dir.File("out.pdf");
    ConversionJob(reporter, trace).Run(options, files, progress);
    EXPECT_EQ(test::PdfPageCount(options.outputPath), 2);
}

// Stops the job while it converts the second file.
struct StoppingProgress : ProgressSink {
    // Must be set before Run: SetPosition uses it without a null check when the second file is
    // reached.
    ConversionJob* job = nullptr;
    void SetRange(std::int16_t, std::int16_t) override {}
    void SetPosition(int position) override {
        if (position == 2) job->RequestStop();
    }
};

TEST(ConversionJob, AStoppedRunFinishesAValidPdfWithThePagesSoFar) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        inputs.push_back(dir.File(name));
        test::WriteTestJpeg(inputs.back(), test::JpegSpec{});
    }
    VectorFileList files(inputs);
    RecordingReporter reporter;
    NullTrace trace;
    ConversionJob job(reporter, trace);
    StoppingProgress progress;
    progress.job = &job;
    ConversionOptions options;
    options.outputPath = dir.File("out.pdf");
    EXPECT_TRUE(job.Run(options, files, progress));
    EXPECT_TRUE(test::QpdfCheck(options.outputPath));
    // The stop is asked for when position 2 is announced, before b.jpg has its page. That file is
    // still finished, and c.jpg and d.jpg are not begun, hence two pages.
    EXPECT_EQ(test::PdfPageCount(options.outputPath), 2);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(ConversionJob, ParallelPdfPerImageWritesTheSameFilesAsASerialRun) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        test::JpegSpec spec;
        // Each input has its own width, from 20 to 31, so a PDF written under another input's name
        // shows in its content.
        spec.width = 20 + i;
        inputs.push_back(dir.File("in" + std::to_string(i) + ".jpg"));
        test::WriteTestJpeg(inputs.back(), spec);
    }
    // Two inputs with the same output name: the later one gets a numbered name, as in a serial run.
    fs::create_directory(dir.File("other"));
    test::JpegSpec wide;
    // Outside the range of the other widths, to tell this in3.jpg from the first, which is 20 + 3
    // = 23 wide.
    wide.width = 99;
    test::WriteTestJpeg(dir.File("other/in3.jpg"), wide);
    inputs.push_back(dir.File("other/in3.jpg"));
    inputs.push_back(dir.File("missing.jpg"));

    // Maps file name to content, with the serial run at index 0 and the run with four threads at
    // 1. The map orders the names, so the order in which the folder is read does not matter.
    std::map<std::string, std::string> results[2];
    for (int threads : {1, 4}) {
        // Each run needs an empty folder of its own. In a shared one the second run would meet the
        // first one's files.
        const std::string out = dir.File("out" + std::to_string(threads));
        fs::create_directory(out);
        VectorFileList files(inputs);
        RecordingProgress progress;
        RecordingReporter reporter;
        NullTrace trace;
        ConversionOptions options;
        options.outputMode = OutputMode::PdfPerImage;
        options.outputFolder = out;
        ConversionJob job(reporter, trace);
        job.SetParallelism(static_cast<unsigned>(threads));
        job.Run(options, files, progress);
        EXPECT_EQ(reporter.noPage, std::vector<std::string>{dir.File("missing.jpg")});
        EXPECT_EQ(progress.calls.back(), "pos 0");
        for (const auto& entry : fs::directory_iterator(out)) {
            // The two runs may fall in different seconds, so the creation date is masked before
            // the bytes are compared.
            results[threads == 1 ? 0 : 1][entry.path().filename().string()] =
                test::MaskCreationDate(test::ReadFile(entry.path().string()));
        }
    }
    // Twelve numbered inputs and the second in3.jpg give 13 files, the missing one none. The count
    // comes first because two empty maps would also be equal.
    EXPECT_EQ(results[0].size(), 13u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[1]["in3.pdf"].find("/Width 23"), std::string::npos);
    EXPECT_NE(results[1]["in3 (2).pdf"].find("/Width 99"), std::string::npos);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Opening a named pipe for reading normally waits until someone opens it for writing, which nobody
// does here, so a job that simply opened its inputs would hang. Both odd inputs have image
// extensions, so their names alone do not rule them out.
TEST(ConversionJob, InputsThatAreNotRegularFilesGiveNoPageAndDoNotBlock) {
    test::TempDir dir;
    const std::string pipe = dir.File("pipe.jpg");
    // An assertion, because without the pipe the path would merely be missing. That also gives no
    // page, and the test would pass without trying a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir.File("folder.png"));
    test::WriteTestJpeg(dir.File("a.jpg"), test::JpegSpec{});
    VectorFileList files({pipe, dir.File("folder.png"), dir.File("a.jpg")});
    RecordingProgress progress;
    RecordingReporter reporter;
    NullTrace trace;
    ConversionOptions options;
    options.outputPath = dir.File("out.pdf");
    EXPECT_TRUE(ConversionJob(reporter, trace).Run(options, files, progress));
    EXPECT_EQ(reporter.noPage, (std::vector<std::string>{pipe, dir.File("folder.png")}));
    EXPECT_EQ(test::PdfPageCount(options.outputPath), 1);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Records the page-level progress calls, and asks the job to stop when a chosen page is reached.
struct PageRecorder : NullProgressSink {
    void PageProgress(std::size_t fileIndex, int pageIndex, int pageCount) override {
        // File and page indexes count from 0 and the last number is the page count, so the second
        // page of a three-page first file reads "0:1/3".
        calls.push_back(std::to_string(fileIndex) + ":" + std::to_string(pageIndex) + "/" + std::to_string(pageCount));
        // Without a job the recorder never stops anything, and the default of -1 matches no page.
        // The test is on the page index alone, whichever file it belongs to.
        if (job != nullptr && pageIndex == stopAtPage) job->RequestStop();
    }
    std::vector<std::string> calls;
    ConversionJob* job = nullptr;
    int stopAtPage = -1;
};

TEST(ConversionJob, TheSummaryCountsPagesOutputsAndEveryInputThatGaveNothing) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("a.jpg"), test::JpegSpec{});
    test::WriteFile(dir.File("notes.txt"), "text");
    const std::string tiff = test::TestData("samples/03-scan-3-pages.tif");
    const std::vector<std::string> inputs{dir.File("a.jpg"), tiff, dir.File("notes.txt")};
    struct Case {
        OutputMode mode;
        unsigned threads;
        std::vector<std::string> outputs;
    } cases[] = {
        {OutputMode::OnePdf, 1, {dir.File("all.pdf")}},
        {OutputMode::PdfPerImage, 1, {dir.File("out1/a.pdf"), dir.File("out1/03-scan-3-pages.pdf")}},
        {OutputMode::PdfPerImage, 2, {dir.File("out2/a.pdf"), dir.File("out2/03-scan-3-pages.pdf")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        ConversionOptions options;
        options.outputMode = c.mode;
        options.outputPath = dir.File("all.pdf");
        // Named after the thread count, so the serial and the two-thread per-image runs do not
        // share a folder.
        options.outputFolder = dir.File("out" + std::to_string(c.threads));
        fs::create_directories(options.outputFolder);
        VectorFileList files(inputs);
        PageRecorder progress;
        RecordingReporter reporter;
        NullTrace trace;
        ConversionJob job(reporter, trace);
        job.SetParallelism(c.threads);
        ASSERT_TRUE(job.Run(options, files, progress));
        const RunSummary& summary = job.Summary();
        EXPECT_EQ(summary.inputsVisited, 3u);
        // One page from the JPEG, three from the TIFF and none from the text file.
        EXPECT_EQ(summary.pagesWritten, 4u);
        // Compared as a list, so the outputs must come in input order with two threads as well.
        EXPECT_EQ(summary.outputsWritten, c.outputs);
        EXPECT_EQ(summary.filesWithoutPage, 1u);
        ASSERT_EQ(summary.problems.size(), 1u);
        EXPECT_EQ(summary.problems[0].path, dir.File("notes.txt"));
        // -1 means that the problem concerns the whole file, not one of its pages.
        EXPECT_EQ(summary.problems[0].pageIndex, -1);
        EXPECT_NE(summary.problems[0].reason.find(".txt"), std::string::npos);
        EXPECT_FALSE(summary.stopped);
        // The order of the page calls is checked for one thread only, where the files are taken
        // one after the other.
        if (c.threads == 1) {
            EXPECT_EQ(progress.calls, (std::vector<std::string>{"0:0/1", "1:0/3", "1:1/3", "1:2/3"}));
        }
        for (const std::string& output : c.outputs) EXPECT_TRUE(test::QpdfCheck(output)) << output;
    }
}

TEST(ConversionJob, AStopBetweenThePagesOfAFileEndsTheRunAfterThePageBeingWritten) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("a.jpg"), test::JpegSpec{});
    const std::string tiff = test::TestData("samples/03-scan-3-pages.tif");
    fs::create_directory(dir.File("out"));
    test::WriteFile(dir.File("out/03-scan-3-pages.pdf"), "an older file of the same name");
    for (OutputMode mode : {OutputMode::OnePdf, OutputMode::PdfPerImage}) {
        ConversionOptions options;
        options.outputMode = mode;
        options.outputPath = dir.File("all.pdf");
        options.outputFolder = dir.File("out");
        // The TIFF comes first, so a call starting with "1:" would show that the run went on to
        // a.jpg after the stop.
        VectorFileList files({tiff, dir.File("a.jpg")});
        RecordingReporter reporter;
        NullTrace trace;
        ConversionJob job(reporter, trace);
        PageRecorder progress;
        progress.job = &job;
        progress.stopAtPage = 1;  // the second page is still written, the third is not
        ASSERT_TRUE(job.Run(options, files, progress));
        EXPECT_TRUE(job.Summary().stopped);
        // The stop is asked for from inside the second call. Neither the third page nor the next
        // file may be announced after it.
        EXPECT_EQ(progress.calls, (std::vector<std::string>{"0:0/3", "0:1/3"}));
        if (mode == OutputMode::OnePdf) {
            EXPECT_TRUE(test::QpdfCheck(options.outputPath));
            EXPECT_EQ(test::PdfPageCount(options.outputPath), 2);
            EXPECT_EQ(job.Summary().pagesWritten, 2u);
        } else {
            // A shortened copy never replaces the PDF of the same name.
            EXPECT_EQ(test::ReadFile(dir.File("out/03-scan-3-pages.pdf")), "an older file of the same name");
            // Pages count only once their PDF is kept. Two were announced, but the unfinished PDF
            // is dropped, so the summary shows no pages and no outputs, whereas the single PDF
            // above keeps its two.
            EXPECT_EQ(job.Summary().pagesWritten, 0u);
            EXPECT_TRUE(job.Summary().outputsWritten.empty());
        }
    }
}

}  // namespace
}  // namespace quorvel
