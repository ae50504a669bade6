#pragma once
// Checks a JPEG 2000 file with openjpeg before its code stream is copied into a PDF unchanged:
// the header is read and the code stream decoded, so a damaged or truncated file gives no page
// (with openjpeg's reason) rather than a page that viewers fail on. Truncated code streams are
// errors, not partial images.
//
// Memory stays bounded whatever size the file declares: the decoded samples are held as 32-bit
// integers, so an image with more than kMaxCheckedSamples samples is decoded at a reduced
// resolution (every packet is still parsed, the finest levels' coefficients are not decoded);
// one that stays beyond it at its coarsest level is refused. The caller refuses, before the check,
// files whose tiles exceed kMaxTileSamples (openjpeg's structures for a tile grow with its full
// size) or that declare more than kMaxTileComponents tiles x components (openjpeg sets up a few
// KiB for each while it reads the header).
#include <cstdint>
#include <string>
#include <vector>

typedef struct opj_image opj_image_t;

namespace quorvel {

// Whether PDF readers (poppler, MuPDF) draw the image right when its JPEG 2000 data are copied
// into a /JPXDecode image, judged from the header openjpeg read (the SIZ segment's components
// and subsampling, and for a JP2/JPX file its colour specification): components sampled at other
// spacings than the image's (YCbCr with subsampled colour, as cameras write it) are drawn with
// wrong colours or not at all, and a bare code stream needs 1, 3 or 4 components (gray, RGB,
// CMYK) for its image to name a colour space. Four components whose first three are coded with
// the multiple component transform (`transformed`: it is made for red, green and blue) are
// colour and opacity, not CMYK, as other decoders take them. False with the reason in `why`
// (when given).
bool JpxReadersDrawRight(const opj_image_t& header, bool codeStream, bool transformed, std::string* why = nullptr);

class JpxCheck {
public:
    static constexpr std::uint64_t kMaxCheckedSamples = std::uint64_t{16} << 20;
    // Largest image (samples of all components) decoded in full when it cannot be copied.
    static constexpr std::uint64_t kMaxDecodedSamples = std::uint64_t{64} << 20;
    // Largest tile (samples of all components at full resolution) the check takes on.
    static constexpr std::uint64_t kMaxTileSamples = std::uint64_t{512} << 20;
    // Most tiles times components a file may declare.
    static constexpr std::uint64_t kMaxTileComponents = std::uint64_t{1} << 14;

    // `codeStream`: a bare code stream; else the JP2/JPX file format.
    bool Run(const std::string& path, bool codeStream);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    // Resolution levels left out of the check (0: the image was decoded in full).
    std::uint32_t reduction = 0;
    // The opacity channel scaled to 8 bits (width x height, top row first), kept when the file
    // has one, the image was decoded in full and the channel is not subsampled; else empty.
    std::vector<std::uint8_t> opacity;
    // False when readers would not draw the copied data right (see JpxReadersDrawRight): the
    // image is then decoded in full into `pixels` (8 bits, `channels` of them per pixel: 1 gray
    // or 3 red, green, blue; width x height, top row first; CMYK brought to red, green, blue),
    // its opacity into `opacity`.
    bool copyable = true;
    std::string notCopyableReason;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string reason);
    void KeepOpacity(const opj_image_t& image);
    bool KeepPixels(const opj_image_t& image, bool codeStream, bool transformed);
    std::string error_;
};

}  // namespace quorvel
