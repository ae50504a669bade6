// WriteGroup4Code: libtiff's CCITT Group 4 coder, writing a one-strip TIFF to a client handle.
// The handle is a virtual file: its procedures keep a position and a size so that libtiff sees
// a well-behaved file, discard every byte while the header and the directory are written, and
// append the strip's bytes to the PDF stream while rows are coded. Nothing touches the disk.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <tiffio.h>

#include "pdf/PdfOutputStream.h"
#include "platform/Trace.h"
#include "sources/raster/RasterEncoders.h"

namespace quorvel {

namespace {

// libtiff's coded output is handed to the stream in pieces of at most this size.
constexpr tmsize_t kCodeBuffer = 64 * 1024;

struct VirtualFile {
    PdfOutputStream* out = nullptr;
    Trace* trace = nullptr;
    bool appending = false;  // true only while rows are coded and the coder is flushed
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    std::uint64_t appended = 0;
    std::string lastError;
};

VirtualFile& Self(thandle_t handle) { return *static_cast<VirtualFile*>(handle); }

tmsize_t ReadProc(thandle_t, void*, tmsize_t) { return 0; }  // nothing can be read back

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t count) {
    VirtualFile& file = Self(handle);
    if (count <= 0) return count;
    if (file.appending) {
        file.out->Write(data, static_cast<std::size_t>(count));
        file.appended += static_cast<std::uint64_t>(count);
    }
    file.position += static_cast<std::uint64_t>(count);
    if (file.position > file.size) file.size = file.position;
    return count;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    VirtualFile& file = Self(handle);
    switch (whence) {
        case SEEK_SET: file.position = offset; break;
        case SEEK_CUR: file.position += offset; break;
        case SEEK_END: file.position = file.size + offset; break;
        default: return static_cast<toff_t>(-1);
    }
    return file.position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return Self(handle).size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int Message(TIFF*, void* user, const char* module, const char* format, va_list args, bool error) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    VirtualFile& file = *static_cast<VirtualFile*>(user);
    if (error) file.lastError = text;
    std::string line = error ? "libtiff error: " : "libtiff warning: ";
    if (module && *module) line += std::string(module) + ": ";
    file.trace->Write(line + text + "\n");
    return 1;  // handled: libtiff's process-wide handlers are not called
}

int ErrorHandler(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
    return Message(tif, user, module, format, args, true);
}

int WarningHandler(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
    return Message(tif, user, module, format, args, false);
}

}  // namespace

bool WriteGroup4Code(PdfOutputStream& out, Trace& trace, std::uint32_t width, std::uint32_t height,
                     const RowSource& rows, bool invertBits, std::uint64_t& byteCount, std::string& error) {
    byteCount = 0;
    error.clear();
    if (width == 0 || height == 0) {
        error = "the bilevel image is empty";
        return false;
    }
    VirtualFile file;
    file.out = &out;
    file.trace = &trace;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        error = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, &file);
    // "w8": a BigTIFF, so no strip is ever too long for the file's offsets; "m": no mapping.
    TIFF* tif = TIFFClientOpenExt("Group 4 coder", "w8m", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        error = file.lastError.empty() ? "the Group 4 coder could not be started" : file.lastError;
        return false;
    }
    auto finish = [&](bool ok) {
        file.appending = false;  // the directory that closing writes goes nowhere
        TIFFClose(tif);
        if (!ok && error.empty()) error = file.lastError.empty() ? "Group 4 coding failed" : file.lastError;
        return ok;
    };

    // One strip, most significant bit first, 0 bits coded as white runs and 1 bits as black.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // A small coder buffer: the code reaches the stream as it is produced, not page by page.
    if (!TIFFWriteBufferSetup(tif, nullptr, kCodeBuffer)) return finish(false);

    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[rowBytes]);
    if (!scratch) {
        error = "out of memory";
        return finish(false);
    }
    file.appending = true;
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t* row = rows(r);
        if (!row) {
            error = "a row of the bilevel image could not be read";
            return finish(false);
        }
        if (invertBits) {
            for (std::size_t i = 0; i < rowBytes; ++i) scratch[i] = static_cast<std::uint8_t>(~row[i]);
        } else {
            std::copy(row, row + rowBytes, scratch.get());
        }
        if (TIFFWriteScanline(tif, scratch.get(), r, 0) == -1) return finish(false);
    }
    // Ends the strip: the pending code, the end-of-facsimile-block and the last partial byte.
    if (!TIFFFlushData(tif)) return finish(false);
    byteCount = file.appended;
    return finish(true);
}

}  // namespace quorvel
