#pragma once
// openjpeg's streams, codecs and images, each freed by its own function when its owner goes.
#include <memory>

#include <openjpeg.h>

namespace quorvel {

struct OpjStreamFree {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpjCodecFree {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct OpjImageFree {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

using OpjStream = std::unique_ptr<opj_stream_t, OpjStreamFree>;
using OpjCodec = std::unique_ptr<opj_codec_t, OpjCodecFree>;
using OpjImage = std::unique_ptr<opj_image_t, OpjImageFree>;

// A message handler that drops openjpeg's messages.
inline void OpjIgnore(const char*, void*) {}

}  // namespace quorvel
