#include "support/JpegFixtures.h"

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

#include "support/TestSupport.h"

namespace quorvel::test {

std::vector<std::uint8_t> TestGradient(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 128);
            p[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 128);
            p[2] = static_cast<std::uint8_t>(160);
        }
    }
    return rgb;
}

std::string WriteTestJpeg(const std::string& path, const JpegSpec& spec) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB, out = JCS_YCbCr;
    if (spec.kind == "gray") components = 1, in = JCS_GRAYSCALE, out = JCS_GRAYSCALE;
    else if (spec.kind == "rgb") out = JCS_RGB;
    else if (spec.kind == "cmyk") components = 4, in = JCS_CMYK, out = JCS_CMYK;
    else if (spec.kind == "ycck") components = 4, in = JCS_CMYK, out = JCS_YCCK;
    else if (spec.kind == "two") components = 2, in = JCS_UNKNOWN, out = JCS_UNKNOWN;
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, out);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    cinfo.write_JFIF_header = spec.jfif ? TRUE : FALSE;
    cinfo.density_unit = static_cast<UINT8>(spec.densityUnit);
    cinfo.X_density = static_cast<UINT16>(spec.xDensity);
    cinfo.Y_density = static_cast<UINT16>(spec.yDensity);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<std::uint8_t> rgb = TestGradient(spec.width, spec.height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(spec.width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < spec.width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * spec.width + x) * 3];
            std::uint8_t* q = &row[static_cast<std::size_t>(x) * components];
            if (components == 1) q[0] = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            else if (components == 2) q[0] = p[0], q[1] = p[1];
            else if (components == 3) q[0] = p[0], q[1] = p[1], q[2] = p[2];
            else q[0] = static_cast<std::uint8_t>(255 - p[0]), q[1] = static_cast<std::uint8_t>(255 - p[1]),
                 q[2] = static_cast<std::uint8_t>(255 - p[2]), q[3] = 0;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    return ReadFile(path);
}

}  // namespace quorvel::test
