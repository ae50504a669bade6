#pragma once
// The verdict on the data of a file that is copied into the PDF as it is (a JPEG file, a PNG's
// image data), from a check that ran apart from the writer — on a worker, ahead of it or while it
// copies — and what tells the writer that the check read the very file it copies.
//
// The writer copies the bytes without looking at them and asks for the verdict before it ends
// the page: a file whose check failed is taken back as any failed page is, with the reason the
// check gave, which is the reason the writer's own check would have given. A file that is not the
// one the check read (replaced or rewritten in between) is checked again by the writer.
#include <cstdint>
#include <future>
#include <string>
#include <sys/stat.h>

namespace quorvel {

// Which file an open descriptor reads, and its size and time of change: equal identities mean
// the same bytes, as far as the system can tell without reading them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t changedNs = 0;  // last modification, in nanoseconds
    bool operator==(const FileIdentity&) const = default;

    static FileIdentity Of(int fd) {
        struct stat status {};
        FileIdentity identity;
        if (::fstat(fd, &status) != 0) return identity;
        identity.device = static_cast<std::uint64_t>(status.st_dev);
        identity.inode = static_cast<std::uint64_t>(status.st_ino);
        identity.size = static_cast<std::int64_t>(status.st_size);
        identity.changedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        return identity;
    }
};

struct CopyVerdict {
    FileIdentity file;    // the file the check read; size -1 when it could not be opened
    std::string failure;  // why the copied data are refused (the page's reason); empty: they pass
};

// A check that a worker runs or has run; not valid() when the writer checks the data itself.
using CheckAhead = std::shared_future<CopyVerdict>;

}  // namespace quorvel
