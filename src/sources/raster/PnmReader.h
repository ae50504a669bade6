#pragma once
// Reader of Netpbm images: PBM, PGM and PPM, plain (P1, P2, P3: numbers as text) and raw (P4,
// P5, P6: binary samples), with any maximum value from 1 to 65535 (two bytes per raw sample,
// most significant first, from 256 up). One file may hold several images one after the other;
// NextImage moves to each in turn.
//
// Rows are handed out one at a time, top row first, in the layouts the raster encoders take:
//   bitmap  ceil(width / 8) bytes, leftmost pixel in the most significant bit, 1 = black
//   gray    width bytes
//   colour  3 x width bytes of blue, green, red
// Samples are scaled onto 0..255 as (v x 255 + maxval / 2) / maxval (as the TIFF route scales
// its 16-bit samples); a sample above the maximum value is refused.
//
// Strict and bounds-safe: header numbers that are missing, zero or too large, a maximum value
// outside 1..65535, and images whose samples cannot fit in what is left of the file (raw: the
// exact raster size; plain: at least one character per sample) are refused before anything is
// allocated, so the largest buffer is one row of an image the file can actually hold. PAM (P7)
// and other signatures are refused.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

enum class PnmKind { Bitmap, Gray, Colour };

class PnmReader {
public:
    // `file` is open for reading at its start and holds `fileSize` bytes; it stays the caller's.
    PnmReader(std::FILE* file, std::uint64_t fileSize);

    // Reads the header of the next image. False at the end of the file (AtEnd, Error empty; an
    // empty file is an error) or, with a reason in Error, when what follows is not a readable
    // image. The rows of the previous image
    // must all have been read (ReadRow or SkipRows).
    bool NextImage();
    bool AtEnd() const { return atEnd_; }
    const std::string& Error() const { return error_; }

    PnmKind Kind() const { return kind_; }
    bool Plain() const { return plain_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::uint32_t MaxValue() const { return maxValue_; }

    // The next row of the current image; valid until the next call. Null (reason in Error) when
    // the data end early or hold a value that is not allowed, or when every row has been read.
    const std::uint8_t* ReadRow();
    // Reads the rows not read yet, so that the next image can follow. False as ReadRow.
    bool SkipRows();

private:
    int Get();  // next byte, -1 at the end of the file
    bool Fill();
    bool SkipSpaceAndComments();
    bool ReadNumber(const char* what, std::uint32_t& value);
    bool ReadRaw(std::uint8_t* out, std::size_t count);
    bool ReadPlainSample(std::uint32_t& value);
    bool Sample(std::uint32_t raw, std::uint8_t& value);
    bool Fail(std::string reason);
    std::uint64_t Remaining() const { return fileSize_ - consumed_; }

    std::FILE* file_;
    std::uint64_t fileSize_;
    std::uint64_t consumed_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;

    std::string error_;
    bool atEnd_ = false;
    PnmKind kind_ = PnmKind::Bitmap;
    bool plain_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t maxValue_ = 1;
    std::uint32_t rowsRead_ = 0;
    int imageIndex_ = 0;
    bool started_ = false;
    std::vector<std::uint8_t> raw_;  // one raw row as stored
    std::vector<std::uint8_t> row_;  // one row as handed out
};

}  // namespace quorvel
