// quorvel-cli end to end: both output modes, --force, exit statuses, the reason lines, input
// lists and the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "cli/CommandLine.h"
#include "pdf/ImageFileTypes.h"
#include "raster/TiffFixtures.h"
#include "sources/HeifFixtures.h"
#include "sources/PngFixtures.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Runs the built program as a child process and judges it by its exit status, the text it prints
// and the PDFs it leaves, which qpdf and a page renderer read back. Cli joins its argument string
// to the program's path as it stands, so a caller quotes names with ShellQuote where needed and
// can even pass a shell redirection. Inputs gives a test its own folder of good and damaged files.
// The tests near the end hold the help text, completion script, man page and manual against each
// other, and the extension lists against ImageFormats.
int Cli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(std::string(QUORVEL_CLI_PATH) + " " + arguments, output);
}

// Tests count on this layout: the folder "in" yields exactly two pages, A and b, with status 0.
// The damaged files therefore lie beside it, and a new image put into "in" would change page
// counts, outline titles and messages in many tests.
struct Inputs {
    test::TempDir dir;
    Inputs() {
        fs::create_directory(dir.File("in"));
        fs::create_directory(dir.File("in/sub"));
        // b is written before A, so the order of creation differs from the name order that the
        // folder tests expect. deep.jpg lies one level down and must not turn up in any of their
        // counts.
        for (const char* name : {"in/b.jpg", "in/A.JPEG", "in/sub/deep.jpg"}) test::WriteTestJpeg(dir.File(name), test::JpegSpec{});
        test::WriteFile(dir.File("in/notes.txt"), "not an image");
        // The text starts with "no", the bytes 0x6e 0x6f, which the reason line in the status test
        // quotes.
        test::WriteFile(dir.File("bad.jpg"), "not a jpeg either");
        // A 12-bit and a lossless JPEG: a good file whose frame header claims the other process.
        const std::string jpeg = test::ReadFile(dir.File("in/b.jpg"));
        // FF C0 marks the frame header of a baseline JPEG, so the sample file has to be a baseline
        // one for the edits below to land in the header.
        const std::size_t frame = jpeg.find("\xFF\xC0");
        std::string deep = jpeg, lossless = jpeg;
        // Counted from the FF, +1 is the marker code, +2 and +3 are the segment length and +4 is
        // the sample precision. C1 is the extended process, which allows 12 bits, so the marker
        // and the precision change together.
        deep[frame + 1] = '\xC1';
        deep[frame + 4] = 12;
        // C3 is the marker of the lossless process; this one byte is the whole difference from the
        // good file.
        lossless[frame + 1] = '\xC3';
        test::WriteFile(dir.File("deep.jpg"), deep);
        test::WriteFile(dir.File("lossless.jpg"), lossless);
        // An LZW TIFF cut short inside its only strip: 30 of the 32 bytes are there.
        const std::vector<test::IfdEntry> tags = {{256, 3, 8}, {257, 3, 4}, {258, 3, 8}, {259, 3, 5}, {262, 3, 1},
                                                  {273, 4, test::HandMadeDataOffset(9)}, {277, 3, 1}, {278, 3, 4},
                                                  {279, 4, 32}};
        // Tag 279 promises 32 bytes and 30 are written, which gives the "30 of 32 bytes are there"
        // of the status test. The 9 passed to HandMadeDataOffset is the number of tags in the
        // list, so it has to change along with the list.
        test::WriteFile(dir.File("cut.tif"), test::HandMadeTiff(tags, std::string(30, '\x55')));
    }
};

// The outline titles as qpdf reads them, in order.
std::vector<std::string> OutlineTitles(const std::string& pdf) {
    std::string json;
    // EXPECT is used because ASSERT works only in a function that returns nothing. If qpdf fails,
    // the failure is recorded and the function still returns whatever titles the output holds.
    EXPECT_EQ(test::RunCommand("qpdf --json=2 --json-key=outlines " + ShellQuote(pdf), &json), 0) << json;
    std::vector<std::string> titles;
    // The capture ends at the next quote and JSON escapes are not undone: a line break in a title
    // comes back as a backslash and an n, and expected titles must be written that way.
    static const std::regex title("\"title\": \"([^\"]*)\"");
    for (std::sregex_iterator it(json.begin(), json.end(), title), end; it != end; ++it) titles.push_back((*it)[1]);
    return titles;
}

// notes.txt in the folder is passed over without a word: the status stays 0 and the output stays
// empty. The same file named directly gives a reason line and status 1, as the status test shows.
TEST(CommandLine, FolderInputsAreTakenInNameOrderWithoutSubfolders) {
    Inputs in;
    const std::string out = in.dir.File("all.pdf");
    std::string text;
    EXPECT_EQ(Cli("-q --bookmarks name -o " + ShellQuote(out) + " " + ShellQuote(in.dir.File("in")), &text), 0) << text;
    EXPECT_TRUE(test::QpdfCheck(out));
    EXPECT_EQ(test::PdfPageCount(out), 2);
    const std::string pdf = test::ReadFile(out);
    // Outline titles are searched for without a space before the parenthesis, while the document
    // information is written as "/Title (T)", so the two cannot be mistaken for each other.
    EXPECT_LT(pdf.find("/Title(A)"), pdf.find("/Title(b)"));
    EXPECT_EQ(text, "");
}

TEST(CommandLine, ExitStatusAndReasonsTellWhatHappened) {
    Inputs in;
    const std::string out = in.dir.File("out.pdf");
    // The rows run in order and share one output. The first creates out.pdf without -f, and the
    // later row that expects "already exists" needs it still there. Names are not quoted here, so
    // the temporary folder's path must hold nothing the shell would split. The last row shows that
    // missing inputs are reported even when the output exists.
    struct Case {
        std::string arguments;
        int status;
        std::string says;  // a text stderr must contain
    } cases[] = {
        {"-o " + out + " " + in.dir.File("in/b.jpg"), 0, "quorvel-cli: wrote " + out + ": 1 page from 1 file\n"},
        {"-f -o " + out + " " + in.dir.File("in") + " " + in.dir.File("bad.jpg") + " " + in.dir.File("deep.jpg"), 1,
         "quorvel-cli: wrote " + out + ": 2 pages from 2 files (2 files gave no page)\n"},
        {"-f -d " + in.dir.File("pdfs") + " " + in.dir.File("in") + " " + in.dir.File("bad.jpg"), 1,
         "quorvel-cli: wrote 2 PDF files to " + in.dir.File("pdfs") + "/ (1 input gave no page)\n"},
        {"-f -o " + out + " " + in.dir.File("in/b.jpg") + " " + in.dir.File("bad.jpg") + " " + in.dir.File("in/notes.txt"), 1,
         in.dir.File("bad.jpg") + ": no page: not a JPEG file (it starts with 0x6e 0x6f)\n"},
        {"-f -o " + out + " " + in.dir.File("deep.jpg"), 1, "deep.jpg: no page: a 12-bit JPEG, which PDF cannot hold\n"},
        {"-f -o " + out + " " + in.dir.File("lossless.jpg"), 1, "lossless.jpg: no page: a lossless JPEG, which PDF cannot hold\n"},
        {"-f -o " + out + " " + in.dir.File("cut.tif"), 1,
         "cut.tif: no page: a strip of the page cannot be decoded (the file ends inside the image data: 30 of 32 bytes are "
         "there)\n"},
        {"-f -o " + out + " " + in.dir.File("in/notes.txt"), 1, "notes.txt: no page: unsupported file type \".txt\""},
        {"-o " + out + " " + in.dir.File("in/b.jpg"), 2, out + " already exists (use --force to replace it)"},
        {"-f -o " + in.dir.File("missing/out.pdf") + " " + in.dir.File("in/b.jpg"), 2,
         "quorvel-cli: cannot create file " + in.dir.File("missing/out.pdf") + ": the folder " + in.dir.File("missing") +
             " does not exist\n"},
        {"-f -o " + in.dir.File("in") + " " + in.dir.File("in/b.jpg"), 2,
         "quorvel-cli: cannot create file " + in.dir.File("in") + ": it is a folder\n"},
        {"-d " + in.dir.File("in/b.jpg") + " " + in.dir.File("in/b.jpg"), 2,
         "quorvel-cli: " + in.dir.File("in/b.jpg") + " is a file, not a folder"},
        {"", 2, "quorvel-cli: no inputs and no output given: name image files or folders, and -o FILE or -d DIR\n"
                "Try 'quorvel-cli --help'"},
        {in.dir.File("in/b.jpg"), 2, "no output given: -o FILE for one PDF, or -d DIR for one PDF per input"},
        {"-o a.pdf -d " + in.dir.Path() + " x.jpg", 2, "give only one of --output and --output-dir"},
        {"-0 -o a.pdf x.jpg", 2, "-0 needs --files-from"},
        {"-o a.pdf --files-from " + in.dir.File("nolist"), 2, "cannot read the list " + in.dir.File("nolist") + ": no such file"},
        {"-d " + in.dir.Path() + " --bookmarks page x.jpg", 2, "--bookmarks needs --output"},
        {"--bookmarks chapter -o a.pdf x.jpg", 2, "unknown bookmark mode 'chapter'"},
        {"--frobnicate -o a.pdf x.jpg", 2, "unknown option '--frobnicate'"},
        {"--compact=smallest -o a.pdf x.jpg", 2, "unknown --compact mode 'smallest' (lossless or mrc)"},
        {"-o " + out, 2, "quorvel-cli: no inputs given: name image files or folders\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string text;
        EXPECT_EQ(Cli(c.arguments, &text), c.status) << text;
        // A row may hold just a fragment of the message; one that ends in a line break also pins
        // down where the line ends.
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(CommandLine, ExistingOutputsAreReplacedOnlyWithForce) {
    Inputs in;
    fs::create_directory(in.dir.File("out"));
    // The existing file belongs to the second input in name order. A program that checked each
    // output just before writing it would already have left A.pdf behind when it stopped at b.pdf.
    test::WriteFile(in.dir.File("out/b.pdf"), "keep me");
    std::string text;
    EXPECT_EQ(Cli("-d " + ShellQuote(in.dir.File("out")) + " " + ShellQuote(in.dir.File("in")), &text), 2);
    EXPECT_NE(text.find(in.dir.File("out/b.pdf") + " already exists"), std::string::npos) << text;
    EXPECT_EQ(test::ReadFile(in.dir.File("out/b.pdf")), "keep me");
    EXPECT_FALSE(fs::exists(in.dir.File("out/A.pdf")));  // nothing written before the check

    // "keep me" is no PDF, so the qpdf check of b.pdf passes only if the file was really replaced.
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
    // The line break in each text makes the entry end right after its value, so a longer value
    // would not match.
    for (const char* line : {"/Title (T)\n", "/Subject (S)\n", "/Author (A)\n", "/Creator (C)\n"}) {
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
    }
    // Asking for help needs no inputs or output and succeeds, while an empty command line ends
    // with status 2.
    EXPECT_EQ(Cli("--help", &text), 0);
    EXPECT_NE(text.find("Usage: quorvel-cli"), std::string::npos);
    EXPECT_EQ(Cli("--version", &text), 0);
    EXPECT_NE(text.find("quorvel-cli "), std::string::npos);
}

TEST(CommandLine, TracesAppearOnlyWithVerboseEachOnItsOwnLineAfterItsFile) {
    Inputs in;
    std::string quiet, verbose;
    const std::string files = ShellQuote(in.dir.File("in/b.jpg")) + " " + ShellQuote(in.dir.File("in/A.JPEG"));
    // The two runs write to different folders, so neither meets existing files and no --force is
    // needed.
    EXPECT_EQ(Cli("-q -d " + ShellQuote(in.dir.File("q")) + " " + files, &quiet), 0) << quiet;
    EXPECT_EQ(Cli("-q -j 2 --verbose -d " + ShellQuote(in.dir.File("v")) + " " + files, &verbose), 0) << verbose;
    EXPECT_EQ(quiet, "");
    // Traces come through even though -q silences the summary. They follow the order given, b
    // before A, which is not name order, and they keep it with two jobs.
    EXPECT_EQ(verbose, in.dir.File("in/b.jpg") + ": JPGPDF!\n" + in.dir.File("in/A.JPEG") + ": JPGPDF!\n");
}

TEST(CommandLine, InputListsTakeAnyNameInTheirPlaceAmongTheInputs) {
    Inputs in;
    // Names a shell or a line-based list would split; the list also names a folder.
    const std::vector<std::string> odd = {in.dir.File("a b.jpg"), in.dir.File("line\nbreak.jpg"), in.dir.File("-dash.jpg")};
    for (const std::string& name : odd) test::WriteTestJpeg(name, test::JpegSpec{});
    std::string nulList;
    // The terminator has to be a char: appending the string literal "\0" would add nothing,
    // because it ends at its first byte.
    for (const std::string& name : odd) nulList += name + '\0';
    nulList += in.dir.File("in") + '\0';
    test::WriteFile(in.dir.File("nul.list"), nulList);
    // The empty line in the middle must be skipped and the unterminated last line must still
    // count, so this list stands for two inputs, "a b" and "b".
    test::WriteFile(in.dir.File("lines.list"), in.dir.File("a b.jpg") + "\n\n" + in.dir.File("in/b.jpg"));  // no final break

    // A list's entries stand where --files-from stands among the inputs. The NUL list gives its
    // three odd names, then its folder as A and b; in the second case the file named after the
    // list adds a last b. In the third, A is named before the list and so comes first.
    struct Case {
        std::string arguments;
        std::vector<std::string> titles;
    } cases[] = {
        {"-0 --files-from - < " + ShellQuote(in.dir.File("nul.list")), {"a b", "line\\nbreak", "-dash", "A", "b"}},
        {"--null --files-from " + ShellQuote(in.dir.File("nul.list")) + " " + ShellQuote(in.dir.File("in/b.jpg")),
         {"a b", "line\\nbreak", "-dash", "A", "b", "b"}},
        {ShellQuote(in.dir.File("in/A.JPEG")) + " --files-from " + ShellQuote(in.dir.File("lines.list")), {"A", "a b", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = in.dir.File("list.pdf");
        std::string text;
        // All cases write the same list.pdf, so -f is needed from the second one on.
        ASSERT_EQ(Cli("-q -f --bookmarks name -o " + ShellQuote(out) + " " + c.arguments, &text), 0) << text;
        EXPECT_EQ(text, "");
        EXPECT_TRUE(test::QpdfCheck(out));
        EXPECT_EQ(OutlineTitles(out), c.titles);
    }
}

TEST(CommandLine, OutputFolderIsCreatedWhenMissing) {
    Inputs in;
    const std::string folder = in.dir.File("new/deeper");
    std::string text;
    EXPECT_EQ(Cli("-d " + ShellQuote(folder) + " " + ShellQuote(in.dir.File("in")), &text), 0) << text;
    // Two missing levels give one message, naming the full folder. The comparison is exact, so any
    // extra line fails the test.
    EXPECT_EQ(text, "quorvel-cli: created the folder " + folder + "\nquorvel-cli: wrote 2 PDF files to " + folder + "/\n");
    for (const char* name : {"A.pdf", "b.pdf"}) EXPECT_TRUE(test::QpdfCheck(folder + "/" + name)) << name;

    // A folder that cannot be made: its parent is a file.
    EXPECT_EQ(Cli("-d " + ShellQuote(in.dir.File("bad.jpg/sub")) + " " + ShellQuote(in.dir.File("in")), &text), 2);
    // The text after the last colon is not compared; only the program's own wording and the
    // folder's name are.
    EXPECT_NE(text.find("quorvel-cli: cannot create the folder " + in.dir.File("bad.jpg/sub") + ": "), std::string::npos)
        << text;
}

TEST(CommandLine, PagesOfAMultiPageFileAreBookmarkedByNameAndNumber) {
    Inputs in;
    std::vector<test::TiffSpec> pages(3);
    for (unsigned k = 0; k < pages.size(); ++k) test::FillPattern(pages[k], k + 1);
    const std::string tiff = in.dir.File("scan.tif");
    test::WriteTiff(tiff, pages);
    const std::string out = in.dir.File("scan.pdf");
    std::string text;
    // The same file given twice is numbered afresh.
    ASSERT_EQ(Cli("-q --bookmarks name -o " + ShellQuote(out) + " " + ShellQuote(tiff) + " " +
                      ShellQuote(in.dir.File("in/b.jpg")) + " " + ShellQuote(tiff),
                  &text),
              0)
        << text;
    EXPECT_TRUE(test::QpdfCheck(out));
    // A file's first page carries the bare name and later pages add their number in parentheses.
    // The single-page b gets no number, and the second pass over scan.tif starts again at the bare
    // name.
    EXPECT_EQ(OutlineTitles(out),
              (std::vector<std::string>{"scan", "scan (2)", "scan (3)", "b", "scan", "scan (2)", "scan (3)"}));
}

TEST(CommandLine, OnePdfHasTheSameBytesAndWordsWithOneJobOrSeveral) {
    Inputs in;
    std::vector<test::TiffSpec> pages(4);
    // The pages differ in colour, depth and compression, so that one run converts several kinds of
    // page side by side.
    pages[1].samples = 3, pages[1].photometric = 2;  // RGB
    pages[2].bits = 1, pages[2].photometric = 0;     // bilevel
    pages[3].compression = 5;                        // LZW
    for (unsigned k = 0; k < pages.size(); ++k) {
        // The sizes run from 20x9 to 23x12, so no two pages are alike. They are set before
        // FillPattern is called on the page.
        pages[k].width = 20 + k, pages[k].height = 9 + k;
        test::FillPattern(pages[k], k + 1);
    }
    const std::string tiff = in.dir.File("scan.tif");
    test::WriteTiff(tiff, pages);
    test::PngSpec rgba;
    // Colour type 6 is RGB with an alpha channel.
    rgba.colorType = 6;
    test::WriteFile(in.dir.File("rgba.png"), test::EncodePng(rgba));
    std::string list;
    // The two inputs without a page stand between good ones, so their reason lines and the gaps
    // they leave must fall in the right place whichever job finishes first.
    for (const char* name : {"in", "scan.tif", "bad.jpg", "rgba.png", "cut.tif", "in/b.jpg", "scan.tif"}) {
        list += " " + ShellQuote(in.dir.File(name));
    }
    const std::string out = in.dir.File("out.pdf");
    std::string pdf[2], text[2];
    for (int run = 0; run < 2; ++run) {
        const std::string jobs = run == 0 ? "1" : "3";
        SCOPED_TRACE(jobs);
        // Both runs write to the same path because the printed text is compared later, and a
        // message that names the output would otherwise differ. The second run therefore needs -f.
        // Status 1 comes from bad.jpg and cut.tif.
        EXPECT_EQ(Cli("-f --bookmarks name -j " + jobs + " -o " + ShellQuote(out) + list, &text[run]), 1) << text[run];
        std::string qpdf;
        EXPECT_TRUE(test::QpdfCheck(out, &qpdf)) << qpdf;
        // In input order: two from the folder, four from scan.tif, one each from rgba.png and
        // b.jpg, and four from scan.tif again, 12 in all.
        EXPECT_EQ(test::PdfPageCount(out), 2 + 4 + 1 + 1 + 4);
        // The creation date is masked because the runs may fall in different seconds, which would
        // make otherwise equal files differ.
        pdf[run] = test::MaskCreationDate(test::ReadFile(out));
    }
    EXPECT_NE(text[0].find("bad.jpg: no page"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("cut.tif: no page"), std::string::npos) << text[0];
    EXPECT_EQ(text[1], text[0]);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both PDFs as text; the message
    // gives their sizes instead.
    EXPECT_TRUE(pdf[1] == pdf[0]) << "the PDFs differ (" << pdf[0].size() << " and " << pdf[1].size() << " bytes)";
}

// The program loads libheif when it first meets a HEIF file, not when it starts: HEIC and AVIF
// files (with and without alpha) convert through the program as in-process.
TEST(CommandLine, HeifFilesConvertThroughTheLibraryLoadedForThem) {
    test::TempDir dir;
    const std::string heic = test::WriteHeif(dir.File("logo.heic"), {{test::Quadrants(64, 48, true), true}});
    const std::string avif = test::WriteHeif(dir.File("photo.avif"), {{test::Quadrants(64, 48), false}}, 0, true);
    const std::string out = dir.File("out.pdf");
    std::string text;
    ASSERT_EQ(Cli("-q -o " + ShellQuote(out) + " " + ShellQuote(heic) + " " + ShellQuote(avif), &text), 0) << text;
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(out, &qpdf)) << qpdf;
    ASSERT_EQ(test::PdfPageCount(out), 2);
    const std::string files[] = {heic, avif};
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(files[page - 1]);
        // The reference is laid on white because a page shows white wherever the image is
        // transparent.
        const test::RgbImage rendered = test::RenderPagePixels(out, page);
        const test::RgbImage reference = test::DecodeHeifOnWhite(files[page - 1]);
        // The sizes are asserted first, since a mean difference over pixels has meaning only for
        // images of equal size. The limit of 3.0 leaves room for small differences between the two
        // ways of decoding and drawing.
        ASSERT_EQ(rendered.width, reference.width);
        ASSERT_EQ(rendered.height, reference.height);
        EXPECT_LT(test::MeanDifference(rendered, reference), 3.0);
    }
}

// The options a text names: "-x" and "--word" where an option can stand (not inside words).
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> options;
    // The first group is the start of the text or a character that may stand before an option, and
    // the second is the option itself. "-o, --output" gives both names, "--compact=mrc" gives
    // --compact, and "multi-page" gives nothing because a letter precedes its dash.
    static const std::regex option("(^|[\\s*,'(|])(--?[a-z0-9][a-z0-9-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) options.insert((*it)[2]);
    return options;
}

// The options --help names, from its option lines only (the prose around them may mention others).
std::set<std::string> HelpOptions() {
    std::string help;
    EXPECT_EQ(Cli("--help", &help), 0);
    std::string optionLines;
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        const std::string line = help.substr(at, end - at);
        // Lines with a short option are indented by two spaces and those with just a long one by
        // six. A change to that layout in the help text must be followed here, or options drop out
        // of the set.
        if (line.starts_with("  -") || line.starts_with("      --")) optionLines += line + "\n";
    }
    return OptionsIn(optionLines);
}

TEST(CommandLine, HelpManPageAndCompletionNameTheSameOptions) {
    const std::set<std::string> options = HelpOptions();
    // The lower limit keeps the comparisons meaningful: if the help layout changed and nothing
    // were recognised, empty sets could agree with each other.
    ASSERT_GE(options.size(), 20u);
    const std::string completion = test::ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/packaging/quorvel-cli.bash");
    // The word list runs from this text to the closing quote before " --". If the script no longer
    // holds the opening text, substr throws and the test fails.
    const std::string words = completion.substr(completion.find("compgen -W '-"));
    EXPECT_EQ(OptionsIn(words.substr(0, words.find("' --"))), options);
    const std::set<std::string> manual = OptionsIn(test::ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/packaging/quorvel-cli.1.scd"));
    // The man page may mention further options in its prose, so it is checked just for holding
    // each one, unlike the completion, which must match exactly.
    for (const std::string& o : options) EXPECT_TRUE(manual.count(o)) << o << " is not in the man page";
}

// The options the manual's tables name (docs/*.md: rows that start with an option, the first
// column only) are the options --help names: a new option is described there too.
TEST(CommandLine, ManualTablesNameTheSameOptionsAsHelp) {
    std::set<std::string> tables;
    for (const auto& page : fs::directory_iterator(std::string(QUORVEL_SOURCE_DIR) + "/docs")) {
        if (page.path().extension() != ".md") continue;
        const std::string text = test::ReadFile(page.path().string());
        for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
            // min turns "not found" into the end of the text, so a last line without a break is
            // still read. Without it, end + 1 would wrap to 0 and the loop would start over.
            end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (!line.starts_with("| `-")) continue;
            // Takes what lies between the first bar and the next " | ". For "| `-o FILE` | text"
            // that separator is found at 11, so ten characters from position 1 are kept.
            std::string cell = line.substr(1, line.find(" | ") - 1);
            // OptionsIn does not accept a backtick before an option. With the backticks gone, the
            // space after the bar stands there instead.
            std::erase(cell, '`');
            const std::set<std::string> named = OptionsIn(cell);
            tables.insert(named.begin(), named.end());
        }
    }
    // The sets must be equal, so an option missing from the tables fails the test and so does one
    // the help no longer names.
    EXPECT_EQ(tables, HelpOptions());
}

// The extensions by which a folder's files are taken, as the man page shows them (scdoc's roff: a
// source line that starts with a dot loses it) and as docs/cli.md lists them, are every one the
// program takes, each with its dot.
TEST(CommandLine, ManPageAndManualListEveryExtensionOfAFolder) {
    std::string roff;
    ASSERT_EQ(test::RunCommand("scdoc < " + ShellQuote(std::string(QUORVEL_SOURCE_DIR) + "/packaging/quorvel-cli.1.scd"), &roff), 0)
        << roff;
    // roff's zero-width "\&" keeps a dot that starts a word from being read as a request.
    for (std::size_t at; (at = roff.find("\\&")) != std::string::npos;) roff.erase(at, 2);
    const std::string manual = test::ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/docs/cli.md");
    // name serves the failure messages; from and to are the phrases around the list of extensions.
    // Rewording either phrase in a document means changing it here too.
    struct Text {
        const char* name;
        std::string text;
        const char* from;
        const char* to;
    } texts[] = {{"man page", roff, "whose image files", "name order"},
                 {"docs/cli.md", manual, "whose image files", "letter case"}};
    for (const Text& t : texts) {
        const std::size_t from = t.text.find(t.from);
        // Passing "not found" to substr would throw, so a missing phrase stops the test here with
        // the document's name.
        ASSERT_NE(from, std::string::npos) << t.name;
        const std::string list = t.text.substr(from, t.text.find(t.to, from) - from);
        std::set<std::string> listed;
        // The B before a dot is the end of roff's bold switch "\fB", and the backslash after an
        // extension starts the next switch. The closing part only looks ahead, so one space can
        // end an extension and also introduce the next.
        static const std::regex extension(R"((^|[\s(B`])(\.[a-z0-9]+)(?=$|[\s\\`]))");
        for (std::sregex_iterator it(list.begin(), list.end(), extension), end; it != end; ++it) listed.insert((*it)[2]);
        std::set<std::string> taken;
        for (const ImageFormat& format : ImageFormats()) taken.insert(format.extensions.begin(), format.extensions.end());
        EXPECT_EQ(listed, taken) << t.name << ": " << list;
    }
}

TEST(CommandLine, IgnoreOrientationGivesThePhotoAsStored) {
    test::TempDir dir;
    const std::string jpeg = test::WriteTestJpeg(dir.File("plain.jpg"), test::JpegSpec{});
    // Orientation 6 asks a viewer to turn the stored picture a quarter turn clockwise.
    test::WriteFile(dir.File("photo.jpg"), test::WithExifSegment(jpeg, test::ExifBlock(6)));
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "--ignore-orientation" : "default");
        const std::string pdf = dir.File(ignore ? "stored.pdf" : "upright.pdf");
        std::string output;
        ASSERT_EQ(Cli(std::string(ignore ? "--ignore-orientation " : "") + "-q -o " + ShellQuote(pdf) + " " +
                          ShellQuote(dir.File("photo.jpg")),
                      &output),
                  0)
            << output;
        EXPECT_TRUE(test::QpdfCheck(pdf));
        const test::RgbImage page = test::RenderPagePixels(pdf);
        // The picture is stored 16 wide and 8 high. By default the page is turned upright to 8 by
        // 16; with the option it keeps the stored shape.
        EXPECT_EQ(page.width, ignore ? 16 : 8);
        EXPECT_EQ(page.height, ignore ? 8 : 16);
    }
}

TEST(CommandLine, ImageExtensionsInAnyCase) {
    for (const char* yes : {"a.tif", "a.TIFF", "a.Jpg", "a.jpeg", "a.PNG", "a.bMp", "a.PBM", "a.gif", "a.WebP", "a.jfif",
                            "a.JPE", "a.mpo", "a.dib", "a.j2c", "a.jpf"}) {
        EXPECT_TRUE(HasImageExtension(yes)) << yes;
    }
    // Only the last extension counts, so "a.tif.bak" is refused. "tif" has no dot, and the dot in
    // "dir.jpg/file" belongs to the folder.
    for (const char* no : {"a.txt", "a", "tif", "a.tif.bak", "dir.jpg/file"}) EXPECT_FALSE(HasImageExtension(no)) << no;
}

}  // namespace
}  // namespace quorvel
