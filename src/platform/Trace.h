#pragma once
// Diagnostic traces ("JPGPDF!\n", "deflate fail!\n", libtiff's own messages, ...). Silent unless
// a front end turns them on; never required for correct operation.
#include <string_view>

namespace quorvel {

class Trace {
public:
    virtual ~Trace() = default;
    virtual void Write(std::string_view text) = 0;
};

class NullTrace : public Trace {
public:
    void Write(std::string_view) override {}
};

// The shared silent instances, for callers that have nothing to report to. Stateless, so safe
// to share between threads.
NullTrace& SilentTrace();

}  // namespace quorvel
