#pragma once
// Why a file cannot be created at a path, found after a create failed: the operating system's
// error number and the words a shell would use ("permission denied", "the folder out does not
// exist", "it is a folder"). The front ends add it to "Cannot create file ...".
#include <string>

namespace quorvel {

struct CreateProblem {
    int error = 0;       // errno (EACCES, ENOENT, ENOTDIR, EISDIR, EROFS, ...); 0: nothing found wrong
    std::string reason;  // empty when nothing is found wrong (the cause may have passed)
};

CreateProblem WhyNotCreatable(const std::string& path);

// strerror's words with a lower-case first letter ("permission denied").
std::string SystemErrorText(int error);

}  // namespace quorvel
