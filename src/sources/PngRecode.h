#pragma once
// Smaller PNG image data for a PDF Flate stream with PNG predictors (/Predictor 15): the rows are
// inflated and unfiltered, each row gets the filter that suits it, and the rows are deflated again
// at libdeflate's strongest level. The samples stay exactly what they were; only the filter bytes
// and the compression change, so the stream's dictionary stays as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Filtered rows held at once (with their filter bytes); larger images keep their data as they are.
inline constexpr std::size_t kMaxRecodedPngRows = std::size_t{256} << 20;

struct PngRows {
    std::size_t rowBytes = 0;       // one row's samples, without its filter byte
    std::uint32_t height = 0;
    unsigned bytesPerPixel = 1;     // the filters' step: whole bytes of one pixel, at least 1
    bool filterNone = false;        // also try no filter at all (palette and below 8 bits a sample)
};

// The zlib stream of the same rows, when it is smaller than the `size` bytes at `zlib`; empty when
// the data are kept: nothing smaller, data that do not inflate to exactly `rows`' rows or carry an
// unknown filter, or an image too large to hold.
std::vector<std::uint8_t> RecodePngData(const std::uint8_t* zlib, std::size_t size, const PngRows& rows);

}  // namespace quorvel
