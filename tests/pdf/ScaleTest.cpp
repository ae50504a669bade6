// A document of 30,000 pages: the page tree grows a third level of Pages nodes above the leaves
// (3,000 leaves of 10 pages, 120 nodes of up to 25 leaves, 5 nodes of up to 25 of those, the
// root), every node counts the pages below it, and qpdf accepts the file. (qpdf's check of this
// file takes about 9 s of CPU time; the document itself is written in well under a second.)
#include <gtest/gtest.h>

#include <regex>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::TinyPage;

int Number(const std::string& text, const char* key) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(std::string(key) + " (\\d+)"))) return -1;
    return std::stoi(match[1]);
}

TEST(Scale, ThirtyThousandPagesHangFromAThreeLevelTree) {
    constexpr int kPages = 30000;
    test::TempDir dir;
    const std::string path = dir.File("large.pdf");
    NullReporter reporter;
    NullTrace trace;
    std::uint32_t lastPage = 0;
    {
        PdfDocument document(path, true, reporter, trace);
        document.bookmarkMode = BookmarkMode::PageNumber;
        for (int i = 0; i < kPages; ++i) ASSERT_TRUE(document.TryAddPage("/scans/page.tif", TinyPage));
        lastPage = document.PageAt(kPages - 1).objectNumber;
        ASSERT_TRUE(document.Finish());
    }
    std::string qpdf;
    EXPECT_TRUE(test::QpdfCheck(path, &qpdf)) << qpdf.substr(0, 2000);
    EXPECT_EQ(test::PdfPageCount(path), kPages);

    // From the last page up to the root: its leaf, the 120th node of 25 leaves, the 5th node of the
    // level above (which holds the last 20 of those 120 nodes), the root.
    const test::PdfFile pdf = test::PdfFile::Load(path);
    std::vector<int> counts;
    int node = Number(pdf.Object(static_cast<int>(lastPage)), "/Parent");
    while (node > 0) {
        const std::string text = pdf.Object(node);
        ASSERT_NE(text.find("/Type/Pages"), std::string::npos) << text;
        counts.push_back(Number(text, "/Count"));
        node = Number(text, "/Parent");
    }
    EXPECT_EQ(counts, (std::vector<int>{10, 250, 20 * 250, kPages}));
}

}  // namespace
}  // namespace quorvel
