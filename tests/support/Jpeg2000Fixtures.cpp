/*
 * Runs opj_compress through the shell with both paths quoted but the options left bare, so that
 * several options split into separate arguments.
 */
#include "support/Jpeg2000Fixtures.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quorvel::test {

std::string CompressJpeg2000(const std::string& input, const std::string& out, const std::string& options) {
    const std::string command = "opj_compress -i " + ShellQuote(input) + " -o " + ShellQuote(out) + " " + options;
    std::string output;
    EXPECT_EQ(RunCommand(command, &output), 0) << command << "\n" << output;
    return out;
}

}  // namespace quorvel::test
