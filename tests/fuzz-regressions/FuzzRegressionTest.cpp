// Replays every input the fuzzers kept (tests/fuzz-regressions/<route>/*) through the same
// harness and checks as the fuzz targets, and runs qpdf on every PDF written. A file's name says
// what it once did (crash-..., slow-..., leak-...) or, for the small hostile files every route
// keeps besides, what it claims or breaks (huge-claims-..., cut-..., loop-...; for jbig2, the
// page the harness draws from the bytes; for group4, the page size and the strip); each must now convert or be refused cleanly,
// with a sound PDF either way, and the command-line program must convert it in bounded memory
// (some of these files are a few dozen bytes that once cost gigabytes).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jbig2/Bitmap.h"
#include "sources/jbig2/Jbig2Encoder.h"
#include "support/FuzzHarness.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> KeptInputs(const std::string& route) {
    std::vector<fs::path> inputs;
    const fs::path folder = fs::path(QUORVEL_TEST_DATA) / ".." / "fuzz-regressions" / route;
    if (!fs::is_directory(folder)) return inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Peak resident memory, in KiB, of quorvel-cli converting `input` (-1 if it could not run).
long CliPeakMemory(const std::string& input, const std::string& pdf) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        ::execl(QUORVEL_CLI_PATH, QUORVEL_CLI_PATH, "-q", "-f", "-o", pdf.c_str(), input.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return usage.ru_maxrss;
}

class FuzzRegression : public ::testing::TestWithParam<test::FuzzRoute> {};

TEST_P(FuzzRegression, KeptInputsConvertOrAreRefusedCleanly) {
    const std::string route = test::FuzzRouteName(GetParam());
    const std::vector<fs::path> inputs = KeptInputs(route);
    ASSERT_FALSE(inputs.empty()) << "every route keeps inputs: none found for " << route;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = test::ReadFile(input.string());
        test::TempDir dir;
        const test::FuzzRun run = test::RunFuzzInput(
            GetParam(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), dir.Path());
        EXPECT_EQ(run.fault, "");
        for (const std::string& pdf : run.pdfs) {
            std::string qpdf;
            EXPECT_TRUE(test::QpdfCheck(pdf, &qpdf)) << pdf << "\n" << qpdf;
        }
        if (GetParam() != test::FuzzRoute::Jbig2 && GetParam() != test::FuzzRoute::Group4) {
            const std::string file = dir.File(std::string("kept") + test::FuzzInputExtension(GetParam()));
            test::WriteFile(file, bytes);
            const long kib = CliPeakMemory(file, dir.File("cli.pdf"));
            EXPECT_GT(kib, 0) << "quorvel-cli did not finish normally";
            EXPECT_LT(kib, 256 * 1024) << "quorvel-cli needed " << kib / 1024 << " MiB";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, FuzzRegression,
                         ::testing::Values(test::FuzzRoute::Jpeg, test::FuzzRoute::Png, test::FuzzRoute::Tiff,
                                           test::FuzzRoute::Bmp, test::FuzzRoute::Jbig2, test::FuzzRoute::Heif,
                                           test::FuzzRoute::Jp2, test::FuzzRoute::Pnm, test::FuzzRoute::Gif,
                                           test::FuzzRoute::Webp, test::FuzzRoute::Group4),
                         [](const auto& info) { return std::string(test::FuzzRouteName(info.param)); });

// The harness's own checks must see faults, or a clean fuzz run means nothing.
TEST(FuzzHarness, StructureCheckFindsDamage) {
    test::TempDir dir;
    const std::string jpeg = test::ReadFile(test::TestData("samples/01-photo.jpg"));
    const test::FuzzRun run = test::RunFuzzInput(
        test::FuzzRoute::Jpeg, reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), dir.Path());
    ASSERT_EQ(run.fault, "");
    ASSERT_EQ(run.pages, 1u);
    const std::string good = test::ReadFile(run.pdfs.at(0));
    ASSERT_EQ(test::CheckPdfStructure(good, 1), "");
    EXPECT_NE(test::CheckPdfStructure(good, 2), "");

    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    } damages[] = {
        {"an xref offset one byte off",
         [](std::string& pdf) {
             const std::size_t entry = pdf.find(" 00000 n \n", pdf.rfind("\nxref\n")) - 1;
             pdf[entry] = static_cast<char>(pdf[entry] + 1);
         }},
        {"a stream length one byte short",
         [](std::string& pdf) {
             // The content stream's length object ("n 0 obj\n62\nendobj"), one less.
             std::smatch match;
             ASSERT_TRUE(std::regex_search(pdf, match, std::regex("obj\n(\\d+)\nendobj")));
             const auto at = static_cast<std::size_t>(match.position(1));
             pdf.replace(at, match.length(1), std::to_string(std::stoi(match[1]) - 1));
         }},
        {"no %%EOF", [](std::string& pdf) { pdf.resize(pdf.rfind("%%EOF")); }},
        {"startxref off", [](std::string& pdf) { pdf.insert(pdf.rfind("\nxref\n"), " "); }},
        {"an object missing from the table",
         [](std::string& pdf) {
             const std::size_t first = pdf.find("0000000000 65535 f \n") + 20;
             pdf.erase(first, 20);
         }},
    };
    for (auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string pdf = good;
        damage.apply(pdf);
        ASSERT_TRUE(pdf != good);
        EXPECT_NE(test::CheckPdfStructure(pdf, 1), "");
    }
}

// The harness's JBIG2 decoder reads what jbig2dec reads, and refuses a damaged code.
TEST(FuzzHarness, Jbig2DecoderAgreesWithJbig2dec) {
    const test::Bitmap page = test::TextLike(500, 300, 21);
    const std::vector<std::uint8_t> code = EncodeJbig2Generic(page.bits.data(), page.stride, page.width, page.height, 0, 0);
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bits;
    ASSERT_EQ(test::DecodeJbig2(code.data(), code.size(), width, height, bits), "");
    test::TempDir dir;
    test::WriteFile(dir.File("page.jb2"), std::string(code.begin(), code.end()));
    std::string log;
    ASSERT_EQ(test::RunCommand("jbig2dec -e -t pbm -o " + test::ShellQuote(dir.File("page.pbm")) + " " +
                                   test::ShellQuote(dir.File("page.jb2")),
                               &log),
              0)
        << log;
    const test::Bitmap reference = test::ReadPbm(dir.File("page.pbm"));
    ASSERT_EQ(width, reference.width);
    ASSERT_EQ(height, reference.height);
    test::Bitmap ours(width, height);
    ours.bits = bits;
    EXPECT_TRUE(ours.SamePixels(reference)) << "first difference at pixel " << ours.FirstDifference(reference);
    EXPECT_TRUE(ours.SamePixels(page));

    std::vector<std::uint8_t> truncated(code.begin(), code.begin() + 40);
    EXPECT_NE(test::DecodeJbig2(truncated.data(), truncated.size(), width, height, bits), "");
}

}  // namespace
}  // namespace quorvel
