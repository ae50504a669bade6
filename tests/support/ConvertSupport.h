#pragma once
// Converting files into one PDF the way the source tests need it, with a reporter that keeps the
// reason of every file that gave no page; and the smallest page a document can take.
#include <string>
#include <vector>

#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace quorvel {
class PdfPage;
}

namespace quorvel::test {

struct RecordingReporter : NullReporter {
    void FileWithoutPage(const std::string& path, const std::string& reason) override {
        skipped.push_back(path + ": " + reason);
    }
    std::vector<std::string> skipped;  // "path: reason"
};

// Converts the files into dir/out.pdf, which must pass qpdf, and returns it.
PdfFile Convert(const TempDir& dir, const std::vector<std::string>& inputs, Reporter& reporter,
                Trace& trace = SilentTrace(), bool group4 = true);

// A page source writing a one-pixel gray image on a 10 x 10 point page: enough to hang into the
// page tree.
bool TinyPage(PdfPage& page);

}  // namespace quorvel::test
