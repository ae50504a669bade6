#pragma once
// Reads the rows of the current page of an open TIFF file block by block (a strip, or one row of
// tiles), top to bottom, every plane of the block at once: for separate planes each plane's
// samples of the same rows side by side. Tiles are put together into whole rows.
//
// Before anything large is allocated, Begin checks that the page's compressed data can possibly
// hold it: each strip or tile gets the bytes the file really has for it (a byte count that runs
// past the end of the file counts only up to the end), and those bytes, expanded by the most the
// page's compression can give, must reach the strip's or tile's decoded size. A tiny file that
// declares a huge page is refused here, before the raster exists.
#include <cstdint>
#include <memory>
#include <string>

struct tiff;

namespace quorvel {

class TiffBlockReader {
public:
    // Decoded size of the page in bytes for `planes` planes of `planeRowBytes` per row; used to
    // refuse a page whose data cannot fill it. Empty when it can, else why not.
    static std::string CheckDataCanFill(tiff* tif, std::uint32_t height, std::uint32_t rowsPerStrip,
                                        std::uint64_t planeRowBytes);

    // Prepares reading: `planes` is 1 for contiguous samples, else the number of planes read
    // (from plane 0). False with `error` when the buffers would be too large.
    bool Begin(tiff* tif, std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip,
               std::uint16_t planes, std::uint64_t planeRowBytes, std::string& error);

    // Decodes the next block; `first` and `count` give its rows. False at the end (count 0) or
    // on a decoding error (`error` set).
    bool Next(std::uint32_t& first, std::uint32_t& count, std::string& error);

    // Row `r` of the block (0 = its first row), plane `plane`.
    const std::uint8_t* Row(std::uint16_t plane, std::uint32_t r) const {
        return buffer_.get() + (static_cast<std::size_t>(plane) * blockRows_ + r) * pitch_;
    }

private:
    tiff* tif_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t blockRows_ = 0;
    std::uint32_t nextRow_ = 0;
    std::uint16_t planes_ = 1;
    std::uint64_t rowBytes_ = 0;
    std::size_t pitch_ = 0;
    bool tiled_ = false;
    std::uint32_t tileWidth_ = 0;
    std::uint64_t tileRowSize_ = 0;
    std::uint64_t tileColumns_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<std::uint8_t[]> tile_;
    std::size_t tileBytes_ = 0;
};

}  // namespace quorvel
