#pragma once
// A HEIF container (HEIC, AVIF) opened through libheif: its top-level images, the primary one
// first and the others in file order (thumbnails, alpha planes and depth maps are not top-level
// images, so they never become pages), and each one decoded to 8-bit RGB or RGBA as a viewer
// shows it: rotation, mirroring and the clean-aperture crop of the file applied.
//
// Sizes are checked before anything is decoded; an image whose decoded form would not fit the
// memory budget is refused with a reason, as is any damage libheif or its decoders report.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct heif_context;
struct heif_image;

namespace quorvel {

struct HeifLibrary;

class HeifFile {
public:
    // Largest decoded image accepted (width x height x 4 bytes).
    static constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;
    // Largest side accepted: what the JPEG coder takes.
    static constexpr std::uint32_t kMaxSide = 65500;

    // One decoded image. Rows are `stride` bytes apart; each pixel is RGB or, with alpha, RGBA
    // (colour not premultiplied by alpha).
    struct Picture {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool alpha = false;
        const std::uint8_t* pixels = nullptr;
        std::size_t stride = 0;
        std::unique_ptr<heif_image, void (*)(const heif_image*)> image{nullptr, nullptr};
    };

    HeifFile();
    ~HeifFile();
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    // Reads the container's structure. False with Error() when it is not a readable HEIF file (or
    // when libheif cannot be loaded).
    bool Open(const std::string& path);
    // The top-level images, primary first.
    const std::vector<std::uint32_t>& Images() const { return images_; }
    // Decodes image `id` into `picture`, as shown (rotation, mirroring and crop applied) or, with
    // `asStored`, as coded. False with Error() when it cannot be decoded.
    bool Decode(std::uint32_t id, Picture& picture, bool asStored = false);
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string reason);

    const HeifLibrary* heif_ = nullptr;  // null when libheif cannot be loaded (error_ says why)
    heif_context* context_ = nullptr;
    std::vector<std::uint32_t> images_;
    std::string error_;
};

}  // namespace quorvel
