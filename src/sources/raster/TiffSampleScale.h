#pragma once
// One TIFF sample as an 8-bit intensity, for every sample layout the reader takes apart itself:
// unsigned integers of 1 to 64 bits scaled onto 0-255, signed integers with their range mapped
// onto 0-255 (the most negative value 0, the most positive 255), and floating-point samples of
// 16, 24, 32 or 64 bits clamped to a range ([0, 1] unless SetRange says otherwise) and scaled.
//
// Rows are as libtiff decodes them: samples of 16, 24, 32 and 64 bits in the machine's byte
// order, every other width as a bit string, most significant bit first.
#include <cstdint>
#include <string>

namespace quorvel {

class TiffSampleScale {
public:
    // `format` is the SampleFormat tag (1 unsigned, 2 signed, 3 floating point; anything else is
    // read as unsigned).
    TiffSampleScale(unsigned bits, unsigned format);

    // Empty when the layout can be read, otherwise why not, in plain words.
    static std::string Unsupported(unsigned bits, unsigned format);

    // The raw bits of sample `index` of `row` (at most 64).
    std::uint64_t Raw(const std::uint8_t* row, std::uint64_t index) const;
    // Sample `index` of `row` as 0..255.
    std::uint8_t operator()(const std::uint8_t* row, std::uint64_t index) const { return Scale(Raw(row, index)); }
    std::uint8_t Scale(std::uint64_t raw) const;

    // Floating-point samples only: the value of the raw bits (NaN for other formats), and the
    // range shown from black to white.
    double Value(std::uint64_t raw) const;
    void SetRange(double low, double high);

private:
    unsigned bits_;
    unsigned format_;
    double low_ = 0;
    double high_ = 1;
};

}  // namespace quorvel
