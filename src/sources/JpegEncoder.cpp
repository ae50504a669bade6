// The libjpeg compressor shared by PdfPage::EncodeJpeg and the quality-80 raster encoder.
#include "sources/JpegEncoder.h"

#include <cstring>

#include "pdf/PdfPage.h"
#include "sources/JpegErrors.h"
#include "sources/JpegMemoryDestination.h"

namespace quorvel {

namespace {

// The libjpeg part: nothing between setjmp and the library calls needs destruction. The result
// vector and the row filler belong to the caller and stay valid across a long jump. The row
// buffer comes from the library's per-image pool, so a long jump leaks nothing.
bool Encode(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings,
            const JpegRowFiller& fillRow, std::vector<std::uint8_t>& out, std::size_t& length, char* message) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    JpegMemoryDestination::Attach(&cinfo, out, length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (settings == JpegSettings::Tuned) {
        cinfo.input_gamma = 1.0;
        cinfo.raw_data_in = FALSE;
        cinfo.smoothing_factor = 0;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.density_unit = 1;
        cinfo.optimize_coding = TRUE;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    JSAMPROW row = static_cast<JSAMPROW>(
        (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes + 8));
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!fillRow(y, row)) {
            std::strcpy(message, "a row of the image could not be read");
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool EncodeJpegRows(std::uint32_t width, std::uint32_t height, int quality, JpegSettings settings,
                    const JpegRowFiller& fillRow, std::vector<std::uint8_t>& jpeg, std::string& error) {
    jpeg.clear();
    error.clear();
    std::size_t length = 0;
    char message[JMSG_LENGTH_MAX] = {};
    if (!Encode(width, height, quality, settings, fillRow, jpeg, length, message)) {
        jpeg.clear();
        error = message;
        return false;
    }
    return true;
}

bool PdfPage::EncodeJpeg(const std::uint8_t* rgb, std::size_t rowStride, std::uint32_t width,
                         std::uint32_t height, int quality, std::vector<std::uint8_t>& out) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    const JpegRowFiller rows = [&](std::uint32_t y, std::uint8_t* row) {
        std::memcpy(row, rgb + static_cast<std::size_t>(y) * rowStride, rowBytes);
        return true;
    };
    std::string error;
    return EncodeJpegRows(width, height, quality, JpegSettings::Tuned, rows, out, error);
}

}  // namespace quorvel
