#pragma once
// The ordered list of input files a run converts. The job asks for the count again before each
// file and reads entry i only when it comes to it, so a front end may reorder or shorten the
// entries the job has not reached yet (the desktop list stays live during a run).
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

class FileList {
public:
    virtual ~FileList() = default;
    virtual std::size_t Count() = 0;
    // Full path of entry i (UTF-8). Only called with i < Count().
    virtual std::string At(std::size_t i) = 0;
};

// A fixed list, for the command line and tests.
class VectorFileList : public FileList {
public:
    explicit VectorFileList(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::size_t Count() override { return paths_.size(); }
    std::string At(std::size_t i) override { return paths_.at(i); }

private:
    std::vector<std::string> paths_;
};

}  // namespace quorvel
