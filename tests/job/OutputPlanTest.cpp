// Names of one-PDF-per-image outputs and the check that no output is one of the inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "job/OutputPlan.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(OutputPlan, InputsThatShareANameGetNumberedPdfsInListOrder) {
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    } cases[] = {
        {{"A/x.png", "B/x.jpg"}, {"o/x.pdf", "o/x (2).pdf"}},
        {{"a.png", "a.tif", "a.bmp", "b.jpg"}, {"o/a.pdf", "o/a (2).pdf", "o/a (3).pdf", "o/b.pdf"}},
        // A name an earlier input took by numbering is not given again.
        {{"x.png", "x.jpg", "x (2).png"}, {"o/x.pdf", "o/x (2).pdf", "o/x (2) (2).pdf"}},
        {{"x (2).png", "x.png", "x.jpg"}, {"o/x (2).pdf", "o/x.pdf", "o/x (3).pdf"}},
        // The same file listed twice, and names that differ only in letter case or extension dots.
        {{"d/p.png", "d/p.png", "P.png", "p.q.png"}, {"o/p.pdf", "o/p (2).pdf", "o/P.pdf", "o/p.q.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs.front());
        EXPECT_EQ(OutputPlan::PerImageOutputs("o", c.inputs), c.outputs);
    }
}

TEST(OutputPlan, AnOutputIsAnInputWhenItIsTheSameFileWhateverItsName) {
    test::TempDir dir;
    test::WriteFile(dir.File("img.png"), "picture");
    test::WriteFile(dir.File("other.png"), "picture");  // same bytes, another file
    fs::create_directory(dir.File("sub"));
    fs::create_symlink(dir.File("img.png"), dir.File("link.pdf"));
    fs::create_hard_link(dir.File("img.png"), dir.File("hard.pdf"));
    const std::vector<std::string> inputs{dir.File("other.png"), dir.File("sub/../img.png")};
    struct Case {
        std::string output;
        std::string input;  // the input it is, or empty
    } cases[] = {
        {dir.File("img.png"), dir.File("sub/../img.png")},
        {dir.File("./sub/../img.png"), dir.File("sub/../img.png")},
        {dir.File("link.pdf"), dir.File("sub/../img.png")},
        {dir.File("hard.pdf"), dir.File("sub/../img.png")},
        {dir.File("new.pdf"), ""},
        {dir.File("sub"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(OutputPlan::InputThatIs(c.output, inputs), c.input);
    }
}

}  // namespace
}  // namespace quorvel
