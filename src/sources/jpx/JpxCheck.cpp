/*
 * Decodes a JPEG 2000 file with openjpeg to find damage before its bytes are copied into a PDF,
 * and keeps the decoded samples the page needs. Run reads the header, lets JpxReadersDrawRight
 * decide whether the data can be copied, and applies the size limits before it decodes. A copyable
 * image may be decoded at a lower resolution, and at full size KeepOpacity saves its opacity
 * channel; any other image is decoded in full and KeepPixels turns it into 8-bit gray or RGB. The
 * results stay in the object's fields and are complete only once Run has returned true.
 */
#include "sources/jpx/JpxCheck.h"

#include <algorithm>
#include <memory>

#include <openjpeg.h>

#include "platform/PrintableText.h"
#include "sources/jpx/OpenJpegHandles.h"

namespace quorvel {

namespace {

// The first error openjpeg reports; warnings and information are dropped.
void KeepError(const char* message, void* data) {
    // `data` is the string Run passed when it set the handler, so it has to live as long as the
    // codec can report errors.
    auto* text = static_cast<std::string*>(data);
    if (!text->empty() || message == nullptr) return;
    *text = PrintableText(message);
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
}


// Halving an extent `levels` times rounds up, as the resolutions of a code stream do: 1001 at 3
// levels is (1001 + 7) >> 3 = 126.
std::uint64_t Reduced(std::uint64_t extent, std::uint32_t levels) {
    return (extent + (std::uint64_t{1} << levels) - 1) >> levels;
}

// A component's sample for the image pixel (x, y) (counted from the image's corner), scaled to 8
// bits: subsampled components are repeated over the pixels they cover.
struct Sampler {
    // Only a reference is kept, so the image must outlive the sampler.
    const opj_image_comp_t& comp;
    std::uint32_t x0, y0;  // the image's corner on the reference grid
    std::int64_t low, range;
    Sampler(const opj_image_comp_t& c, std::uint32_t imageX0, std::uint32_t imageY0)
        : comp(c), x0(imageX0), y0(imageY0), low(c.sgnd ? -(std::int64_t{1} << (c.prec - 1)) : 0),
          range((std::int64_t{1} << c.prec) - 1) {}
    int operator()(std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t dx = std::max<std::uint32_t>(comp.dx, 1), dy = std::max<std::uint32_t>(comp.dy, 1);
        // Pixels are placed on the reference grid first, then divided by the spacing. With dx 2
        // and both origins 0, pixels 4 and 5 both read sample 2.
        std::int64_t cx = static_cast<std::int64_t>((x0 + x) / dx) - comp.x0;
        std::int64_t cy = static_cast<std::int64_t>((y0 + y) / dy) - comp.y0;
        // At the edges the division can land outside the component: an image starting at 3 with dx
        // 2 and a component starting at 2 gives 3 / 2 - 2 = -1, which becomes 0. This needs w and
        // h of at least 1, which KeepPixels checks beforehand.
        cx = std::clamp<std::int64_t>(cx, 0, static_cast<std::int64_t>(comp.w) - 1);
        cy = std::clamp<std::int64_t>(cy, 0, static_cast<std::int64_t>(comp.h) - 1);
        const std::int64_t v = std::clamp<std::int64_t>(comp.data[cy * comp.w + cx] - low, 0, range);
        // Half the range is added to round to nearest: an unsigned 10-bit 512 gives (512 * 255 +
        // 511) / 1023 = 128.
        return static_cast<int>((v * 255 + range / 2) / range);
    }
};

// Adding 0.5 makes the cast round instead of cut. The clamp comes before the cast because
// converting a double outside the target's range is undefined.
std::uint8_t Clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

// Needs nothing but the header and the transform flag, so Run can ask before it decodes. `why` may
// be null and is left alone when the answer is yes.
bool JpxReadersDrawRight(const opj_image_t& header, bool codeStream, bool transformed, std::string* why) {
    auto no = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Spacings are compared with those of the first component, so an image whose components are
    // all sampled at 2 x 2 passes, while one with only its chroma at 2 x 2 does not.
    for (std::uint32_t c = 0; c < header.numcomps; ++c) {
        if (header.comps[c].dx != header.comps[0].dx || header.comps[c].dy != header.comps[0].dy) {
            return no("its components are sampled at different spacings (subsampled colour), which PDF readers "
                      "draw wrong");
        }
    }
    if (codeStream && header.numcomps != 1 && header.numcomps != 3 && header.numcomps != 4) {
        return no("a code stream of " + std::to_string(header.numcomps) +
                  " components has no colour space a PDF can name");
    }
    // The multiple component transform works on the first three components as red, green and blue,
    // which would make no sense for inks.
    if (codeStream && header.numcomps == 4 && transformed) {
        return no("its four components are colour and opacity (the first three coded as red, green and blue), "
                  "not CMYK");
    }
    return true;
}

bool JpxCheck::KeepPixels(const opj_image_t& image, bool codeStream, bool transformed) {
    // Gray, gray + opacity, colour, colour + opacity, CMYK; the opacity is the component marked as
    // such, else the last of 2 (a bare code stream's gray + alpha) or of 4 that are not CMYK.
    int alpha = -1;
    // If several components are marked as opacity, the last one is used, and the others count as
    // colours below.
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        if (image.comps[c].alpha) alpha = static_cast<int>(c);
    }
    const bool cmyk = alpha < 0 && image.numcomps == 4 &&
                      (image.color_space == OPJ_CLRSPC_CMYK || (codeStream && !transformed));
    if (alpha < 0 && (image.numcomps == 2 || (image.numcomps == 4 && !cmyk))) alpha = static_cast<int>(image.numcomps) - 1;
    // CMYK counts as 3 because it is converted to RGB. Gray with opacity gives 2 - 1 = 1 and RGB
    // with opacity 4 - 1 = 3; five components with one opacity give 4 and are refused.
    const std::uint32_t colours = cmyk ? 3 : image.numcomps - (alpha >= 0 ? 1 : 0);
    if (colours != 1 && colours != 3) {
        return Fail("its " + std::to_string(image.numcomps) + " components cannot be shown as gray or colour");
    }
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        // Has to come before the samplers are built: they shift by prec - 1, divide by a range
        // that must not be 0 and clamp to w - 1 and h - 1.
        if (!image.comps[c].data || image.comps[c].prec == 0 || image.comps[c].prec > 31 || image.comps[c].w == 0 ||
            image.comps[c].h == 0) {
            return Fail("damaged JPEG 2000 file (a component has no samples)");
        }
    }
    std::vector<Sampler> samplers;
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        // Opacity is left out, so samplers[0] to samplers[2] are the colours in order wherever the
        // opacity component stands.
        if (static_cast<int>(c) != alpha) samplers.emplace_back(image.comps[c], image.x0, image.y0);
    }
    // Colour without a stated space, whose second and third components are subsampled, is YCbCr
    // as cameras write it; so is colour the file calls sYCC.
    const bool ycc = colours == 3 && (image.color_space == OPJ_CLRSPC_SYCC ||
                                      ((image.color_space == OPJ_CLRSPC_UNKNOWN || image.color_space == OPJ_CLRSPC_UNSPECIFIED) &&
                                       image.comps[0].dx == 1 && image.comps[0].dy == 1 &&
                                       (samplers[1].comp.dx > 1 || samplers[1].comp.dy > 1)));
    channels = static_cast<int>(colours);
    // Rows follow each other without padding, width * colours bytes each, and `out` runs through
    // them once in that order.
    pixels.resize(static_cast<std::size_t>(width) * height * colours);
    std::uint8_t* out = pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (colours == 1) {
                *out++ = static_cast<std::uint8_t>(samplers[0](x, y));
                continue;
            }
            const int a = samplers[0](x, y), b = samplers[1](x, y), c = samplers[2](x, y);
            // The fourth component scales down the light the other inks leave: a cyan of 100 with
            // a black of 55 gives a red of 155 * 200 / 255 = 121.
            if (cmyk) {
                // Inks as a device without a profile shows them.
                const int k = 255 - samplers[3](x, y);
                *out++ = static_cast<std::uint8_t>((255 - a) * k / 255);
                *out++ = static_cast<std::uint8_t>((255 - b) * k / 255);
                *out++ = static_cast<std::uint8_t>((255 - c) * k / 255);
            } else if (ycc) {
                // Chroma is stored around 128, so 128 in both gives a plain gray. A luma of 100
                // with c = 228 gives a red of 100 + 140.2, stored as 240.
                const double cb = b - 128.0, cr = c - 128.0;
                *out++ = Clamp8(a + 1.402 * cr);
                *out++ = Clamp8(a - 0.344136 * cb - 0.714136 * cr);
                *out++ = Clamp8(a + 1.772 * cb);
            } else {
                *out++ = static_cast<std::uint8_t>(a);
                *out++ = static_cast<std::uint8_t>(b);
                *out++ = static_cast<std::uint8_t>(c);
            }
        }
    }
    opacity.clear();
    if (alpha >= 0) {
        // The sampler brings the opacity to the full image size too, so a subsampled channel still
        // gives one byte for each pixel.
        const Sampler sample(image.comps[alpha], image.x0, image.y0);
        opacity.resize(static_cast<std::size_t>(width) * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) opacity[std::size_t{y} * width + x] = static_cast<std::uint8_t>(sample(x, y));
        }
    }
    return true;
}

void JpxCheck::KeepOpacity(const opj_image_t& image) {
    opacity.clear();
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (comp.alpha == 0) continue;
        // An opacity channel of another size or without usable samples is not an error: opacity
        // stays empty, and the copied image gets no mask. Later channels are not tried.
        if (comp.data == nullptr || comp.w != width || comp.h != height || comp.prec == 0 || comp.prec > 31) return;
        const std::int64_t low = comp.sgnd ? -(std::int64_t{1} << (comp.prec - 1)) : 0;
        const std::int64_t range = (std::int64_t{1} << comp.prec) - 1;
        const std::size_t count = static_cast<std::size_t>(width) * height;
        opacity.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t v = std::clamp<std::int64_t>(comp.data[i] - low, 0, range);
            opacity[i] = static_cast<std::uint8_t>((v * 255 + range / 2) / range);
        }
        return;
    }
}

bool JpxCheck::Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

bool JpxCheck::Run(const std::string& path, bool codeStream) {
    // Declared before the codec, so it is destroyed after it and the error handler's pointer stays
    // valid. `damaged` adds whatever text has arrived by the time it is called.
    std::string message;
    const auto damaged = [&](const char* what) {
        return Fail(std::string("damaged JPEG 2000 file (") + what +
                    (message.empty() ? std::string() : ": openjpeg: " + message) + ")");
    };
    OpjStream stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    if (!stream) return Fail("cannot be read");
    OpjCodec codec(opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec) return Fail("not enough memory to read the file");
    opj_set_error_handler(codec.get(), KeepError, &message);
    opj_set_warning_handler(codec.get(), OpjIgnore, nullptr);
    opj_set_info_handler(codec.get(), OpjIgnore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // In strict mode openjpeg reports a truncated code stream as an error instead of returning the
    // part it could decode.
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE)) {
        return Fail("the JPEG 2000 decoder could not be set up");
    }

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    // Takes ownership before the result is tested, so an image left by a failed header read is
    // freed too.
    OpjImage image(raw);
    if (!header || !image) return damaged("unreadable header");
    // The extents are unsigned: without this test, a corner at or before the origin would give a
    // size of 0 or a huge one.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) return damaged("no image size");
    width = image->x1 - image->x0;
    height = image->y1 - image->y0;
    components = image->numcomps;

    // The fewest resolution levels any component has bounds how far the check can reduce.
    std::uint32_t levels = 33;
    bool transformed = false;
    {
        opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get());
        if (info == nullptr) return damaged("no code stream information");
        transformed = info->m_default_tile_info.mct != 0;
        // Without component information levels keeps its start value of 33, the most resolutions a
        // code stream can have.
        for (std::uint32_t c = 0; c < info->nbcomps && info->m_default_tile_info.tccp_info != nullptr; ++c) {
            levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
        }
        opj_destroy_cstr_info(&info);
    }
    // Counts the samples of all components after r halvings, with subsampling included: 4000 x
    // 3000 with two chroma components at 2 x 2 is 12 + 3 + 3 = 18 million at r = 0 and 4.5 million
    // at r = 1.
    const auto samples = [&](std::uint32_t r) {
        std::uint64_t total = 0;
        for (std::uint32_t c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            const std::uint64_t dx = std::max<std::uint32_t>(comp.dx, 1), dy = std::max<std::uint32_t>(comp.dy, 1);
            total += Reduced((width + dx - 1) / dx, r) * Reduced((height + dy - 1) / dy, r);
        }
        return total;
    };
    copyable = JpxReadersDrawRight(*image, codeStream, transformed, &notCopyableReason);
    // The pixels of such an image go into the page, so a lower resolution is no way out and the
    // limit applies to the full size.
    if (!copyable && samples(0) > kMaxDecodedSamples) {
        return Fail("the image cannot be copied (" + notCopyableReason + ") and is too large to decode (" +
                    std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }
    reduction = 0;
    while (copyable && samples(reduction) > kMaxCheckedSamples) {
        // A component with 6 resolutions can be reduced 5 times at most, so reaching 6 means that
        // even its smallest version is over the limit.
        if (++reduction >= levels) {
            return Fail("the image is too large to check (" + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels)");
        }
    }
    // The codec takes the reduction only after the header has been read, and it must be set before
    // decoding starts.
    if (reduction > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduction)) {
        return damaged("resolution levels");
    }
    if (!opj_decode(codec.get(), stream.get(), image.get())) return damaged("the image data cannot be decoded");
    if (!opj_end_decompress(codec.get(), stream.get())) return damaged("the code stream does not end properly");
    if (!copyable) return KeepPixels(*image, codeStream, transformed);
    // A reduced decode has fewer samples than width * height, so it cannot supply a mask of the
    // image's size.
    if (reduction == 0) KeepOpacity(*image);
    return true;
}

}  // namespace quorvel
