#pragma once
// Reader of GIF files (through libgif) that composes every frame as a viewer shows it: each
// frame is drawn at its position onto a canvas that keeps what earlier frames left, its
// transparent index leaves the canvas as it was, and the frame before it is disposed of as it
// asked (kept; its area cleared to transparent, as browsers do rather than painting the
// background colour; or its area restored to what it covered). Local colour tables take
// precedence over the global one; an index past the end of the table is black. A frame with no
// colour table at all (neither its own nor a global one) is drawn with a default table, as
// browsers draw it: entry 0 black, entry 1 white, entry i the gray (i, i, i).
//
// The canvas is the logical screen, and what a frame draws past it is cut off, as browsers show
// it. Only a screen without size (some writers give 0 x 0) grows to hold the frames. Pixels no
// frame has drawn are transparent.
//
// Open reads the whole file structure once without decoding the pixels, so the number of frames
// is known from the start. Limits against files that claim far more than they hold, checked
// before anything large is allocated: a canvas above kUncheckedPixels must not exceed
// kPixelsPerByte pixels per byte of the file (LZW data cannot describe more), and never
// kMaxCanvasPixels; the frames together may give at most kPagePixelsPerByte page pixels per byte
// of the file (or kUncheckedTotalPixels), so a small file of thousands of tiny frames over a
// large screen cannot run for hours. Frames past that bound are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

namespace quorvel {

class GifReader {
public:
    static constexpr std::uint64_t kUncheckedPixels = std::uint64_t{1} << 22;
    static constexpr std::uint64_t kPixelsPerByte = 4096;
    static constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;
    static constexpr std::uint64_t kUncheckedTotalPixels = std::uint64_t{1} << 25;
    static constexpr std::uint64_t kPagePixelsPerByte = 1024;

    // The colours of a composed pixel: red, green, blue, and 0 (transparent) or 255 (opaque).
    struct Pixel {
        std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    };

    // The file in memory, read by libgif through a read procedure; one per pass.
    struct Input {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::size_t at = 0;
    };

    explicit GifReader(std::vector<std::uint8_t> data);
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    // Reads the file's structure and checks the bounds, nothing decoded or allocated for the
    // canvas. False (reason in Error) when it is not a GIF, has no frame, its first frame cannot
    // be read or its screen is out of bounds. A damaged later frame ends the frames before it.
    bool Survey();
    // Survey, then sets up the canvas and the decoder for NextFrame.
    bool Open();
    const std::string& Error() const { return error_; }

    int FrameCount() const { return static_cast<int>(frames_.size()); }
    // Why the frames stop after FrameCount (empty when the file simply ends).
    const std::string& StructureError() const { return structureError_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }

    // Decodes the next frame and draws it onto the canvas. False (reason in Error) when the frame
    // cannot be decoded: the frames after it are then unreachable.
    bool NextFrame();
    const std::vector<Pixel>& Canvas() const { return canvas_; }
    // The colour table the last frame was drawn with (red, green, blue per entry) and its
    // transparent index (-1: none); the page's palette starts from it.
    const std::vector<Pixel>& FrameColours() const { return colours_; }
    int FrameTransparentIndex() const { return transparent_; }

private:
    struct Frame {
        std::uint32_t left = 0, top = 0, width = 0, height = 0;
        std::uint32_t shownWidth = 0, shownHeight = 0;  // the part on the canvas, from left, top
        bool interlaced = false;
        int disposal = 0;
        int transparent = -1;
    };

    bool Fail(std::string reason);
    GifFileType* OpenDecoder(Input& input);
    bool Scan();
    bool DecodeFrame(const Frame& frame);

    std::vector<std::uint8_t> data_;
    Input scanInput_;
    Input decodeInput_;
    GifFileType* gif_ = nullptr;  // the decoding pass
    std::string error_;
    std::string structureError_;
    std::vector<Frame> frames_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t next_ = 0;  // the frame NextFrame decodes
    std::vector<Pixel> canvas_;
    std::vector<Pixel> saved_;  // what a "restore to previous" frame covered
    std::vector<std::uint8_t> indices_;
    std::vector<Pixel> colours_;
    int transparent_ = -1;
};

}  // namespace quorvel
