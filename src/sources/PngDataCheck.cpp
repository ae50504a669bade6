#include "sources/PngDataCheck.h"

#include <cstdio>

#include <isa-l/igzip_lib.h>

namespace quorvel {

namespace {

constexpr std::size_t kScratch = std::size_t{1} << 16;

std::string Count(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

PngDataCheck::PngDataCheck(std::uint64_t rowBytes, std::uint32_t rows)
    : state_(new inflate_state), stride_(rowBytes + 1), expected_(stride_ * rows), scratch_(new std::uint8_t[kScratch]) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // the zlib wrapper, its Adler-32 checksum verified
}

PngDataCheck::~PngDataCheck() = default;

bool PngDataCheck::Fail(std::string error) {
    if (!failed_) error_ = std::move(error);
    failed_ = true;
    return false;
}

// Looks at the filter byte of every row that starts inside this piece of inflated data.
void PngDataCheck::Inspect(const std::uint8_t* bytes, std::size_t count) {
    const std::uint64_t start = produced_;
    produced_ += count;
    if (produced_ > expected_) {
        Fail("damaged PNG image data (they hold more than the " + Count(expected_ / stride_) + " rows of the image)");
        return;
    }
    std::uint64_t next = (start + stride_ - 1) / stride_ * stride_;  // first row start at or after `start`
    for (; next < produced_; next += stride_) {
        if (bytes[next - start] > 4) {
            Fail("damaged PNG image data (row " + Count(next / stride_ + 1) + " has an unknown filter type)");
            return;
        }
    }
}

void PngDataCheck::Feed(const std::uint8_t* bytes, std::size_t count) {
    inflate_state& state = *state_;
    while (count > 0 && !failed_ && !ended_) {
        // ISA-L counts input in 32-bit units.
        const std::size_t slice = count > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : count;
        state.next_in = const_cast<std::uint8_t*>(bytes);
        state.avail_in = static_cast<std::uint32_t>(slice);
        // The inflater may take in more than it gives out in one call: it is called again as long
        // as it has input left or filled the whole scratch buffer.
        bool full = false;
        while ((state.avail_in > 0 || full) && !failed_ && !ended_) {
            state.next_out = scratch_.get();
            state.avail_out = static_cast<std::uint32_t>(kScratch);
            const int result = isal_inflate(&state);
            Inspect(scratch_.get(), kScratch - state.avail_out);
            full = state.avail_out == 0;
            if (result < 0) {
                Fail(result == ISAL_INCORRECT_CHECKSUM ? "damaged PNG image data (incorrect data check)"
                     : result == ISAL_INVALID_WRAPPER || result == ISAL_UNSUPPORTED_METHOD
                         ? "damaged PNG image data (incorrect header check)"
                         : "damaged PNG image data (invalid compressed data)");
            } else if (result == ISAL_NEED_DICT) {
                Fail("damaged PNG image data (a preset dictionary is not allowed)");
            } else if (state.block_state == ISAL_BLOCK_FINISH) {
                ended_ = true;
            }
        }
        bytes += slice;
        count -= slice;
    }
}

bool PngDataCheck::Finish() {
    if (failed_) return false;
    if (!ended_) return Fail("damaged PNG image data (the compressed stream is cut short)");
    if (produced_ < expected_) {
        return Fail("damaged PNG image data (they hold " + Count(produced_ / stride_) + " of the " +
                    Count(expected_ / stride_) + " rows of the image)");
    }
    return true;
}

}  // namespace quorvel
