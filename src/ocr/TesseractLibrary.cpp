#include "ocr/TesseractLibrary.h"

#include <dlfcn.h>

namespace quorvel {

namespace {

// The name the library has on every system with the interface of the headers used here.
constexpr const char* kLibraryName = "libtesseract.so.5";

// `void tesseract::PageIterator::RowAttributes(float*, float*, float*) const` as the C++ ABI of
// this platform names it. A member function takes the object as its first argument, which is
// how it is called here.
constexpr const char* kRowAttributes = "_ZNK9tesseract12PageIterator13RowAttributesEPfS1_S1_";

struct Loaded {
    TesseractLibrary library;
    std::string error;  // empty when every function was found
};

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        loaded.error = std::string("OCR cannot run: ") + (reason != nullptr ? reason : kLibraryName);
        return loaded;
    }
#define QUORVEL_TESSERACT_FIND(name)                                                           \
    loaded.library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));          \
    if (loaded.library.name == nullptr) {                                                      \
        loaded.error = std::string("OCR cannot run: ") + kLibraryName + " has no " #name;     \
        return loaded;                                                                         \
    }
    QUORVEL_TESSERACT_FUNCTIONS(QUORVEL_TESSERACT_FIND)
#undef QUORVEL_TESSERACT_FIND
    loaded.library.RowAttributes =
        reinterpret_cast<decltype(loaded.library.RowAttributes)>(dlsym(handle, kRowAttributes));
    // Looked up through the library's handle, which searches the libraries it loaded too.
    loaded.library.SetMaxActiveLevels =
        reinterpret_cast<decltype(loaded.library.SetMaxActiveLevels)>(dlsym(handle, "omp_set_max_active_levels"));
    return loaded;  // the handle stays open: the functions are used until the program ends
}

}  // namespace

const TesseractLibrary* LoadTesseractLibrary(std::string& error) {
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace quorvel
