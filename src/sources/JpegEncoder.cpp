// PdfPage::EncodeJpeg: 8-bit RGB rows to a baseline JPEG in memory.
#include <cstring>

#include "pdf/PdfPage.h"
#include "sources/JpegErrors.h"
#include "sources/JpegMemoryDestination.h"

namespace quorvel {

namespace {

// The libjpeg part: nothing between setjmp and the library calls needs destruction. The result
// vector belongs to the caller and stays valid (and consistent) across a long jump.
bool Encode(const std::uint8_t* rgb, std::size_t rowStride, std::uint32_t width, std::uint32_t height,
            int quality, std::vector<std::uint8_t>& out, std::size_t& length) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrorManager(errors);
    if (setjmp(errors.jump)) {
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
    cinfo.input_gamma = 1.0;
    cinfo.raw_data_in = FALSE;
    cinfo.smoothing_factor = 0;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.density_unit = 1;
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW row = static_cast<JSAMPROW>(
        (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowStride + 8));
    while (cinfo.next_scanline < cinfo.image_height) {
        std::memcpy(row, rgb + static_cast<std::size_t>(cinfo.next_scanline) * rowStride, rowStride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool PdfPage::EncodeJpeg(const std::uint8_t* rgb, std::size_t rowStride, std::uint32_t width,
                         std::uint32_t height, int quality, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t length = 0;
    if (!Encode(rgb, rowStride, width, height, quality, out, length)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace quorvel
