// quorvel-cli end to end: both output modes, --force, exit statuses and the reason lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CommandLine.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

int Cli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(std::string(QUORVEL_CLI_PATH) + " " + arguments, output);
}

struct Inputs {
    test::TempDir dir;
    Inputs() {
        fs::create_directory(dir.File("in"));
        fs::create_directory(dir.File("in/sub"));
        for (const char* name : {"in/b.jpg", "in/A.JPEG", "in/sub/deep.jpg"}) test::WriteTestJpeg(dir.File(name), test::JpegSpec{});
        test::WriteFile(dir.File("in/notes.txt"), "not an image");
        test::WriteFile(dir.File("bad.jpg"), "not a jpeg either");
    }
};

TEST(CommandLine, FolderInputsAreTakenInNameOrderWithoutSubfolders) {
    Inputs in;
    const std::string out = in.dir.File("all.pdf");
    std::string text;
    EXPECT_EQ(Cli("-q --bookmarks name -o " + ShellQuote(out) + " " + ShellQuote(in.dir.File("in")), &text), 0) << text;
    EXPECT_TRUE(test::QpdfCheck(out));
    EXPECT_EQ(test::PdfPageCount(out), 2);
    const std::string pdf = test::ReadFile(out);
    EXPECT_LT(pdf.find("/Title(A)"), pdf.find("/Title(b)"));
    EXPECT_EQ(text, "");
}

TEST(CommandLine, ExitStatusAndReasonsTellWhatHappened) {
    Inputs in;
    const std::string out = in.dir.File("out.pdf");
    struct Case {
        std::string arguments;
        int status;
        std::string says;  // a text stderr must contain
    } cases[] = {
        {"-o " + out + " " + in.dir.File("in/b.jpg"), 0, ""},
        {"-f -o " + out + " " + in.dir.File("in/b.jpg") + " " + in.dir.File("bad.jpg") + " " + in.dir.File("in/notes.txt"), 1,
         in.dir.File("bad.jpg") + ": no page: not a JPEG file"},
        {"-f -o " + out + " " + in.dir.File("in/notes.txt"), 1, "notes.txt: no page: unsupported file type \".txt\""},
        {"-o " + out + " " + in.dir.File("in/b.jpg"), 2, out + " already exists (use --force to replace it)"},
        {"-f -o " + in.dir.File("missing/out.pdf") + " " + in.dir.File("in/b.jpg"), 2,
         "Cannot create file " + in.dir.File("missing/out.pdf")},
        {in.dir.File("in/b.jpg"), 2, "give exactly one of --output and --output-dir"},
        {"-o a.pdf -d " + in.dir.Path() + " x.jpg", 2, "give exactly one of --output and --output-dir"},
        {"-d " + in.dir.Path() + " --bookmarks page x.jpg", 2, "--bookmarks needs --output"},
        {"--bookmarks chapter -o a.pdf x.jpg", 2, "unknown bookmark mode 'chapter'"},
        {"--frobnicate -o a.pdf x.jpg", 2, "unknown option '--frobnicate'"},
        {"-o " + out, 2, "no input files"},
        {"-d " + in.dir.File("nowhere") + " " + in.dir.File("in/b.jpg"), 2, "output folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string text;
        EXPECT_EQ(Cli(c.arguments, &text), c.status) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(CommandLine, ExistingOutputsAreReplacedOnlyWithForce) {
    Inputs in;
    fs::create_directory(in.dir.File("out"));
    test::WriteFile(in.dir.File("out/b.pdf"), "keep me");
    std::string text;
    EXPECT_EQ(Cli("-d " + ShellQuote(in.dir.File("out")) + " " + ShellQuote(in.dir.File("in")), &text), 2);
    EXPECT_NE(text.find(in.dir.File("out/b.pdf") + " already exists"), std::string::npos) << text;
    EXPECT_EQ(test::ReadFile(in.dir.File("out/b.pdf")), "keep me");
    EXPECT_FALSE(fs::exists(in.dir.File("out/A.pdf")));  // nothing written before the check

    EXPECT_EQ(Cli("-f -d " + ShellQuote(in.dir.File("out")) + " " + ShellQuote(in.dir.File("in")), &text), 0) << text;
    for (const char* name : {"out/A.pdf", "out/b.pdf"}) EXPECT_TRUE(test::QpdfCheck(in.dir.File(name))) << name;
}

TEST(CommandLine, InformationAndHelp) {
    Inputs in;
    const std::string out = in.dir.File("info.pdf");
    std::string text;
    ASSERT_EQ(Cli("--title T --subject S --author A --creator C -o " + ShellQuote(out) + " " +
                      ShellQuote(in.dir.File("in/b.jpg"))),
              0);
    const std::string pdf = test::ReadFile(out);
    for (const char* line : {"/Title (T)\n", "/Subject (S)\n", "/Author (A)\n", "/Creator (C)\n"}) {
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(Cli("--help", &text), 0);
    EXPECT_NE(text.find("Usage: quorvel-cli"), std::string::npos);
    EXPECT_EQ(Cli("--version", &text), 0);
    EXPECT_NE(text.find("quorvel-cli "), std::string::npos);
}

TEST(CommandLine, TracesAppearOnlyWithVerbose) {
    Inputs in;
    const std::string out = in.dir.File("v.pdf");
    std::string quiet, verbose;
    Cli("-f -o " + ShellQuote(out) + " " + ShellQuote(in.dir.File("in/b.jpg")), &quiet);
    Cli("-f --verbose -o " + ShellQuote(out) + " " + ShellQuote(in.dir.File("in/b.jpg")), &verbose);
    EXPECT_EQ(quiet.find("JPGPDF!"), std::string::npos);
    EXPECT_NE(verbose.find("JPGPDF!"), std::string::npos);
}

TEST(CommandLine, ImageExtensionsInAnyCase) {
    for (const char* yes : {"a.tif", "a.TIFF", "a.Jpg", "a.jpeg", "a.PNG", "a.bMp"}) EXPECT_TRUE(HasImageExtension(yes)) << yes;
    for (const char* no : {"a.txt", "a", "tif", "a.tif.bak", "dir.jpg/file"}) EXPECT_FALSE(HasImageExtension(no)) << no;
}

}  // namespace
}  // namespace quorvel
