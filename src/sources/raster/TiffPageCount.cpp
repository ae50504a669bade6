/*
 * Opens the file with handlers of its own, so that the process-wide libtiff handlers stay as they
 * are, and counts its directories.
 */
#include "sources/raster/TiffPageCount.h"

#include <tiffio.h>

namespace quorvel {

namespace {

// Returning 1 tells libtiff the message is dealt with, so it does not go on to the global handler.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::uint32_t TiffPageCount(const std::string& path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return 0;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    TIFF* handle = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!handle) return 0;
    // libtiff stops counting where the chain of directories would loop.
    const std::uint32_t count = TIFFNumberOfDirectories(handle);
    TIFFClose(handle);
    return count;
}

}  // namespace quorvel
