// The document as a whole: the exact byte layout of a small document, the Info dictionary and its
// strings, the creation date, and what is left on disk when things go wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::PdfFile;

// Runs PdfDocument against real files in temporary folders and judges it from outside: by return
// values, the messages it reports, the bytes on disk and the qpdf and pdfinfo tools. Most tests
// build a document in an inner scope, add pages and call Finish, and read the file only after the
// document is destroyed. Failure tests also compare the folder listing with an exact list, so a
// leftover temporary file shows up. This reporter joins caption and text into one string, which
// lets a test compare the whole list of messages and catch a duplicate.
struct RecordingReporter : NullReporter {
    void ShowError(const std::string& text, const std::string& caption) override {
        errors.push_back(caption + ": " + text);
    }
    std::vector<std::string> errors;
};

// Sorted because directory iteration has no defined order, while callers compare with a fixed
// list.
std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two JPEG pages with page-number bookmarks: the object numbers, their order in the file, every
// object text, the table and the trailer, byte for byte (image data and date replaced by markers).
TEST(PdfDocument, TwoJpegDocumentWithPageBookmarksMatchesItsGoldenText) {
    test::TempDir dir;
    const std::string pdf = dir.File("golden.pdf");
    {
        NullReporter reporter;
        NullTrace trace;
        PdfDocument document(pdf, true, reporter, trace);
        ASSERT_TRUE(document.IsOpen());
        document.bookmarkMode = BookmarkMode::PageNumber;
        document.title = "Golden";
        ASSERT_TRUE(document.AddImageFile(test::TestData("golden/first.jpg")));
        ASSERT_TRUE(document.AddImageFile(test::TestData("golden/second.jpg")));
        ASSERT_TRUE(document.Finish());
    }
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;

    // Only this copy is masked and shortened. The offsets in its table still describe the real
    // file, so they don't match positions in the golden text.
    std::string text = test::MaskCreationDate(test::ReadFile(pdf));
    for (const char* name : {"first.jpg", "second.jpg"}) {
        const std::string jpeg = test::ReadFile(test::TestData(std::string("golden/") + name));
        // Searching for the whole input file also proves that the JPEG data is embedded unchanged;
        // a re-encoded image would not be found.
        const std::size_t at = text.find(jpeg);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, jpeg.size(), std::string("[") + name + "]");
    }
    const std::string goldenPath = test::TestData("golden/two-jpegs-page-bookmarks.txt");
    // The golden file is rewritten before it is read back, so an updating run compares the text
    // with itself. Inspect the change in the golden file by hand.
    if (std::getenv("QUORVEL_UPDATE_GOLDEN")) test::WriteFile(goldenPath, text);
    EXPECT_EQ(text, test::ReadFile(goldenPath));

    // Objects in file order 1-6, 8-13, 14, 7, 15-19 (the leaf node is numbered with page 1 and
    // written at the end), and every offset in the table points at its object.
    const PdfFile file = PdfFile::Load(pdf);
    // The offset comes first in the pair so that sorting gives the order of the objects in the
    // file, not the order of their numbers.
    std::vector<std::pair<std::int64_t, int>> byOffset;
    for (const auto& [number, offset] : file.Offsets()) {
        byOffset.emplace_back(offset, number);
        // The 6 is the length of " 0 obj". For object 14 the check compares 2 + 6 = 8 characters
        // with "14 0 obj".
        EXPECT_EQ(file.Bytes().compare(static_cast<std::size_t>(offset), std::to_string(number).size() + 6,
                                       std::to_string(number) + " 0 obj"),
                  0);
    }
    std::sort(byOffset.begin(), byOffset.end());
    std::vector<int> order;
    for (const auto& entry : byOffset) order.push_back(entry.second);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 7, 15, 16, 17, 18, 19}));
    EXPECT_EQ(file.Bytes().substr(static_cast<std::size_t>(file.StartXref()), 4), "xref");
}

// Empty fields are left out; the others are well-formed strings a reader decodes.
TEST(PdfDocument, InfoDictionaryHasWellFormedStringsAndNoEmptyFields) {
    struct Case {
        std::string title;
        // The first entry expected in the dictionary, hence /Producer when the title is empty.
        // Non-ASCII titles become UTF-16BE after the mark \376\377, with unprintable bytes in
        // octal. The four-byte character is U+1F4C4, the surrogates D83D DCC4: D8 is \330, 3D is
        // the printable "=", DC is \334 and C4 is \304.
        std::string expectedLine;
        std::string pdfinfoTitle;  // what a reader decodes
    } cases[] = {
        {"", "/Producer (Quorvel \\(https://quorvel.org\\))\n", ""},
        {"Report (final)", "/Title (Report \\(final\\))\n", "Report (final)"},
        {"half ( open \\", "/Title (half \\( open \\\\)\n", "half ( open \\"},
        {"M\xC3\xBCller", "/Title (\\376\\377\\000M\\000\\374\\000l\\000l\\000e\\000r)\n", "M\xC3\xBCller"},
        {"\xF0\x9F\x93\x84", "/Title (\\376\\377\\330=\\334\\304)\n", "\xF0\x9F\x93\x84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::TempDir dir;
        const std::string pdf = dir.File("info.pdf");
        {
            NullReporter reporter;
            NullTrace trace;
            PdfDocument document(pdf, true, reporter, trace);
            document.title = c.title;
            ASSERT_TRUE(document.AddImageFile(test::TestData("golden/first.jpg")));
            ASSERT_TRUE(document.Finish());
        }
        std::string qpdf;
        ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
        const PdfFile file = PdfFile::Load(pdf);
        const std::string info = file.Object(file.ObjectsContaining("/Producer").at(0));
        // These are exactly 10 characters, which is why the next check starts at 10. If the Info
        // object ever gets a two-digit number, both positions must move.
        EXPECT_EQ(info.substr(0, 10), "8 0 obj\n<<");
        EXPECT_EQ(info.substr(10, c.expectedLine.size()), c.expectedLine);
        for (const char* key : {"/Producer (Quorvel \\(https://quorvel.org\\))\n", "/CreationDate (D:"}) {
            EXPECT_NE(info.find(key), std::string::npos) << key;
        }
        // The "()" catches a field written with an empty string, whatever its key.
        for (const char* key : {"/Subject", "/Creator", "/Author", "()"}) {
            EXPECT_EQ(info.find(key), std::string::npos) << key;
        }
        std::string pdfinfo;
        // Needs pdfinfo on the path. It decodes the title independently of the code under test.
        ASSERT_EQ(test::RunCommand("pdfinfo -enc UTF-8 " + test::ShellQuote(pdf), &pdfinfo), 0);
        const std::size_t line = pdfinfo.find("Title:");
        if (c.title.empty()) {
            EXPECT_EQ(line, std::string::npos) << pdfinfo;
            continue;
        }
        ASSERT_NE(line, std::string::npos) << pdfinfo;
        // Skips the 6 characters of "Title:" and then the padding, so only the value up to the
        // line end is compared.
        const std::size_t value = pdfinfo.find_first_not_of(' ', line + 6);
        EXPECT_EQ(pdfinfo.substr(value, pdfinfo.find('\n', line) - value), c.pdfinfoTitle);
    }
}

TEST(PdfDocument, CreationDateStatesTheOffsetFromUtc) {
    // The tm fields count years from 1900 and months from 0, so 11 is December. The clock time is
    // the same in every case; only the suffix follows the offset.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    struct Case {
        // Seconds east of UTC. The sign applies to hours and minutes together: -9000 is minus 2 h
        // 30 min, written -02'30', with no second sign on the minutes.
        long offsetSeconds;
        const char* text;
    } cases[] = {
        {3600, "D:20261215090507+01'00'"},     // one hour east
        {-5 * 3600, "D:20261215090507-05'00'"},  // five hours west
        {19800, "D:20261215090507+05'30'"},    // half-hour zone
        {-9000, "D:20261215090507-02'30'"},
        {0, "D:20261215090507Z00'00'"},
    };
    for (const Case& c : cases) EXPECT_EQ(PdfDocument::FormatCreationDate(local, c.offsetSeconds), c.text);
}

TEST(PdfDocument, CreationDateUsesTheCurrentZoneWithDaylightSaving) {
    // Summer in Berlin is UTC+2; a standard-time-only bias would say +01'00'.
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
    // tells whether TZ was set at all.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // POSIX rule: no time-zone database needed
    ::tzset();
    std::tm summer{};
    summer.tm_year = 2026 - 1900;
    summer.tm_mon = 6;
    summer.tm_mday = 1;
    summer.tm_hour = 12;
    // Lets mktime decide from the zone rule whether daylight saving applies; 0 would declare the
    // noon to be standard time.
    summer.tm_isdst = -1;
    std::time_t when = std::mktime(&summer);
    std::tm local{};
    localtime_r(&when, &local);
    // "D:" and 14 digits fill the first 16 characters, so the rest is the offset. For 1 July
    // tm_gmtoff is 7200.
    EXPECT_EQ(PdfDocument::FormatCreationDate(local, local.tm_gmtoff).substr(16), "+02'00'");
    // An unset TZ differs from an empty one, so it is removed again rather than set to "". Without
    // this step later tests in the process would run in the wrong zone.
    if (saved) ::setenv("TZ", previous.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(PdfDocument, OutputThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    test::TempDir dir;
    fs::create_directory(dir.File("a-folder.pdf"));
    // Two ways to fail: the parent folder doesn't exist, or the target name is already taken by a
    // folder.
    for (const std::string& target : {dir.File("missing/out.pdf"), dir.File("a-folder.pdf")}) {
        RecordingReporter reporter;
        NullTrace trace;
        PdfDocument document(target, true, reporter, trace);
        EXPECT_FALSE(document.IsOpen());
        EXPECT_EQ(reporter.errors, std::vector<std::string>{"Error: Cannot create file " + target});
    }
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"a-folder.pdf"});
}

TEST(PdfDocument, AnExistingFileIsKeptUntilItsReplacementIsComplete) {
    test::TempDir dir;
    const std::string target = dir.File("out.pdf");
    test::WriteFile(target, "the old document");
    ::chmod(target.c_str(), 0640);
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    {
        NullReporter reporter;
        NullTrace trace;
        PdfDocument document(target, true, reporter, trace);
        ASSERT_TRUE(document.AddImageFile(dir.File("in.jpg")));
        // Read while the document is still open: adding pages must not touch the target.
        EXPECT_EQ(test::ReadFile(target), "the old document");
        // Destroyed without Finish: abandoned, the old file stays and no temporary remains.
    }
    EXPECT_EQ(test::ReadFile(target), "the old document");
    EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
    {
        NullReporter reporter;
        NullTrace trace;
        PdfDocument document(target, true, reporter, trace);
        ASSERT_TRUE(document.AddImageFile(dir.File("in.jpg")));
        ASSERT_TRUE(document.Finish());
    }
    EXPECT_EQ(test::PdfPageCount(target), 1);
    // The replacement must carry over mode 0640 from the old file. A new file under the common
    // umask 022 would get 0644, so the difference is visible.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
}

TEST(PdfDocument, AWriteFailureIsReportedAndTheExistingFileSurvives) {
    // A child process whose file size limit makes the writes fail as a full disk would.
    test::TempDir dir;
    const std::string target = dir.File("out.pdf");
    test::WriteFile(target, "the old document");
    test::JpegSpec spec;
    // The output has to exceed the 2000-byte limit set below; with a smaller image no write would
    // fail.
    spec.width = 400;
    spec.height = 400;
    test::WriteTestJpeg(dir.File("big.jpg"), spec);
    const std::string messages = dir.File("messages.txt");
    // The limit applies to a whole process, so a child takes it and the test runner keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored first, because by default it kills the process; ignored, an oversized
        // write returns an error that the document can report.
        rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordingReporter reporter;
        NullTrace trace;
        // Declared outside the block so that the document is destroyed, and has cleaned up, before
        // the messages are collected.
        bool finished;
        {
            PdfDocument document(target, true, reporter, trace);
            document.AddImageFile(dir.File("big.jpg"));
            finished = document.Finish();
        }
        std::string text;
        for (const std::string& e : reporter.errors) text += e + "\n";
        limit = {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child's memory is not shared with the parent, so the messages travel through a file.
        // Leaving with _exit keeps the child from running the rest of the test program; status 0
        // means that Finish failed as expected.
        test::WriteFile(messages, text);
        ::_exit(finished ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "Finish should have failed";
    // An exact match: the failure is reported once, not once per failed write.
    EXPECT_EQ(test::ReadFile(messages), "Error: Cannot write file " + target + "\n");
    EXPECT_EQ(test::ReadFile(target), "the old document");
    EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"big.jpg", "messages.txt", "out.pdf"}));
}

// A source that takes numbers and writes half an object, then fails.
bool HalfWrittenPage(PdfPage& page) {
    const std::uint32_t image = page.BeginImageObject();
    // Takes a second number that no object uses, so the roll-back has to return more than the
    // image's number.
    page.document.NextObjectNumber();
    // The width 99999 is a marker; the test later searches the finished file for it.
    page.document.Stream().Write(Format("%u 0 obj\n<</Subtype /Image /Width 99999\nstream\n", image));
    page.document.Stream().Write(std::string(200000, 'x'));  // more than the buffer: reaches the file
    return page.Fail("gave up half-way");
}

TEST(PdfDocument, APageThatFailsHalfWayLeavesNoBytesAndNoNumbers) {
    test::TempDir dir;
    const std::string pdf = dir.File("out.pdf");
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    {
        NullReporter reporter;
        NullTrace trace;
        PdfDocument document(pdf, true, reporter, trace);
        ASSERT_TRUE(document.AddImageFile(dir.File("in.jpg")));
        // Taken after one good page, so the roll-back must return to this value and not to zero.
        const std::int32_t counter = document.ObjectCounter();
        EXPECT_FALSE(document.TryAddPage("broken", HalfWrittenPage));
        EXPECT_EQ(document.FailureReason(), "gave up half-way");
        EXPECT_EQ(document.ObjectCounter(), counter);
        EXPECT_EQ(document.ImageCount(), 1);
        // A good page after the failed one shows that the document is still usable and that its
        // numbers and offsets go on from the right place.
        ASSERT_TRUE(document.AddImageFile(dir.File("in.jpg")));
        ASSERT_TRUE(document.Finish());
    }
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(pdf, &qpdf)) << qpdf;
    const PdfFile file = PdfFile::Load(pdf);
    EXPECT_EQ(file.Bytes().find("99999"), std::string::npos);
    const int n = static_cast<int>(file.Offsets().size());
    EXPECT_EQ(file.Offsets().begin()->first, 1);
    // The numbers are distinct and sorted, so n entries running from 1 to n leave no gap. A number
    // lost to the failed page would push the last one above n.
    EXPECT_EQ(file.Offsets().rbegin()->first, n);
    for (const auto& [number, offset] : file.Offsets()) {
        EXPECT_EQ(file.Bytes().compare(static_cast<std::size_t>(offset), std::to_string(number).size() + 6,
                                       std::to_string(number) + " 0 obj"),
                  0)
            << number;
    }
    EXPECT_EQ(test::PdfPageCount(pdf), 2);
}

TEST(PdfDocument, PageSizesThatAreNotPositiveAndFiniteAreRefused) {
    test::TempDir dir;
    NullReporter reporter;
    NullTrace trace;
    PdfDocument document(dir.File("out.pdf"), true, reporter, trace);
    // NaN needs its own case: every ordered comparison with it is false, so a plain "size <= 0"
    // test would let it through.
    for (float size : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(document.TryAddPage("x", [&](PdfPage& page) {
            // Takes an object number before the size is refused, so the counter of 0 checked below
            // proves a roll-back and not just an early exit.
            page.BeginImageObject();
            return page.WritePage(size, 10);
        }));
    }
    EXPECT_EQ(document.ObjectCounter(), 0);
    EXPECT_EQ(document.ImageCount(), 0);
}

TEST(PdfDocument, TwoDocumentsCanBeWrittenAtOnceFromTwoThreads) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        test::JpegSpec spec;
        // Widths from 40 to 45 make the inputs differ, so an image that ends up in the wrong place
        // or document changes the bytes.
        spec.width = 40 + i;
        inputs.push_back(dir.File("in" + std::to_string(i) + ".jpg"));
        test::WriteTestJpeg(inputs.back(), spec);
    }
    // Each round has its own document, reporter and trace; the threads share only the input list,
    // which they just read. Return values are ignored because the final comparison exposes a
    // failed run.
    auto write = [&](const std::string& pdf) {
        for (int round = 0; round < 20; ++round) {
            NullReporter reporter;
            NullTrace trace;
            PdfDocument document(pdf, true, reporter, trace);
            document.bookmarkMode = BookmarkMode::FileName;
            for (const std::string& input : inputs) document.AddImageFile(input);
            document.Finish();
        }
    };
    std::thread first(write, dir.File("a.pdf"));
    std::thread second(write, dir.File("b.pdf"));
    first.join();
    second.join();
    // Runs after both threads have ended, so this file is the reference made without concurrency.
    write(dir.File("serial.pdf"));
    const std::string serial = test::MaskCreationDate(test::ReadFile(dir.File("serial.pdf")));
    EXPECT_EQ(test::MaskCreationDate(test::ReadFile(dir.File("a.pdf"))), serial);
    EXPECT_EQ(test::MaskCreationDate(test::ReadFile(dir.File("b.pdf"))), serial);
    EXPECT_TRUE(test::QpdfCheck(dir.File("a.pdf")));
}

}  // namespace
}  // namespace quorvel
