/*
 * Draws small test pictures in memory, encodes them into a HEIF or AVIF file and decodes such a
 * file again for comparison. The pictures are RGBA throughout; the writer drops the alpha byte for
 * images that do not ask for it, and the decoder blends it into white. Each libheif call that
 * returns a status goes through one check that throws, so a broken fixture stops the test with the
 * name of the failed step. Contexts, images and handles are plain C objects, released by hand once
 * nothing needs them.
 */
#include "sources/HeifFixtures.h"

#include <stdexcept>

namespace quorvel::test {

namespace {

void Check(const heif_error& error, const char* what) {
    if (error.code != heif_error_Ok) throw std::runtime_error(std::string(what) + ": " + error.message);
}

}  // namespace

RgbaPicture Quadrants(int width, int height, bool transparentRight) {
    RgbaPicture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    static const std::uint8_t kColours[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {230, 220, 30}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division gives the spare column or row of an odd size to the right or
            // bottom: with width 5, columns 0 and 1 are left and 2 to 4 are right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const int q = bottom ? (right ? 3 : 2) : (right ? 1 : 0);
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool clear = transparentRight && right;
            for (int k = 0; k < 3; ++k) px[k] = clear ? 0 : kColours[q][k];
            px[3] = clear ? 0 : 255;
        }
    }
    return p;
}

RgbaPicture Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbaPicture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
    return p;
}

// One context collects all the images and one encoder serves them all; nothing is on disk until
// the write near the end.
std::string WriteHeif(const std::string& path, const std::vector<HeifImageSpec>& images, int primary, bool avif) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder),
          "encoder");
    Check(heif_encoder_set_lossy_quality(encoder, 90), "quality");
    std::vector<heif_image_handle*> handles;
    for (const HeifImageSpec& spec : images) {
        const RgbaPicture& picture = spec.picture;
        heif_image* image = nullptr;
        Check(heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                                spec.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image),
              "image");
        Check(heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8), "plane");
        int stride = 0;
        // libheif may pad its rows, so the copy steps by the stride it reports and not by width *
        // channels.
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const int channels = spec.alpha ? 4 : 3;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                for (int k = 0; k < channels; ++k) plane[y * stride + x * channels + k] = picture.At(x, y)[k];
            }
        }
        heif_encoding_options* options = heif_encoding_options_alloc();
        // The orientation is handed to the encoder as an option; the pixels themselves are passed
        // in unrotated.
        options->image_orientation = spec.orientation;
        heif_image_handle* handle = nullptr;
        Check(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
        if (spec.thumbnail > 0) {
            heif_image_handle* thumb = nullptr;
            Check(heif_context_encode_thumbnail(context, image, handle, encoder, options, spec.thumbnail, &thumb),
                  "thumbnail");
            // The thumbnail already belongs to the context, so its handle is not needed for
            // writing the file.
            heif_image_handle_release(thumb);
        }
        heif_encoding_options_free(options);
        heif_image_release(image);
        // Kept until the end, because the primary image can be chosen only after all of them are
        // encoded.
        handles.push_back(handle);
    }
    // `at` throws for an index outside the list; a negative `primary` becomes a huge unsigned
    // value and is caught as well.
    Check(heif_context_set_primary_image(context, handles.at(static_cast<std::size_t>(primary))), "primary");
    Check(heif_context_write_to_file(context, path.c_str()), "write");
    for (heif_image_handle* handle : handles) heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return path;
}

RgbImage DecodeHeifOnWhite(const std::string& path) {
    heif_context* context = heif_context_alloc();
    Check(heif_context_read_from_file(context, path.c_str(), nullptr), "read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), "primary");
    heif_image* image = nullptr;
    // Null options mean libheif's defaults, under which the file's rotation and mirroring are
    // applied.
    Check(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr), "decode");
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    RgbImage out;
    // Size of the decoded image, so a quarter turn has already swapped width and height.
    out.width = heif_image_get_width(image, heif_channel_interleaved);
    out.height = heif_image_get_height(image, heif_channel_interleaved);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = plane + y * stride + x * 4;
            for (int k = 0; k < 3; ++k) {
                // Blends over white, with 127 added to round to the nearest value. Alpha 0 gives
                // (65025 + 127) / 255 = 255; alpha 128 with colour 100 gives (12800 + 32385 + 127)
                // / 255 = 177.
                out.pixels.push_back(static_cast<std::uint8_t>((p[k] * p[3] + 255 * (255 - p[3]) + 127) / 255));
            }
        }
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

}  // namespace quorvel::test
