// Searchable PDFs through the command line, with Tesseract reading pages rendered from known
// words: the words come out in order and where they were printed, the pictures are the same bytes
// as without OCR, the PDF is the same for any -j, and odd pages are handled as users expect.
// Pages are small (a few lines at 300 dpi) so the sanitizer build stays quick.
#include <gtest/gtest.h>

#include <regex>

#include "support/JpegFixtures.h"
#include "support/TestSupport.h"
#include "support/TextPageFixtures.h"

namespace quorvel {
namespace {

using test::ShellQuote;

int RunCli(const std::string& arguments, std::string* output = nullptr) {
    return test::RunCommand(ShellQuote(QUORVEL_CLI_PATH) + " " + arguments, output);
}

std::vector<std::string> NormalisedWords(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& word : words) {
        const std::string n = test::Normalised(word);
        if (!n.empty()) out.push_back(n);
    }
    return out;
}

std::vector<std::string> PrintedWords(const std::vector<test::PrintedWord>& printed) {
    std::vector<std::string> words;
    for (const auto& word : printed) words.push_back(word.text);
    return NormalisedWords(words);
}

// The bytes of every image XObject, in object order.
std::vector<std::string> ImageStreams(const std::string& pdf) {
    const test::PdfFile file = test::PdfFile::Load(pdf);
    std::vector<std::string> streams;
    for (int n : file.ObjectsContaining("/Subtype/Image")) streams.push_back(file.Stream(n));
    if (streams.empty()) {
        for (int n : file.ObjectsContaining("/Subtype /Image")) streams.push_back(file.Stream(n));
    }
    return streams;
}

// Every printed word is found in order, each where it was printed: the centre of its extracted box
// inside the printed word's box, with a little slack. The PDF page is the printed page (of
// `printedWidth` points, shown upright) at whatever size its image's resolution gives it.
void ExpectWordsWherePrinted(const std::string& pdf, int page, const std::vector<test::PrintedWord>& printed,
                             double printedWidth, bool turnedQuarter = false) {
    double media[2] = {0, 0};
    const std::vector<test::ExtractedWord> boxes = test::ExtractedBoxes(pdf, page, media);
    ASSERT_GT(media[0], 0);
    const double scale = (turnedQuarter ? media[1] : media[0]) / printedWidth;
    std::vector<std::string> found;
    for (const auto& word : boxes) found.push_back(word.text);
    EXPECT_EQ(NormalisedWords(found), PrintedWords(printed));
    std::size_t next = 0;
    for (const test::ExtractedWord& box : boxes) {
        while (next < printed.size() && test::Normalised(printed[next].text) != test::Normalised(box.text)) ++next;
        if (next == printed.size()) break;
        const test::PrintedWord& word = printed[next++];
        const double cx = (box.xMin + box.xMax) / 2 / scale, cy = (box.yMin + box.yMax) / 2 / scale, slack = 2;
        EXPECT_TRUE(cx > word.x - slack && cx < word.x + word.width + slack) << word.text << " x " << cx;
        EXPECT_TRUE(cy > word.baseline - 0.75 * word.size - slack && cy < word.baseline + 0.25 * word.size + slack)
            << word.text << " y " << cy << " baseline " << word.baseline;
    }
}

TEST(OcrCli, SearchableDocumentOfEveryKindOfScan) {
    test::TempDir dir;
    struct Page {
        const char* device;
        const char* name;
    };
    // Group 4 TIFF and JPEG are copied into the PDF, gray PNG too; BMP is decoded and coded again.
    const Page pages[] = {{"tiffg4", "scan.tif"}, {"pnggray", "scan.png"}, {"jpeggray", "photo.jpg"}, {"bmp16m", "colour.bmp"}};
    std::vector<std::vector<test::PrintedWord>> printed;
    std::string inputs;
    for (const Page& page : pages) {
        test::TextPageSpec spec;
        spec.lines = test::SampleLines();
        spec.device = page.device;
        printed.push_back(test::RenderTextPage(spec, dir.File(page.name)));
        ASSERT_EQ(printed.back().size(), 32u);
        inputs += " " + ShellQuote(dir.File(page.name));
    }
    const std::string plain = dir.File("plain.pdf"), one = dir.File("one.pdf"), two = dir.File("two.pdf");
    std::string output;
    ASSERT_EQ(RunCli("-q -o " + ShellQuote(plain) + inputs, &output), 0) << output;
    ASSERT_EQ(RunCli("-q --ocr -j 1 --sidecar " + ShellQuote(dir.File("one.txt")) + " -o " + ShellQuote(one) + inputs,
                     &output), 0) << output;
    EXPECT_EQ(output, "");  // no page lacks its text
    // Two workers read with one thread each: Tesseract's own threads stay off, so the process
    // never has more than the writer and its two workers (sampled while it runs).
    ASSERT_EQ(test::RunCommand(ShellQuote(QUORVEL_CLI_PATH) + " -q --ocr -j 2 --sidecar " + ShellQuote(dir.File("two.txt")) +
                                   " -o " + ShellQuote(two) + inputs +
                                   " & pid=$!; most=0; while kill -0 $pid 2>/dev/null; do"
                                   " n=$(ls /proc/$pid/task 2>/dev/null | wc -l); [ $n -gt $most ] && most=$n; sleep 0.01;"
                                   " done; wait $pid && echo threads $most",
                               &output),
              0)
        << output;
    const std::size_t at = output.find("threads ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_LE(std::stoi(output.substr(at + 8)), 3) << output;
    EXPECT_GE(std::stoi(output.substr(at + 8)), 2) << output;
    for (const std::string& pdf : {plain, one, two}) {
        std::string check;
        EXPECT_TRUE(test::QpdfCheck(pdf, &check)) << pdf << "\n" << check;
    }

    // The pictures are exactly what they are without OCR; the text changes nothing else of them.
    const std::vector<std::string> images = ImageStreams(plain);
    ASSERT_EQ(images.size(), 4u);
    EXPECT_TRUE(images == ImageStreams(one));
    // A viewer shows the same pages.
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(test::MaxDifference(test::RenderPage(plain, p, 36), test::RenderPage(one, p, 36)), 0);
    // Any number of workers gives the same document and the same text.
    EXPECT_TRUE(test::MaskCreationDate(test::ReadFile(one)) == test::MaskCreationDate(test::ReadFile(two)));
    EXPECT_EQ(test::ReadFile(dir.File("one.txt")), test::ReadFile(dir.File("two.txt")));

    const std::string sidecar = test::ReadFile(dir.File("one.txt"));
    EXPECT_EQ(std::count(sidecar.begin(), sidecar.end(), '\f'), 3);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(pages[p].name);
        ExpectWordsWherePrinted(one, p + 1, printed[p], test::TextPageSpec{}.widthPoints);
    }
}

// A photo the camera stored sideways (EXIF orientation 6) is read upright, and its words lie on
// the page as it is shown.
TEST(OcrCli, SidewaysPhotoIsReadAsItIsShown) {
    test::TempDir dir;
    test::TextPageSpec spec;
    spec.lines = test::SampleLines();
    spec.device = "jpeggray";
    spec.turn = 90;
    const auto printed = test::RenderTextPage(spec, dir.File("stored.jpg"));
    test::WriteFile(dir.File("photo.jpg"), test::WithExifSegment(test::ReadFile(dir.File("stored.jpg")), test::ExifBlock(6)));
    const std::string pdf = dir.File("out.pdf");
    std::string output;
    ASSERT_EQ(RunCli("-q --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("photo.jpg")), &output), 0) << output;
    ASSERT_TRUE(test::QpdfCheck(pdf));
    EXPECT_NE(test::ReadFile(pdf).find("/Rotate 90"), std::string::npos);
    ExpectWordsWherePrinted(pdf, 1, printed, spec.widthPoints, true);
}

TEST(OcrCli, UpsideDownPageIsTurnedUprightAndReadsRight) {
    test::TempDir dir;
    test::TextPageSpec spec;
    spec.lines = test::SampleLines();
    spec.lines.insert(spec.lines.end(), spec.lines.begin(), spec.lines.end());
    spec.heightPoints = 216;
    spec.turn = 180;
    const auto printed = test::RenderTextPage(spec, dir.File("upside.png"));
    const std::string pdf = dir.File("out.pdf");
    std::string output;
    ASSERT_EQ(RunCli("-q --rotate-pages --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("upside.png")), &output), 0)
        << output;
    ASSERT_TRUE(test::QpdfCheck(pdf));
    EXPECT_NE(test::ReadFile(pdf).find("/Rotate 180"), std::string::npos);
    EXPECT_EQ(NormalisedWords(test::ExtractedWords(pdf)), PrintedWords(printed));
}

TEST(OcrCli, BlankPageGetsNoText) {
    test::TempDir dir;
    test::TextPageSpec spec;  // no lines
    test::RenderTextPage(spec, dir.File("blank.png"));
    const std::string pdf = dir.File("out.pdf");
    std::string output;
    ASSERT_EQ(RunCli("-q --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("blank.png")), &output), 0);
    EXPECT_EQ(output, "");
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const std::string bytes = test::ReadFile(pdf);
    EXPECT_EQ(bytes.find("/FontDescriptor"), std::string::npos);
    EXPECT_TRUE(test::ExtractedWords(pdf).empty());
}

// The engine failing (here: language data that are not Tesseract's) keeps every page, without
// text, names each page in a warning, and leaves the exit status as it would be.
TEST(OcrCli, PageTheEngineCannotReadIsKeptWithoutText) {
    test::TempDir dir;
    test::TextPageSpec spec;
    spec.lines = {"Some words"};
    spec.heightPoints = 60;
    test::RenderTextPage(spec, dir.File("scan.png"));
    ASSERT_EQ(test::RunCommand("mkdir " + ShellQuote(dir.File("data"))), 0);
    test::WriteFile(dir.File("data/eng.traineddata"), "not a model");
    const std::string pdf = dir.File("out.pdf");
    std::string output;
    ASSERT_EQ(test::RunCommand("TESSDATA_PREFIX=" + ShellQuote(dir.File("data")) + " " + ShellQuote(QUORVEL_CLI_PATH) +
                                   " --ocr -o " + ShellQuote(pdf) + " " + ShellQuote(dir.File("scan.png")),
                               &output),
              0)
        << output;
    EXPECT_NE(output.find("quorvel-cli: page 1 of " + dir.File("scan.png") + ": no text layer: "), std::string::npos)
        << output;
    ASSERT_TRUE(test::QpdfCheck(pdf));
    EXPECT_EQ(test::PdfPageCount(pdf), 1);
    EXPECT_EQ(test::ReadFile(pdf).find("/FontDescriptor"), std::string::npos);
}

TEST(OcrCli, UsageErrorsWriteNothing) {
    test::TempDir dir;
    test::TextPageSpec spec;
    test::RenderTextPage(spec, dir.File("page.png"));
    const std::string input = ShellQuote(dir.File("page.png"));
    const std::string pdf = dir.File("out.pdf");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--ocr-lang eng+zzz -o " + ShellQuote(pdf),
         "quorvel-cli: OCR language 'zzz' is not installed (Debian package tesseract-ocr-zzz)\n"},
        {"--ocr-lang ../eng -o " + ShellQuote(pdf), "'../eng' is not an OCR language name"},
        // The orientation data lie among the languages but are none.
        {"--ocr-lang eng+osd -o " + ShellQuote(pdf), "'osd' is not an OCR language: it holds the orientation data"},
        {"--ocr --sidecar - -o -", "--sidecar - and -o - cannot both use standard output"},
        {"--ocr --sidecar " + ShellQuote(dir.File("t.txt")) + " -d " + ShellQuote(dir.File("pdfs")), "--sidecar needs --output"},
        {"--rotate-pages -o " + ShellQuote(pdf), "--rotate-pages needs --ocr"},
        // The text file may not replace the picture it is read from, nor a file without --force.
        {"--ocr --sidecar " + ShellQuote(dir.File("page.png")) + " -o " + ShellQuote(pdf), "is the input file"},
        {"--ocr --sidecar " + ShellQuote(dir.File("old.txt")) + " -o " + ShellQuote(pdf), "old.txt already exists"},
    };
    test::WriteFile(dir.File("old.txt"), "kept");
    for (const Case& c : cases) {
        std::string output;
        // Standard output to /dev/null (not a terminal, as -o - asks); what is said, to `output`.
        EXPECT_EQ(test::RunCommand("{ " + ShellQuote(QUORVEL_CLI_PATH) + " " + c.arguments + " " + input + " >/dev/null; }",
                                   &output),
                  2)
            << c.arguments;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_FALSE(test::RunCommand("test -e " + ShellQuote(pdf)) == 0) << c.arguments;
        EXPECT_FALSE(test::RunCommand("test -e " + ShellQuote(dir.File("pdfs"))) == 0) << c.arguments;
    }
    EXPECT_EQ(test::ReadFile(dir.File("old.txt")), "kept");
}

}  // namespace
}  // namespace quorvel
