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

// Runs the built program, through a shell or as a direct child for the signal test, and judges it
// by exit status, messages and the files it leaves. Each test works in its own temporary folder,
// writes its inputs there and then checks an exact listing or count of names, so a leftover
// temporary fails it. In the cases here status 0 means success, 1 that no page could be converted
// and 2 that the output was refused. The helpers share no state, so tests do not depend on their
// order.
int Cli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(std::string(QUORVEL_CLI_PATH) + " " + arguments, output);
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory_iterator has no fixed order, so comparing with a literal list needs the sort.
    // Only one level is read; a subfolder counts as one name.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputSafety, ForcedOutputThroughASymlinkReplacesTheFileItNamesAndKeepsTheLink) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    fs::create_directory(dir.File("real"));
    test::WriteFile(dir.File("real/doc.pdf"), "old");
    // A relative target is resolved from the link's own folder, so this leads to real/doc.pdf
    // whatever the working directory is.
    fs::create_symlink("real/doc.pdf", dir.File("link.pdf"));   // relative, as `ln -s` makes it
    fs::create_symlink(dir.File("link.pdf"), dir.File("chain.pdf"));  // a link to a link
    // real/new.pdf does not exist yet: the run must create it behind the link, and the listing at
    // the end expects it.
    fs::create_symlink("real/new.pdf", dir.File("dangling.pdf"));

    for (const char* output : {"link.pdf", "chain.pdf", "dangling.pdf"}) {
        SCOPED_TRACE(output);
        std::string text;
        ASSERT_EQ(Cli("-q -f -o " + ShellQuote(dir.File(output)) + " " + ShellQuote(dir.File("in.jpg")), &text), 0)
            << text;
        // is_symlink does not follow the link, so a PDF renamed over the link's own path would
        // show up here as a regular file.
        EXPECT_TRUE(fs::is_symlink(dir.File(output)));
        // canonical follows links to the last file and throws if it is missing. link.pdf and
        // chain.pdf both end at real/doc.pdf, so the second run replaces the first run's PDF.
        const std::string target = fs::canonical(dir.File(output)).string();
        EXPECT_TRUE(test::QpdfCheck(target));
        EXPECT_EQ(test::PdfPageCount(target), 1);
    }
    EXPECT_EQ(Listing(dir.File("real")), (std::vector<std::string>{"doc.pdf", "new.pdf"}));  // no temporaries
}

TEST(OutputSafety, DevicesAndFifosAreRefusedAsOutputs) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    // A plain open of a FIFO for writing waits for a reader, and there is none here, so a program
    // that tried it would hang instead of reporting an error.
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
        // mknod usually needs privileges. Only this case is dropped then, and the FIFO case still
        // runs.
        if (c.output == dir.File("null") && !device) {
            std::cout << "[ note ] cannot make a device node here; device case not run\n";
            continue;
        }
        std::string text;
        // Even -f, which allows an existing output to be replaced, must not lift the refusal.
        EXPECT_EQ(Cli("-q -f -o " + ShellQuote(c.output) + " " + ShellQuote(dir.File("in.jpg")), &text), 2);
        EXPECT_NE(text.find("cannot create file " + c.output + ": " + c.says), std::string::npos) << text;
        struct stat status {};
        // lstat reads the node itself. Had a finished PDF been renamed over it, the mode would now
        // be that of a regular file.
        ASSERT_EQ(::lstat(c.output.c_str(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode));
    }
    // in.jpg and fifo make 2 names, and null makes 3 where it could be created.
    EXPECT_EQ(Listing(dir.Path()).size(), device ? 3u : 2u);  // no temporaries either
}

TEST(OutputSafety, DashWritesThePdfToStandardOutput) {
    test::TempDir dir;
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    // Only the paths are quoted: the > and | in the commands below must reach the shell as
    // operators.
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
        // One input given twice yields two pages, which is why the piped case expects 2.
        EXPECT_EQ(test::PdfPageCount(dir.File("out.pdf")), c.pages);
    }
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
}

TEST(OutputSafety, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    test::TempDir dir;
    fs::create_directory(dir.File("in"));
    // The returned bytes are kept to prove after each refusal that the input is unchanged.
    const std::string a = test::WriteTestJpeg(dir.File("in/a.jpg"), test::JpegSpec{});
    test::WriteTestJpeg(dir.File("in/b.jpg"), test::JpegSpec{});
    // With -d a PDF takes its input's base name, so in/x.pdf sent to the folder "in" would be
    // written onto itself.
    test::WriteFile(dir.File("in/x.pdf"), "a user's PDF, given as an input by mistake");
    fs::create_symlink(dir.File("in/a.jpg"), dir.File("link.pdf"));
    const std::string inA = ShellQuote(dir.File("in/a.jpg"));
    struct Case {
        std::string arguments;
        std::string clash;  // the output named in the message
    } cases[] = {
        {"-o " + inA + " " + inA, dir.File("in/a.jpg")},
        {"-o " + ShellQuote(dir.File("in/b.jpg")) + " " + inA + " " + ShellQuote(dir.File("in/b.jpg")), dir.File("in/b.jpg")},
        {"-o " + ShellQuote(dir.File("in/../in/a.jpg")) + " " + inA, dir.File("in/../in/a.jpg")},
        {"-o " + ShellQuote(dir.File("link.pdf")) + " " + inA, dir.File("link.pdf")},
        // x.jpg's PDF would be in/x.pdf, which is itself an input.
        {"-d " + ShellQuote(dir.File("in")) + " " + ShellQuote(dir.File("in/x.pdf")) + " " + inA, dir.File("in/x.pdf")},
    };
    for (const Case& c : cases) {
        // The clash must be reported with and without -f: permission to overwrite does not extend
        // to an input.
        for (const char* force : {"", "-f "}) {
            SCOPED_TRACE(force + c.arguments);
            std::string text;
            EXPECT_EQ(Cli(std::string("-q ") + force + c.arguments, &text), 2) << text;
            // The message repeats the output as it was given, such as in/../in/a.jpg or link.pdf,
            // not the resolved path.
            EXPECT_NE(text.find("the output " + c.clash + " is the input file"), std::string::npos) << text;
            EXPECT_EQ(test::ReadFile(dir.File("in/a.jpg")), a);
            EXPECT_EQ(Listing(dir.File("in")), (std::vector<std::string>{"a.jpg", "b.jpg", "x.pdf"}));
        }
    }
}

TEST(OutputSafety, InputsThatShareANameGiveOnePdfEach) {
    test::TempDir dir;
    for (const char* folder : {"A", "B", "C"}) fs::create_directory(dir.File(folder));
    // A default JpegSpec is 16 x 8, so changing one side of each gives 40 x 8 and 16 x 30. The
    // three sizes differ, which lets a rendered page identify its input.
    test::JpegSpec wide, tall;
    wide.width = 40;
    tall.height = 30;
    test::WriteTestJpeg(dir.File("A/x.jpg"), wide);
    test::WriteTestJpeg(dir.File("B/x.jpeg"), tall);
    test::WriteTestJpeg(dir.File("C/x (2).jpg"), test::JpegSpec{});
    const std::string inputs = ShellQuote(dir.File("A/x.jpg")) + " " + ShellQuote(dir.File("B/x.jpeg")) + " " +
                               ShellQuote(dir.File("C/x (2).jpg"));
    // The names must follow the order of the inputs, not the order in which parallel jobs finish.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        // A fresh folder for each round, as the run below has no -f and would be refused over the
        // previous round's PDFs.
        fs::remove_all(dir.File("o"));
        fs::create_directory(dir.File("o"));
        std::string text;
        ASSERT_EQ(Cli("-q -j " + std::string(jobs) + " -d " + ShellQuote(dir.File("o")) + " " + inputs, &text), 0) << text;
        // A/x.jpg takes x.pdf and B/x.jpeg becomes x (2).pdf. That is the natural name of C/x
        // (2).jpg, which therefore gets a further number.
        EXPECT_EQ(Listing(dir.File("o")), (std::vector<std::string>{"x (2) (2).pdf", "x (2).pdf", "x.pdf"}));
        // Each PDF holds its own input's page.
        const std::pair<const char*, const char*> pages[] = {
            {"o/x.pdf", "40 x 8"}, {"o/x (2).pdf", "16 x 30"}, {"o/x (2) (2).pdf", "16 x 8"}};
        for (const auto& [pdf, size] : pages) {
            EXPECT_TRUE(test::QpdfCheck(dir.File(pdf))) << pdf;
            const test::RgbImage page = test::RenderPage(dir.File(pdf));
            EXPECT_EQ(std::to_string(page.width) + " x " + std::to_string(page.height), size) << pdf;
        }
        // Without --force, the numbered names are the ones checked.
        EXPECT_EQ(Cli("-q -d " + ShellQuote(dir.File("o")) + " " + ShellQuote(dir.File("A/x.jpg")) + " " +
                      ShellQuote(dir.File("B/x.jpeg")), &text), 2);
        EXPECT_NE(text.find(dir.File("o/x.pdf") + " already exists"), std::string::npos) << text;
    }
}

TEST(OutputSafety, ARunWithNoPageWritesNoPdfAndKeepsTheOldOne) {
    test::TempDir dir;
    test::WriteFile(dir.File("bad.png"), "junk");
    test::WriteTestJpeg(dir.File("in.jpg"), test::JpegSpec{});
    ASSERT_EQ(Cli("-q -o " + ShellQuote(dir.File("good.pdf")) + " " + ShellQuote(dir.File("in.jpg"))), 0);
    // Taken before the failing run, so the comparison below covers the whole content and not just
    // the file's existence.
    const std::string good = test::ReadFile(dir.File("good.pdf"));
    struct Case {
        std::string arguments;
        std::string output;  // a file that must keep its bytes, or (with -o -) stay empty
    } cases[] = {
        {"-f -o " + ShellQuote(dir.File("good.pdf")) + " " + ShellQuote(dir.File("bad.png")), dir.File("good.pdf")},
        {"-o - " + ShellQuote(dir.File("bad.png")) + " > " + ShellQuote(dir.File("piped.pdf")), dir.File("piped.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string text;
        // In braces, so that only the program's standard output goes to the file.
        EXPECT_EQ(test::RunCommand("{ " + std::string(QUORVEL_CLI_PATH) + " -q " + c.arguments + "; }", &text), 1) << text;
        EXPECT_NE(text.find("bad.png: no page"), std::string::npos) << text;
        EXPECT_NE(text.find("no page was converted: no PDF written"), std::string::npos) << text;
        // The shell creates piped.pdf before the program starts, so it exists after a failed run
        // but must hold no bytes.
        EXPECT_EQ(test::ReadFile(c.output), c.output == dir.File("good.pdf") ? good : "");
    }
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"bad.png", "good.pdf", "in.jpg", "piped.pdf"}));
}

// Starts the program on a long run, waits until its temporary exists, sends `signal` and returns
// how the program ended.
int InterruptedRun(const test::TempDir& dir, const std::vector<std::string>& inputs, int signal) {
    // Forked directly instead of using RunCommand, so that the pid belongs to the program itself
    // and the signal does not go to a shell.
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        std::vector<std::string> args{QUORVEL_CLI_PATH, "-q", "-f", "-o", dir.File("out.pdf")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        // argv points into the strings of args, which must stay alive and unchanged until execv;
        // the closing null pointer ends the list.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Bounds the wait if no temporary ever appears. The signal is sent in that case too, and the
    // caller judges the status.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : Listing(dir.Path())) seen = seen || name.ends_with(".tmp");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well into its pages
    ::kill(child, signal);
    // A child that has already exited keeps its pid until this waitpid, so the kill above cannot
    // hit another process. The raw status is returned for the caller's WIF macros.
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
        // Written anew for each signal, so that one round's result cannot affect the next.
        test::WriteFile(dir.File("out.pdf"), "the old document");
        const int status = InterruptedRun(dir, inputs, signal);
        // The program must die from the signal itself. Catching it and then calling exit would
        // count as a normal end and fail here, as would finishing before the signal came.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself, status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in.jpg", "out.pdf"}));
        EXPECT_EQ(test::ReadFile(dir.File("out.pdf")), "the old document");
    }
}

}  // namespace
}  // namespace quorvel
