#pragma once
// libheif, loaded when the first HEIF file is opened instead of when the program starts. The
// library and the codecs it brings (libde265, x265, libaom, dav1d) are about a third of the
// time every run spends starting, and most runs hold no HEIF file.
#include <string>

#include <libheif/heif.h>

namespace quorvel {

// The libheif functions the converter calls.
#define QUORVEL_HEIF_FUNCTIONS(F)                                                                        \
    F(heif_context_alloc) F(heif_context_free) F(heif_context_read_from_file)                           \
    F(heif_context_get_number_of_top_level_images) F(heif_context_get_list_of_top_level_image_IDs)      \
    F(heif_context_get_primary_image_ID) F(heif_context_get_image_handle)                               \
    F(heif_get_decoder_descriptors) F(heif_decoder_descriptor_get_id_name)                              \
    F(heif_image_handle_release) F(heif_image_handle_get_width) F(heif_image_handle_get_height)         \
    F(heif_image_handle_get_ispe_width) F(heif_image_handle_get_ispe_height)                            \
    F(heif_image_handle_has_alpha_channel) F(heif_image_handle_is_premultiplied_alpha)                  \
    F(heif_decoding_options_alloc) F(heif_decoding_options_free) F(heif_decode_image)                   \
    F(heif_image_release) F(heif_image_get_plane) F(heif_image_get_width) F(heif_image_get_height)      \
    F(heif_image_get_bits_per_pixel_range)

// The functions, each named as in the library.
struct HeifLibrary {
#define QUORVEL_HEIF_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_HEIF_FUNCTIONS(QUORVEL_HEIF_POINTER)
#undef QUORVEL_HEIF_POINTER
};

// The library, loaded on the first call (from any thread) and kept until the program ends; null
// when it cannot be loaded, with the reason in `error`.
const HeifLibrary* LoadHeifLibrary(std::string& error);

}  // namespace quorvel
