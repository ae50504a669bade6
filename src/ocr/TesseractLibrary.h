#pragma once
// Tesseract, loaded when the first page is read instead of when the program starts. The library
// and what it brings (Leptonica, libarchive, libcurl and theirs: some fifty libraries) made every
// run's start several times slower, and most runs read no text.
//
// It is reached through its C interface (tesseract/capi.h), whose functions can be looked up by
// name.
#include <string>

#include <tesseract/capi.h>

namespace quorvel {

// The Tesseract functions the engine calls.
#define QUORVEL_TESSERACT_FUNCTIONS(F)                                                                      \
    F(TessBaseAPICreate) F(TessBaseAPIDelete) F(TessBaseAPIInit2)                        \
    F(TessBaseAPISetVariable) F(TessBaseAPISetPageSegMode) F(TessBaseAPISetImage)                          \
    F(TessBaseAPISetSourceResolution) F(TessBaseAPIRecognize) F(TessBaseAPIClear)                          \
    F(TessBaseAPIGetIterator) F(TessBaseAPIDetectOrientationScript) F(TessResultIteratorDelete)           \
    F(TessResultIteratorNext) F(TessResultIteratorGetUTF8Text) F(TessResultIteratorGetPageIteratorConst)  \
    F(TessPageIteratorBoundingBox) F(TessPageIteratorBaseline) F(TessPageIteratorIsAtFinalElement)        \
    F(TessPageIteratorIsAtBeginningOf) F(TessPageIteratorOrientation) F(TessDeleteText)

// The functions, each named as in the library.
struct TesseractLibrary {
#define QUORVEL_TESSERACT_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_TESSERACT_FUNCTIONS(QUORVEL_TESSERACT_POINTER)
#undef QUORVEL_TESSERACT_POINTER
    // The OpenMP runtime's omp_set_max_active_levels, as Tesseract's build loads it; null when
    // it has none.
    void (*SetMaxActiveLevels)(int levels) = nullptr;
};

// The library, loaded on the first call (from any thread) and kept until the program ends; null
// when it cannot be loaded, with the reason in `error`.
const TesseractLibrary* LoadTesseractLibrary(std::string& error);

}  // namespace quorvel
