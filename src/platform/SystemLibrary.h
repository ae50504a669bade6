#pragma once
// A library of the system, opened by its name when a route first needs it instead of when the
// program starts, with its functions looked up by name. It stays open until the program ends
// (the functions found in it are used until then).
#include <string>

namespace quorvel {

class SystemLibrary {
public:
    // Opens the library `name` ("libheif.so.1"). Every reason begins with `purpose` ("HEIF
    // images cannot be read").
    SystemLibrary(const char* name, const char* purpose);

    bool IsOpen() const { return handle_ != nullptr; }
    // Why the library or the last function asked for cannot be had.
    const std::string& Error() const { return error_; }

    // The function `symbol` into `slot`; false, with the reason in Error(), when the library is
    // not open or lacks it.
    template <typename Function>
    bool Find(const char* symbol, Function*& slot) {
        slot = reinterpret_cast<Function*>(Lookup(symbol, true));
        return slot != nullptr;
    }
    // The same for a function the caller can do without: a missing one gives no reason.
    template <typename Function>
    void FindOptional(const char* symbol, Function*& slot) {
        slot = reinterpret_cast<Function*>(Lookup(symbol, false));
    }

private:
    void* Lookup(const char* symbol, bool required);

    const char* name_;
    std::string purpose_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace quorvel
