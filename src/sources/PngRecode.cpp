#include "sources/PngRecode.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <libdeflate.h>

namespace quorvel {

namespace {

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The predictor of filter `type` for byte i of a row: left, up, upper left.
std::uint8_t Predict(int type, int left, int up, int upperLeft) {
    switch (type) {
        case 1: return static_cast<std::uint8_t>(left);
        case 2: return static_cast<std::uint8_t>(up);
        case 3: return static_cast<std::uint8_t>((left + up) / 2);
        case 4: return static_cast<std::uint8_t>(Paeth(left, up, upperLeft));
        default: return 0;
    }
}

// Undoes the filters of `filtered` (rows of 1 + rowBytes) in place into plain rows (rowBytes each,
// in `plain`); false for an unknown filter type.
bool Unfilter(const std::vector<std::uint8_t>& filtered, const PngRows& rows, std::vector<std::uint8_t>& plain) {
    const std::size_t n = rows.rowBytes, step = rows.bytesPerPixel;
    plain.assign(n * rows.height, 0);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* in = &filtered[y * (n + 1)];
        const int type = in[0];
        if (type > 4) return false;
        std::uint8_t* row = &plain[y * n];
        const std::uint8_t* above = y > 0 ? row - n : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= step ? row[i - step] : 0;
            const int up = above ? above[i] : 0;
            const int upperLeft = above && i >= step ? above[i - step] : 0;
            row[i] = static_cast<std::uint8_t>(in[1 + i] + Predict(type, left, up, upperLeft));
        }
    }
    return true;
}

// Filters plain row y with filter `type` into `out` (1 + rowBytes).
void Filter(const std::vector<std::uint8_t>& plain, const PngRows& rows, std::uint32_t y, int type, std::uint8_t* out) {
    const std::size_t n = rows.rowBytes, step = rows.bytesPerPixel;
    const std::uint8_t* row = &plain[y * n];
    const std::uint8_t* above = y > 0 ? row - n : nullptr;
    out[0] = static_cast<std::uint8_t>(type);
    for (std::size_t i = 0; i < n; ++i) {
        const int left = i >= step ? row[i - step] : 0;
        const int up = above ? above[i] : 0;
        const int upperLeft = above && i >= step ? above[i - step] : 0;
        out[1 + i] = static_cast<std::uint8_t>(row[i] - Predict(type, left, up, upperLeft));
    }
}

// Every row with the filter whose output bytes, read as signed, add up to the least: the usual
// measure of which filter leaves the least to code.
std::vector<std::uint8_t> FilterEachRowBest(const std::vector<std::uint8_t>& plain, const PngRows& rows) {
    const std::size_t stride = rows.rowBytes + 1;
    std::vector<std::uint8_t> out(stride * rows.height), trial(stride);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        std::uint64_t best = ~std::uint64_t{0};
        for (int type = 0; type <= 4; ++type) {
            Filter(plain, rows, y, type, trial.data());
            std::uint64_t sum = 0;
            for (std::size_t i = 1; i < stride; ++i) sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(trial[i])));
            if (sum < best) {
                best = sum;
                std::copy(trial.begin(), trial.end(), out.begin() + static_cast<std::ptrdiff_t>(y * stride));
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> FilterNone(const std::vector<std::uint8_t>& plain, const PngRows& rows) {
    const std::size_t stride = rows.rowBytes + 1;
    std::vector<std::uint8_t> out(stride * rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(y * rows.rowBytes), rows.rowBytes,
                    out.begin() + static_cast<std::ptrdiff_t>(y * stride + 1));
    }
    return out;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::vector<std::uint8_t> RecodePngData(const std::uint8_t* zlib, std::size_t size, const PngRows& rows) {
    if (rows.rowBytes == 0 || rows.height == 0 || rows.bytesPerPixel == 0) return {};
    std::size_t total = 0;
    if (__builtin_mul_overflow(rows.rowBytes + 1, std::size_t{rows.height}, &total) || total > kMaxRecodedPngRows) return {};
    std::vector<std::uint8_t> filtered(total);
    {
        const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
        if (!inflater) return {};
        // Exactly the rows, no more and no fewer.
        if (libdeflate_zlib_decompress(inflater.get(), zlib, size, filtered.data(), total, nullptr) != LIBDEFLATE_SUCCESS) {
            return {};
        }
    }
    std::vector<std::uint8_t> plain;
    if (!Unfilter(filtered, rows, plain)) return {};

    const std::unique_ptr<libdeflate_compressor, CompressorFree> deflater(libdeflate_alloc_compressor(12));
    if (!deflater) return {};
    std::vector<std::uint8_t> best;
    const auto attempt = [&](const std::vector<std::uint8_t>& candidate) {
        std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(deflater.get(), candidate.size()));
        const std::size_t length = libdeflate_zlib_compress(deflater.get(), candidate.data(), candidate.size(), out.data(), out.size());
        if (length == 0 || length >= size || (!best.empty() && length >= best.size())) return;
        out.resize(length);
        best = std::move(out);
    };
    // The file's own filters may be the better choice (some coders try every one); then each row's
    // best filter by measure, and for palette and small samples no filter at all.
    attempt(filtered);
    attempt(FilterEachRowBest(plain, rows));
    if (rows.filterNone) attempt(FilterNone(plain, rows));
    return best;
}

}  // namespace quorvel
