/*
 * Turns the images of a HEIF container into 8-bit RGB or RGBA rows, calling libheif through the
 * function table from LoadHeifLibrary. The constructor gets the table and a context, Open fills
 * the context and the list of ids, and Decode works on one id at a time, so Open has to succeed
 * first. A Picture owns the decoded heif_image and its pixels pointer looks into that image, so
 * the pixels last only as long as the Picture keeps it.
 */
#include "sources/heif/HeifFile.h"

#include <algorithm>
#include <new>

#include "platform/PrintableText.h"
#include "sources/heif/HeifLibrary.h"

namespace quorvel {

namespace {

// The message ends up inside the parentheses of the callers' texts, so trailing line breaks and
// spaces are cut; a null or empty one becomes "unknown error".
std::string Reason(const heif_error& error) {
    std::string text = error.message != nullptr ? PrintableText(error.message) : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// AV1 images are decoded by libaom, which reports trouble only through its return codes: dav1d,
// libheif's first choice, writes its complaints to standard error. An image of another coding
// refuses this decoder at once and goes to its own.
constexpr const char* kQuietAv1Decoder = "aom";

bool QuietAv1DecoderPresent(const HeifLibrary& heif) {
    const heif_decoder_descriptor* decoders[8] = {};
    const int count = heif.heif_get_decoder_descriptors(heif_compression_AV1, decoders, 8);
    for (int i = 0; i < count; ++i) {
        const char* id = heif.heif_decoder_descriptor_get_id_name(decoders[i]);
        if (id != nullptr && std::string(id) == kQuietAv1Decoder) return true;
    }
    return false;
}

using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using Options = std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)>;

// Colour that the file stores premultiplied by alpha, back to plain colour (what a soft mask
// expects); fully transparent pixels keep what they have.
void Unpremultiply(std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* p = pixels + stride * y;
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            // Alpha 0 cannot be the divisor below, and alpha 255 would give the same samples back.
            if (a == 0 || a == 255) continue;
            // Adding a / 2 rounds to the nearest value: a sample of 50 at alpha 128 gives (12750 +
            // 64) / 128 = 100. A sample above its alpha would pass 255, as 130 at alpha 128 gives
            // 259, hence the cap.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::min(255u, (p[k] * 255u + a / 2) / a));
        }
    }
}

}  // namespace

HeifFile::HeifFile() {
    heif_ = LoadHeifLibrary(error_);
    if (heif_ != nullptr) context_ = heif_->heif_context_alloc();
}

HeifFile::~HeifFile() {
    // A context exists only if the library was loaded, so heif_ needs no test of its own.
    if (context_ != nullptr) heif_->heif_context_free(context_);
}

bool HeifFile::Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

bool HeifFile::Open(const std::string& path) {
    images_.clear();
    if (heif_ == nullptr) return false;  // error_ says why the library is missing
    if (context_ == nullptr) return Fail("not enough memory to read the file");
    const heif_error opened = heif_->heif_context_read_from_file(context_, path.c_str(), nullptr);
    if (opened.code != heif_error_Ok) return Fail("not a readable HEIF file (libheif: " + Reason(opened) + ")");
    const int count = heif_->heif_context_get_number_of_top_level_images(context_);
    if (count <= 0) return Fail("the HEIF file holds no image");
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    // Keeps only the ids libheif wrote, which may be fewer than the count announced.
    ids.resize(static_cast<std::size_t>(heif_->heif_context_get_list_of_top_level_image_IDs(context_, ids.data(), count)));
    heif_item_id primary = 0;
    const bool hasPrimary = heif_->heif_context_get_primary_image_ID(context_, &primary).code == heif_error_Ok;
    // The primary image moves to the front only if it is in the list: ids 1, 2, 3 with primary 2
    // become 2, 1, 3. If it is not, the loop below keeps every id in file order.
    if (hasPrimary && std::find(ids.begin(), ids.end(), primary) != ids.end()) images_.push_back(primary);
    for (heif_item_id id : ids) {
        if (!hasPrimary || id != primary) images_.push_back(id);
    }
    if (images_.empty()) return Fail("the HEIF file holds no image");
    return true;
}

bool HeifFile::Decode(std::uint32_t id, Picture& picture, bool asStored) {
    // Releases the image of an earlier call before the next one is decoded, so old pixel pointers
    // end here even if this call fails.
    picture = Picture{};
    if (context_ == nullptr) return false;  // Open failed
    heif_image_handle* raw = nullptr;
    const heif_error found = heif_->heif_context_get_image_handle(context_, id, &raw);
    // Owned before the error check, so every return from here on releases the handle.
    Handle handle(raw, heif_->heif_image_handle_release);
    if (found.code != heif_error_Ok || !handle) return Fail("damaged HEIF image (libheif: " + Reason(found) + ")");

    // The handle's size is the displayed one (after rotation and crop), the ispe size the coded
    // one: refuse what cannot be held before libheif allocates anything for it.
    const int width = asStored ? heif_->heif_image_handle_get_ispe_width(handle.get()) : heif_->heif_image_handle_get_width(handle.get());
    const int height =
        asStored ? heif_->heif_image_handle_get_ispe_height(handle.get()) : heif_->heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) return Fail("the HEIF image has no size");
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Four bytes per pixel are counted even for RGB. 16384 x 16384 pixels come to exactly the
    // limit and still pass.
    if (w > kMaxSide || h > kMaxSide || w * h * 4 > kMaxDecodedBytes) {
        return Fail("the image is too large to convert (" + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels)");
    }

    const bool alpha = heif_->heif_image_handle_has_alpha_channel(handle.get()) != 0;
    Options options(heif_->heif_decoding_options_alloc(), heif_->heif_decoding_options_free);
    if (!options) return Fail("not enough memory to decode the image");
    options->ignore_transformations = asStored ? 1 : 0;  // else rotation, mirroring and crop as the file asks
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    // Looked up once, by the first Decode to get this far; the answer is kept for all later files.
    static const bool quietAv1 = QuietAv1DecoderPresent(*heif_);
    // Starts as the refusal a decoder gives for a foreign coding, so without aom the general
    // attempt below runs just as it does after aom declines.
    heif_error result{heif_error_Unsupported_feature, heif_suberror_Unsupported_codec, ""};
    if (quietAv1) {
        options->decoder_id = kQuietAv1Decoder;
        result = heif_->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
        options->decoder_id = nullptr;
    }
    // Only an unsupported codec leads to a second attempt, with the decoder left to libheif.
    // Damage that aom reports is final.
    if (result.code == heif_error_Unsupported_feature && result.subcode == heif_suberror_Unsupported_codec) {
        if (decoded != nullptr) heif_->heif_image_release(decoded);
        decoded = nullptr;
        result = heif_->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
    }
    // The picture takes the image over before the checks, so the failure returns below need not
    // release it.
    picture.image = std::unique_ptr<heif_image, void (*)(const heif_image*)>(decoded, heif_->heif_image_release);
    if (result.code != heif_error_Ok || decoded == nullptr) {
        if (result.code == heif_error_Memory_allocation_error) return Fail("not enough memory to decode the image");
        return Fail("damaged HEIF image data (libheif: " + Reason(result) + ")");
    }

    int stride = 0;
    std::uint8_t* pixels = heif_->heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int decodedWidth = heif_->heif_image_get_width(decoded, heif_channel_interleaved);
    const int decodedHeight = heif_->heif_image_get_height(decoded, heif_channel_interleaved);
    const int bytesPerPixel = alpha ? 4 : 3;
    // The limits above were tested on the sizes the file declares, so the real buffer is measured
    // again. Areas are compared rather than sides: 4000 x 3000 may arrive as 3000 x 4000. The
    // stride must cover a full row, since readers step through the rows by it.
    if (pixels == nullptr || decodedWidth <= 0 || decodedHeight <= 0 ||
        // (the coded image's sides may come in either order, whatever the file says)
        static_cast<std::uint64_t>(decodedWidth) * static_cast<std::uint64_t>(decodedHeight) > w * h ||
        static_cast<std::uint64_t>(decodedWidth) > kMaxSide || static_cast<std::uint64_t>(decodedHeight) > kMaxSide ||
        heif_->heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8 ||
        stride < decodedWidth * bytesPerPixel) {
        picture = Picture{};
        return Fail("the HEIF image decoded to an unexpected pixel layout");
    }
    // Done in place while the plane is still writable here; the picture hands it out as const.
    if (alpha && heif_->heif_image_handle_is_premultiplied_alpha(handle.get())) {
        Unpremultiply(pixels, static_cast<std::size_t>(stride), static_cast<std::uint32_t>(decodedWidth),
                      static_cast<std::uint32_t>(decodedHeight));
    }
    // The buffer's own sides, not the declared ones, because these are what the pixels and stride
    // match.
    picture.width = static_cast<std::uint32_t>(decodedWidth);
    picture.height = static_cast<std::uint32_t>(decodedHeight);
    picture.alpha = alpha;
    picture.pixels = pixels;
    picture.stride = static_cast<std::size_t>(stride);
    return true;
}

}  // namespace quorvel
