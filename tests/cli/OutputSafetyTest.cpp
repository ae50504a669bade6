// What the command line does to the files around a run: outputs that are links, devices, FIFOs
// or standard output, and runs ended by a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

int Cli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(std::string(QUORVEL_CLI_PATH) + " " + arguments, output);
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputSafety, ForcedOutputThroughASymlinkReplacesTheFileItNamesAndKeepsTheLink) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    fs::create_directory(dir.File("real"));
    test::WriteFile(dir.File("real/doc.pdf"), "old");
    fs::create_symlink("real/doc.pdf", dir.File("link.pdf"));   // relative, as `ln -s` makes it
    fs::create_symlink(dir.File("link.pdf"), dir.File("chain.pdf"));  // a link to a link
    fs::create_symlink("real/new.pdf", dir.File("dangling.pdf"));

    for (const char* output : {"link.pdf", "chain.pdf", "dangling.pdf"}) {
        SCOPED_TRACE(output);
        std::string text;
        ASSERT_EQ(Cli("-q -f -o " + ShellQuote(dir.File(output)) + " " + ShellQuote(dir.File("in.jpg")), &text), 0)
            << text;
        EXPECT_TRUE(fs::is_symlink(dir.File(output)));
        const std::string target = fs::canonical(dir.File(output)).string();
        EXPECT_TRUE(test::QpdfCheck(target));
        EXPECT_EQ(test::PdfPageCount(target), 1);
    }
    EXPECT_EQ(Listing(dir.File("real")), (std::vector<std::string>{"doc.pdf", "new.pdf"}));  // no temporaries
}

TEST(OutputSafety, DevicesAndFifosAreRefusedAsOutputs) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // A node like /dev/null's, made here so that a fault replaces nothing the system needs.
    const bool device = ::mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        std::string output;
        std::string says;
    } cases[] = {
        {dir.File("fifo"), "it is a FIFO, not a regular file"},
        {dir.File("null"), "it is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        if (c.output == dir.File("null") && !device) {
            std::cout << "[ note ] cannot make a device node here; device case not run\n";
            continue;
        }
        std::string text;
        EXPECT_EQ(Cli("-q -f -o " + ShellQuote(c.output) + " " + ShellQuote(dir.File("in.jpg")), &text), 2);
        EXPECT_NE(text.find("Cannot create file " + c.output + ": " + c.says), std::string::npos) << text;
        struct stat status {};
        ASSERT_EQ(::lstat(c.output.c_str(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode));
    }
    EXPECT_EQ(Listing(dir.Path()).size(), device ? 3u : 2u);  // no temporaries either
}

TEST(OutputSafety, DashWritesThePdfToStandardOutput) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    const std::string in = ShellQuote(dir.File("in.jpg"));
    const std::string out = ShellQuote(dir.File("out.pdf"));
    struct Case {
        std::string command;  // after the program
        int status;
        int pages;
    } cases[] = {
        {"-q -o - " + in + " > " + out, 0, 1},
        {"-q -o - " + in + " " + in + " | cat > " + out, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string text;
        EXPECT_EQ(test::RunCommand(std::string(QUORVEL_CLI_PATH) + " " + c.command, &text), c.status) << text;
        EXPECT_TRUE(test::QpdfCheck(dir.File("out.pdf")));
        EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), c.pages);
    }
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
}

// Starts the program on a long run, waits until its temporary exists, sends `signal` and returns
// how the program ended.
int InterruptedRun(const test::TempDir& dir, const std::vector<std::string>& inputs, int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        std::vector<std::string> args{QUORVEL_CLI_PATH, "-q", "-f", "-o", dir.File("out.pdf")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : Listing(dir.Path())) seen = seen || name.ends_with(".tmp");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well into its pages
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(OutputSafety, ARunEndedBySignalLeavesNoTemporaryAndTheOldFile) {
    test::TempDir dir;
    test::JpegSpec big;
    big.width = 1500;
    big.height = 1500;
    test::WriteTestJpeg(dir.File("in.jpg"), big);
    const std::vector<std::string> inputs(3000, dir.File("in.jpg"));  // far more than 50 ms of work
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::WriteFile(dir.File("out.pdf"), "the old document");
        const int status = InterruptedRun(dir, inputs, signal);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself, status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
        EXPECT_EQ(test::ReadFile(dir.File("out.pdf")), "the old document");
    }
}

}  // namespace
}  // namespace quorvel
