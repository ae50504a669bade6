// Page tree and outlines: the shape of the tree for various page counts (leaves of 10, levels of
// 25, /Count everywhere), and the outline items in both bookmark modes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/ConvertSupport.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::PdfFile;

using test::TinyPage;

// The struct owns the temporary directory, so the PDF can be read for as long as the Built object
// lives.
struct Built {
    test::TempDir dir;
    std::string pdf;
    std::vector<std::uint32_t> pageNumbers;  // page object numbers in page order
};

// Writes a document of small pages and has qpdf check it. With no paths given, each page uses the
// same name; otherwise there must be at least as many paths as pages. The ASSERT macros need a
// void function, which is why the result comes back through a parameter, and a failure in them
// leaves only this function, not the test that called it.
void Build(Built& built, int pages, BookmarkMode mode, const std::vector<std::string>& paths = {}) {
    built.pdf = built.dir.File("tree.pdf");
    NullReporter reporter;
    NullTrace trace;
    PdfDocument document(built.pdf, true, reporter, trace);
    document.bookmarkMode = mode;
    for (int i = 0; i < pages; ++i) {
        const std::string path = paths.empty() ? "/scans/page.tif" : paths[static_cast<std::size_t>(i)];
        ASSERT_TRUE(document.TryAddPage(path, TinyPage));
        // The object number is noted as each page is added, giving the tests a page order that
        // does not depend on the tree they check.
        built.pageNumbers.push_back(document.PageAt(static_cast<std::size_t>(i)).objectNumber);
    }
    // Finish has to come before the check, as it completes the file that qpdf reads.
    ASSERT_TRUE(document.Finish());
    std::string qpdf;
    ASSERT_TRUE(test::QpdfCheck(built.pdf, &qpdf)) << qpdf;
}

// The defaults mark missing entries: -1 where the text has no /Count, and 0 where it has no
// /Parent, as in the root. Object number 0 cannot be mistaken for a parent, since PDF reserves it
// for the free list.
struct Node {
    int number;
    std::vector<int> kids;
    int count = -1;
    int parent = 0;
};

// Maps object numbers to the tree nodes only. Page objects are left out, and the tests rely on
// that: a kid whose number is not in the map is a page.
std::map<int, Node> PagesNodes(const PdfFile& pdf) {
    std::map<int, Node> nodes;
    for (int n : pdf.ObjectsContaining("/Type/Pages")) {
        const std::string text = pdf.Object(n);
        Node node{n, {}};
        std::smatch match;
        // Cuts the text from /Kids[ up to the first closing bracket, so that the reference in
        // /Parent is not read as a kid. An empty array leaves no match and thus no kids.
        const std::string kids = text.substr(text.find("/Kids["), text.find(']') - text.find("/Kids["));
        static const std::regex reference("(\\d+) 0 R");
        for (std::sregex_iterator it(kids.begin(), kids.end(), reference), end; it != end; ++it) {
            node.kids.push_back(std::stoi((*it)[1]));
        }
        if (std::regex_search(text, match, std::regex("/Count (\\d+)"))) node.count = std::stoi(match[1]);
        if (std::regex_search(text, match, std::regex("/Parent (\\d+) 0 R"))) node.parent = std::stoi(match[1]);
        nodes[n] = node;
    }
    return nodes;
}

// Leaves are the page count divided by 10, rounded up. 250 pages fill 25 leaves, which the root
// can still hold itself; page 251 needs a 26th leaf, so a level comes in between and the depth
// grows from 1 to 2.
TEST(PageTree, ShapeFollowsThePageCount) {
    struct Case {
        int pages, leaves, levels;  // levels: Pages levels above the leaves (root included)
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {10, 1, 1}, {11, 2, 1}, {250, 25, 1}, {251, 26, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        Built built;
        Build(built, c.pages, BookmarkMode::None);
        const PdfFile pdf = PdfFile::Load(built.pdf);
        const std::map<int, Node> nodes = PagesNodes(pdf);
        // Find the root: the node the Catalog names.
        std::smatch match;
        const std::string catalog = pdf.Object(pdf.ObjectsContaining("/Type/Catalog").at(0));
        ASSERT_TRUE(std::regex_search(catalog, match, std::regex("/Pages (\\d+) 0 R")));
        const int root = std::stoi(match[1]);
        ASSERT_TRUE(nodes.count(root));
        EXPECT_EQ(nodes.at(root).count, c.pages);
        EXPECT_EQ(nodes.at(root).parent, 0);
        // Walk down: every node's Count is the pages beneath it, every child names its parent,
        // and the leaves list the pages in order.
        std::vector<int> leafOrderPages;
        int leaves = 0, depth = 0;
        // A std::function is used because the lambda calls itself by name. It returns the number
        // of pages below an object, and on the way collects pages, leaves and depth.
        std::function<int(int, int)> walk = [&](int n, int level) -> int {
            // Pages return before the depth is updated, so only tree nodes count as levels.
            if (!nodes.count(n)) {  // a page
                leafOrderPages.push_back(n);
                return 1;
            }
            depth = std::max(depth, level);
            const Node& node = nodes.at(n);
            int beneath = 0;
            // The first kid tells the kind of node. The test for empty kids comes first because
            // front() on an empty vector is undefined; it also keeps the bare root of an empty
            // document from counting as a leaf.
            bool leaf = !node.kids.empty() && !nodes.count(node.kids.front());
            if (leaf) {
                ++leaves;
                EXPECT_LE(node.kids.size(), 10u);
            } else {
                EXPECT_LE(node.kids.size(), 25u);
            }
            for (int kid : node.kids) {
                if (nodes.count(kid)) {
                    EXPECT_EQ(nodes.at(kid).parent, n);
                }
                beneath += walk(kid, level + 1);
            }
            EXPECT_EQ(node.count, beneath) << "node " << n;
            return beneath;
        };
        walk(root, 0);
        EXPECT_EQ(leaves, c.leaves);
        // With no pages the root is the only node and sits at level 0, so the 1 in the table does
        // not apply.
        EXPECT_EQ(depth, c.pages == 0 ? 0 : c.levels);
        std::vector<int> expected(built.pageNumbers.begin(), built.pageNumbers.end());
        EXPECT_EQ(leafOrderPages, expected);
        // pdfinfo fails on a document without pages, and the helper then gives -1.
        EXPECT_EQ(test::PdfPageCount(built.pdf), c.pages == 0 ? -1 : c.pages);
    }
}

// Compared byte for byte: the tree node separates its entries with carriage returns, the Catalog
// with line feeds. The Catalog asks for the outline panel because of the bookmark mode, though
// there is no /Outlines entry.
TEST(PageTree, EmptyDocumentHasARootWithEmptyKids) {
    Built built;
    Build(built, 0, BookmarkMode::PageNumber);
    const PdfFile pdf = PdfFile::Load(built.pdf);
    // Info 1, root 2, Catalog 3.
    EXPECT_EQ(pdf.Object(2), "2 0 obj\r<</Type/Pages\r/Kids[ ]\r/Count 0 >>endobj");
    EXPECT_EQ(pdf.Object(3), "3 0 obj\n<</Type/Catalog\n/Pages 2 0 R\n/PageMode/UseOutlines\n>>\nendobj");
}

TEST(PageTree, TheEleventhPageOpensALeafNumberedAfterItsResources) {
    Built built;
    Build(built, 11, BookmarkMode::None);
    const PdfFile pdf = PdfFile::Load(built.pdf);
    // Page 11 (objects: image, content, length, page, resources, new leaf).
    const int page11 = static_cast<int>(built.pageNumbers[10]);
    const std::string page = pdf.Object(page11);
    EXPECT_NE(page.find("/Parent " + std::to_string(page11 + 2) + " 0 R"), std::string::npos) << page;
    EXPECT_NE(page.find("/Resources " + std::to_string(page11 + 1) + " 0 R"), std::string::npos) << page;
}

TEST(PageTree, TwoHundredFiftyOnePagesHangUnderTwoIntermediateNodes) {
    Built built;
    Build(built, 251, BookmarkMode::None);
    const PdfFile pdf = PdfFile::Load(built.pdf);
    const std::map<int, Node> nodes = PagesNodes(pdf);
    std::vector<const Node*> intermediate;
    const Node* lastLeaf = nullptr;
    for (const auto& [n, node] : nodes) {
        // Kids that are nodes rule out the leaves, and a parent other than 0 rules out the root.
        // What is left are the nodes in between.
        if (!node.kids.empty() && nodes.count(node.kids.front()) && node.parent != 0) intermediate.push_back(&node);
        if (!node.kids.empty() && node.kids.back() == static_cast<int>(built.pageNumbers.back())) lastLeaf = &node;
    }
    ASSERT_EQ(intermediate.size(), 2u);
    // All 26 leaves hang under the two nodes, 25 on the first and one on the second. That last
    // leaf holds page 251 alone, so the second node has a /Count of 1.
    EXPECT_EQ(intermediate[0]->kids.size() + intermediate[1]->kids.size(), 26u);
    ASSERT_NE(lastLeaf, nullptr);
    EXPECT_EQ(lastLeaf->kids.size(), 1u);
    // Chosen by its single kid, so the test does not depend on which of the two has the lower
    // object number.
    const Node& second = intermediate[0]->kids.size() == 1 ? *intermediate[0] : *intermediate[1];
    EXPECT_EQ(lastLeaf->parent, second.number);
    // The intermediate node's text: Kids, then Count and Parent.
    EXPECT_NE(pdf.Object(second.number).find("]\r/Count 1\r/Parent "), std::string::npos);
}

// A single page gets no outline in either mode, and a mode value outside the known ones gives file
// name titles.
TEST(Outlines, ItemsFollowTheBookmarkMode) {
    struct Case {
        int pages;
        BookmarkMode mode;
        std::vector<std::string> titles;  // empty: no /Outlines at all
    } cases[] = {
        {1, BookmarkMode::PageNumber, {}},
        {2, BookmarkMode::PageNumber, {"Page 1", "Page 2"}},
        {3, BookmarkMode::PageNumber, {"Page 1", "Page 2", "Page 3"}},
        {1, BookmarkMode::FileName, {}},
        {2, BookmarkMode::FileName, {"report", "photo \\(2\\)"}},
        {3, BookmarkMode::FileName, {"report", "photo \\(2\\)", "scan"}},
        {3, BookmarkMode::None, {}},
        {3, static_cast<BookmarkMode>(7), {"report", "photo \\(2\\)", "scan"}},
    };
    // Titles stop at the first dot, so "report.final.tif" gives "report". The "(2)" belongs to the
    // second file's own name, and its parentheses appear escaped because a PDF string is delimited
    // by them.
    const std::vector<std::string> paths = {"/home/u/report.final.tif", "/home/u/photo (2).jpg", "/home/u/scan.jpeg"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, mode " + std::to_string(static_cast<int>(c.mode)));
        Built built;
        Build(built, c.pages, c.mode, paths);
        const PdfFile pdf = PdfFile::Load(built.pdf);
        const std::string catalog = pdf.Object(pdf.ObjectsContaining("/Type/Catalog").at(0));
        // The page mode follows the bookmark mode alone: one page with PageNumber still has it,
        // even without an outline.
        EXPECT_EQ(catalog.find("/PageMode/UseOutlines") != std::string::npos, c.mode != BookmarkMode::None);
        const std::vector<int> outlines = pdf.ObjectsContaining("/Type/Outlines");
        if (c.titles.empty()) {
            EXPECT_TRUE(outlines.empty());
            continue;
        }
        ASSERT_EQ(outlines.size(), 1u);
        const int o = outlines[0];
        const int b = static_cast<int>(c.titles.size());
        EXPECT_NE(catalog.find("/Outlines " + std::to_string(o) + " 0 R\n>>\nendobj"), std::string::npos);
        // The items take the numbers right after the outline root: with root o and three items,
        // /First is o + 1 and /Last is o + 3.
        EXPECT_EQ(pdf.Object(o), Format("%d 0 obj\n<</Type/Outlines/Count %d\n/First %d 0 R\n/Last %d 0 R\n>>\nendobj", o,
                                        b, o + 1, o + b));
        for (int k = 0; k < b; ++k) {
            const int e = o + 1 + k;
            std::string expected = Format("%d 0 obj\n<</Parent %d 0 R\n/Dest[%u 0 R/XYZ null null 0]\n/Title(%s)\n", e, o,
                                          built.pageNumbers[static_cast<std::size_t>(k)], c.titles[k].c_str());
            // The items form a chain through their neighbours' numbers; the first has no /Prev and
            // the last no /Next.
            if (k > 0) expected += Format("/Prev %d 0 R\n", e - 1);
            if (k + 1 < b) expected += Format("/Next %d 0 R\n", e + 1);
            expected += ">>\nendobj";
            EXPECT_EQ(pdf.Object(e), expected);
        }
    }
}

TEST(Outlines, PagesOfOneFileAreNumberedAfterTheFirst) {
    Built built;
    Build(built, 4, BookmarkMode::FileName, {"/s/multi.tif", "/s/multi.tif", "/s/multi.tif", "/s/other.tif"});
    const PdfFile pdf = PdfFile::Load(built.pdf);
    for (const char* title : {"/Title(multi)\n", "/Title(multi \\(2\\))\n", "/Title(multi \\(3\\))\n", "/Title(other)\n"}) {
        // Exactly one match is wanted: the closing parenthesis and line end in the search text
        // keep "multi" from also matching "multi (2)".
        EXPECT_EQ(pdf.ObjectsContaining(title).size(), 1u) << title;
    }
}

// The directory is removed before the dot is looked for, so "/my.scans/page" gives "page" and not
// "my". The page index counts from 0, so 41 becomes "Page 42".
TEST(Outlines, BookmarkTitleIsTheBaseNameUpToItsFirstDot) {
    EXPECT_EQ(PdfDocument::BookmarkTitle(BookmarkMode::FileName, 0, "/scans/report.final.tif"), "report");
    EXPECT_EQ(PdfDocument::BookmarkTitle(BookmarkMode::FileName, 0, "/my.scans/page"), "page");
    EXPECT_EQ(PdfDocument::BookmarkTitle(BookmarkMode::PageNumber, 41, "/x/y.jpg"), "Page 42");
}

}  // namespace
}  // namespace quorvel
