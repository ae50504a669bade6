// The libjpeg compressor shared by PdfPage::EncodeJpeg and the quality-80 raster encoder.
#include "sources/JpegEncoder.h"

#include <cstring>

#include "pdf/PdfPage.h"
#include "sources/JpegErrors.h"
#include "sources/JpegMemoryDestination.h"

namespace quorvel {

namespace {

#ifndef JCS_EXTENSIONS
#error "the JPEG library must read blue-green-red and four-byte pixels (libjpeg-turbo)"
#endif

// The libjpeg part: nothing between setjmp and the library calls needs destruction. The result
// vector and the row source belong to the caller and stay valid across a long jump.
bool Encode(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings, JpegPixels pixels,
            const JpegRowSource& rows, std::vector<std::uint8_t>& out, std::size_t& length, char* message) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    // A fatal error in any library call below lands here with its text already in errors.message,
    // so this must stand before jpeg_create_compress, the first call that can fail.
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    JpegMemoryDestination::Attach(&cinfo, out, length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    // This sets how far the library steps per pixel: a row of 100 pixels is 400 bytes as Rgbx and
    // 300 in the other layouts.
    cinfo.input_components = pixels == JpegPixels::Rgbx ? 4 : 3;
    cinfo.in_color_space = pixels == JpegPixels::Bgr ? JCS_EXT_BGR : pixels == JpegPixels::Rgbx ? JCS_EXT_RGBX : JCS_RGB;
    // The defaults are derived from in_color_space, so the colour space must be set first. They
    // also overwrite the other parameters, so the quality and the tuned settings have to come
    // after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (settings == JpegSettings::Tuned) {
        cinfo.input_gamma = 1.0;
        cinfo.raw_data_in = FALSE;
        cinfo.smoothing_factor = 0;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.density_unit = 1;
        // Optimised tables need the statistics of the whole image, so the library holds all
        // coefficients in memory and writes the coded data only at the end.
        cinfo.optimize_coding = TRUE;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The library only reads the row (its interface predates const).
        JSAMPROW row = const_cast<JSAMPROW>(rows(y));
        // No library error has occurred here, so nothing jumps to the handler above: this branch
        // must supply the message and release the compressor itself.
        if (!row) {
            std::strcpy(message, "a row of the image could not be read");
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes what is still buffered and the end-of-image marker, so the JPEG is complete only
    // after this call, which can itself still fail through the jump.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool EncodeJpegRows(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings, JpegPixels pixels,
                    const JpegRowSource& rows, std::vector<std::uint8_t>& jpeg, std::string& error) {
    jpeg.clear();
    error.clear();
    std::size_t length = 0;
    char message[JMSG_LENGTH_MAX] = {};
    if (!Encode(width, height, quality, settings, pixels, rows, jpeg, length, message)) {
        // A failure part-way may leave coded bytes behind; the caller gets an empty vector instead
        // of a broken JPEG.
        jpeg.clear();
        error = message;
        return false;
    }
    return true;
}

bool PdfPage::EncodeJpeg(const std::uint8_t* rgb, std::size_t rowStride, std::uint32_t width,
                         std::uint32_t height, int quality, std::vector<std::uint8_t>& out) {
    // The stride is in bytes and may exceed three times the width: with a stride of 304, row 2
    // starts at byte 608.
    const JpegRowSource rows = [&](std::uint32_t y) { return rgb + static_cast<std::size_t>(y) * rowStride; };
    std::string error;
    return EncodeJpegRows(width, height, quality, JpegSettings::Tuned, JpegPixels::Rgb, rows, out, error);
}

}  // namespace quorvel
