// The progress line quorvel-cli draws on a terminal: one counter of pages that only moves forward,
// whatever the number of jobs and in both output modes. The program runs on a pseudo-terminal, as
// a user sees it, and every "done/total" it draws is read back.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "raster/TiffFixtures.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct Terminal {
    int status = -1;
    std::string text;                              // all it drew, escapes and all
    std::vector<std::pair<long, long>> counters;  // each "done/total" drawn, in order
};

// Runs quorvel-cli with `arguments` on a new pseudo-terminal (its stdin, stdout and stderr).
Terminal RunOnTerminal(const std::vector<std::string>& arguments) {
    Terminal result;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed (no pseudo-terminals: is devpts mounted?): " << std::strerror(errno);
        return result;
    }
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(QUORVEL_CLI_PATH)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(QUORVEL_CLI_PATH, argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    // Linux ends the reads with EIO once the program has closed the terminal.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
        if (n > 0) result.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    static const std::regex counter(R"(\] (\d+)/(\d+) )");
    for (std::sregex_iterator it(result.text.begin(), result.text.end(), counter), end; it != end; ++it) {
        result.counters.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
    }
    return result;
}

TEST(ProgressLine, OneCounterOfPagesOnlyMovesForwardWithAnyNumberOfJobs) {
    test::TempDir dir;
    // 18 files holding 25 pages: single JPEGs around two multi-page TIFFs. More files than the
    // job reads ahead of the page it writes, so a counter of list reads would jump about.
    std::vector<std::string> inputs;
    for (int i = 0; i < 16; ++i) {
        inputs.push_back(dir.File("photo" + std::to_string(i) + ".jpg"));
        test::WriteTestJpeg(inputs.back(), test::JpegSpec{});
    }
    for (const int pages : {5, 4}) {
        std::vector<test::TiffSpec> tiff(pages);
        for (int k = 0; k < pages; ++k) test::FillPattern(tiff[k], k + 1);
        inputs.insert(inputs.begin() + 3 * pages, dir.File("scan" + std::to_string(pages) + ".tif"));
        test::WriteTiff(inputs[3 * pages], tiff);
    }
    const long totalPages = 16 + 5 + 4;

    struct Case {
        const char* jobs;
        bool onePdf;
    } cases[] = {{"1", true}, {"2", true}, {"3", true}, {"1", false}, {"2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("-j ") + c.jobs + (c.onePdf ? " -o" : " -d"));
        const std::string out = dir.File(c.onePdf ? "all.pdf" : "each");
        std::vector<std::string> arguments{"-f", "-j", c.jobs, c.onePdf ? "-o" : "-d", out};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const Terminal run = RunOnTerminal(arguments);
        ASSERT_EQ(run.status, 0) << run.text;
        ASSERT_FALSE(run.counters.empty()) << "no progress drawn on a terminal: " << run.text;
        long previous = -1;
        for (const auto& [done, total] : run.counters) {
            EXPECT_EQ(total, totalPages) << run.text;
            EXPECT_GE(done, previous) << "the counter went back: " << run.text;
            previous = done;
        }
        EXPECT_EQ(run.counters.front().first, 0);
        EXPECT_EQ(run.counters.back().first, totalPages - 1) << "the last page drawn";
        EXPECT_NE(run.text.find("quorvel-cli: wrote "), std::string::npos) << run.text;
        std::vector<std::string> pdfs{out};
        if (!c.onePdf) {
            pdfs.clear();
            for (const auto& entry : fs::directory_iterator(out)) pdfs.push_back(entry.path());
            EXPECT_EQ(pdfs.size(), inputs.size());
        }
        long pages = 0;
        for (const std::string& pdf : pdfs) {
            std::string check;
            EXPECT_TRUE(test::QpdfCheck(pdf, &check)) << pdf << ": " << check;
            pages += test::PdfPageCount(pdf);
        }
        EXPECT_EQ(pages, totalPages);
    }
}

// -q draws no progress, also on a terminal.
TEST(ProgressLine, QuietOnATerminalDrawsNothing) {
    test::TempDir dir;
    const std::string photo = dir.File("photo.jpg");
    test::WriteTestJpeg(photo, test::JpegSpec{});
    const Terminal run = RunOnTerminal({"-q", "-o", dir.File("out.pdf"), photo});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_TRUE(run.counters.empty()) << run.text;
    EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
}

}  // namespace
}  // namespace quorvel
