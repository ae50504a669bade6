#include "sources/heif/HeifLibrary.h"

#include "platform/SystemLibrary.h"

namespace quorvel {

namespace {

// The name the library has on every system with the interface of the headers used here.
constexpr const char* kLibraryName = "libheif.so.1";

struct Loaded {
    HeifLibrary library;
    std::string error;  // empty when every function was found
};

Loaded Load() {
    Loaded loaded;
    SystemLibrary library(kLibraryName, "HEIF images cannot be read");
#define QUORVEL_HEIF_FIND(name) library.Find(#name, loaded.library.name) &&
    if (!(library.IsOpen() && QUORVEL_HEIF_FUNCTIONS(QUORVEL_HEIF_FIND) true)) loaded.error = library.Error();
#undef QUORVEL_HEIF_FIND
    return loaded;
}

}  // namespace

const HeifLibrary* LoadHeifLibrary(std::string& error) {
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace quorvel
