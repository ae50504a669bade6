#include "ocr/TesseractLibrary.h"

#include "platform/SystemLibrary.h"

namespace quorvel {

namespace {

// The name the library has on every system with the interface of the headers used here.
constexpr const char* kLibraryName = "libtesseract.so.5";

struct Loaded {
    TesseractLibrary library;
    std::string error;  // empty when every function was found
};

Loaded Load() {
    Loaded loaded;
    SystemLibrary library(kLibraryName, "OCR cannot run");
#define QUORVEL_TESSERACT_FIND(name) library.Find(#name, loaded.library.name) &&
    if (!(library.IsOpen() && QUORVEL_TESSERACT_FUNCTIONS(QUORVEL_TESSERACT_FIND) true)) {
        loaded.error = library.Error();
        return loaded;
    }
#undef QUORVEL_TESSERACT_FIND
    library.FindOptional("omp_set_max_active_levels", loaded.library.SetMaxActiveLevels);
    return loaded;
}

}  // namespace

const TesseractLibrary* LoadTesseractLibrary(std::string& error) {
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace quorvel
