#pragma once
// A check of a PNG's image data as they are copied unopened into a PDF: the zlib stream is
// inflated piece by piece into a small scratch buffer (nothing is kept), and the data pass only
// when the stream is whole (its Adler-32 checksum included) and inflates to exactly the rows the
// header promises, each starting with a valid filter type. Bytes after the end of the zlib
// stream are allowed, as decoders ignore them.
//
// The inflater is ISA-L's: streamed like zlib's, and more than twice as fast on photographs,
// which matters because the check is most of what pass-through costs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct inflate_state;

namespace quorvel {

class PngDataCheck {
public:
    // `rowBytes`: bytes of one row's samples, without its filter byte.
    PngDataCheck(std::uint64_t rowBytes, std::uint32_t rows);
    ~PngDataCheck();
    PngDataCheck(const PngDataCheck&) = delete;
    PngDataCheck& operator=(const PngDataCheck&) = delete;

    // The next compressed bytes. Stops looking once a fault is found.
    void Feed(const std::uint8_t* bytes, std::size_t count);
    // After the last byte: true when the data are sound, else Error() says why.
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string error);
    void Inspect(const std::uint8_t* bytes, std::size_t count);

    std::unique_ptr<inflate_state> state_;
    bool ended_ = false;
    bool failed_ = false;
    std::uint64_t stride_;           // filter byte + samples
    std::uint64_t expected_;         // inflated bytes the rows take
    std::uint64_t produced_ = 0;
    std::unique_ptr<std::uint8_t[]> scratch_;
    std::string error_;
};

}  // namespace quorvel
