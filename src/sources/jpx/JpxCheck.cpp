#include "sources/jpx/JpxCheck.h"

#include <algorithm>
#include <memory>

#include <openjpeg.h>

#include "platform/PrintableText.h"

namespace quorvel {

namespace {

// The first error openjpeg reports; warnings and information are dropped.
void KeepError(const char* message, void* data) {
    auto* text = static_cast<std::string*>(data);
    if (!text->empty() || message == nullptr) return;
    *text = PrintableText(message);
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
}
void Ignore(const char*, void*) {}

struct StreamFree {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecFree {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageFree {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

std::uint64_t Reduced(std::uint64_t extent, std::uint32_t levels) {
    return (extent + (std::uint64_t{1} << levels) - 1) >> levels;
}

}  // namespace

void JpxCheck::KeepOpacity(const opj_image_t& image) {
    opacity.clear();
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (comp.alpha == 0) continue;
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
    std::string message;
    const auto damaged = [&](const char* what) {
        return Fail(std::string("damaged JPEG 2000 file (") + what +
                    (message.empty() ? std::string() : ": openjpeg: " + message) + ")");
    };
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    if (!stream) return Fail("cannot be read");
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec) return Fail("not enough memory to read the file");
    opj_set_error_handler(codec.get(), KeepError, &message);
    opj_set_warning_handler(codec.get(), Ignore, nullptr);
    opj_set_info_handler(codec.get(), Ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE)) {
        return Fail("the JPEG 2000 decoder could not be set up");
    }

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageFree> image(raw);
    if (!header || !image) return damaged("unreadable header");
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) return damaged("no image size");
    width = image->x1 - image->x0;
    height = image->y1 - image->y0;
    components = image->numcomps;

    // The fewest resolution levels any component has bounds how far the check can reduce.
    std::uint32_t levels = 33;
    {
        opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get());
        if (info == nullptr) return damaged("no code stream information");
        for (std::uint32_t c = 0; c < info->nbcomps && info->m_default_tile_info.tccp_info != nullptr; ++c) {
            levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
        }
        opj_destroy_cstr_info(&info);
    }
    const auto samples = [&](std::uint32_t r) {
        std::uint64_t total = 0;
        for (std::uint32_t c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            const std::uint64_t dx = std::max<std::uint32_t>(comp.dx, 1), dy = std::max<std::uint32_t>(comp.dy, 1);
            total += Reduced((width + dx - 1) / dx, r) * Reduced((height + dy - 1) / dy, r);
        }
        return total;
    };
    reduction = 0;
    while (samples(reduction) > kMaxCheckedSamples) {
        if (++reduction >= levels) {
            return Fail("the image is too large to check (" + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels)");
        }
    }
    if (reduction > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduction)) {
        return damaged("resolution levels");
    }
    if (!opj_decode(codec.get(), stream.get(), image.get())) return damaged("the image data cannot be decoded");
    if (!opj_end_decompress(codec.get(), stream.get())) return damaged("the code stream does not end properly");
    if (reduction == 0) KeepOpacity(*image);
    return true;
}

}  // namespace quorvel
