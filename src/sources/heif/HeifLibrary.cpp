#include "sources/heif/HeifLibrary.h"

#include <dlfcn.h>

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
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        loaded.error = std::string("HEIF images cannot be read: ") + (reason != nullptr ? reason : kLibraryName);
        return loaded;
    }
#define QUORVEL_HEIF_FIND(name)                                                                  \
    loaded.library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));            \
    if (loaded.library.name == nullptr) {                                                        \
        loaded.error = std::string("HEIF images cannot be read: ") + kLibraryName + " has no " #name; \
        return loaded;                                                                           \
    }
    QUORVEL_HEIF_FUNCTIONS(QUORVEL_HEIF_FIND)
#undef QUORVEL_HEIF_FIND
    return loaded;  // the handle stays open: the functions are used until the program ends
}

}  // namespace

const HeifLibrary* LoadHeifLibrary(std::string& error) {
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace quorvel
