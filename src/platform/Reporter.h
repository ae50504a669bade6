#pragma once
// What a run tells the user. A run shows at most one kind of message box: an output file that
// cannot be created ("Cannot create file " + path) or written ("Cannot write file " + path),
// caption "Error". Besides that, every input that gives no page is announced with a one-line
// reason, which a front end may show (the command line does) or ignore.
#include <string>

namespace quorvel {

class Reporter {
public:
    virtual ~Reporter() = default;
    // A modal error message; returns when the user has acknowledged it.
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    // An input file that contributed no page at all.
    virtual void FileWithoutPage(const std::string& path, const std::string& reason) = 0;
    // One page of a multi-page file that was skipped while other pages of it were converted.
    virtual void PageSkipped(const std::string& path, int pageIndex, const std::string& reason) = 0;
    // A page that was written without a text layer because its text could not be read.
    virtual void PageWithoutText(const std::string& /*path*/, int /*pageIndex*/, const std::string& /*reason*/) {}
};

class NullReporter : public Reporter {
public:
    void ShowError(const std::string&, const std::string&) override {}
    void FileWithoutPage(const std::string&, const std::string&) override {}
    void PageSkipped(const std::string&, int, const std::string&) override {}
};

}  // namespace quorvel
