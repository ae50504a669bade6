/*
 * Turns one sample of a decoded TIFF row into an intensity of 0 to 255. Raw lifts the sample's
 * bits out of the row, and Scale maps them by sample format: integers go through ScaleUnsigned,
 * floats through Value and ScaleUnit. The constructor checks nothing, so a layout has to pass
 * Unsupported first; zero bits would make the shifts invalid. SetRange affects only floats and has
 * to come before the scaling it should influence.
 */
#include "sources/raster/TiffSampleScale.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// Copying the bytes avoids a misaligned read, since a sample may start at any address.
template <class T>
T Native(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Unsigned value of `bits` bits onto 0..255, rounded.
std::uint8_t ScaleUnsigned(std::uint64_t v, unsigned bits) {
    if (bits == 8) return static_cast<std::uint8_t>(v);
    // Without this cut, v * 255 could overflow 64 bits, and a 64-bit shift for max would be
    // undefined.
    if (bits > 32) {  // the top 32 bits carry everything an 8-bit result can show
        v >>= bits - 32;
        bits = 32;
    }
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    // Adding half of max rounds to nearest: 10-bit 512 gives (130560 + 511) / 1023 = 128, where
    // plain division gives 127.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

// A float of `exponentBits` and `mantissaBits` (IEEE-like: biased exponent, hidden bit) as double.
double SmallFloat(std::uint64_t v, unsigned exponentBits, unsigned mantissaBits) {
    const bool negative = (v >> (exponentBits + mantissaBits)) & 1;
    const auto exponent = static_cast<int>((v >> mantissaBits) & ((1u << exponentBits) - 1));
    const std::uint64_t mantissa = v & ((std::uint64_t{1} << mantissaBits) - 1);
    const int bias = (1 << (exponentBits - 1)) - 1;
    double value;
    if (exponent == 0) {
        // Zero and subnormals have no hidden bit and share the exponent 1 - bias.
        value = std::ldexp(static_cast<double>(mantissa), 1 - bias - static_cast<int>(mantissaBits));
    } else if (exponent == (1 << exponentBits) - 1) {
        value = mantissa ? NAN : INFINITY;
    } else {
        // With 5 and 10 bits, 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^(15 - 15 - 10) =
        // 1.
        value = std::ldexp(static_cast<double>(mantissa | (std::uint64_t{1} << mantissaBits)),
                           exponent - bias - static_cast<int>(mantissaBits));
    }
    return negative ? -value : value;
}

std::uint8_t ScaleUnit(double value) {
    if (!(value > 0)) return 0;  // NaN too
    if (value >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255));
}

}  // namespace

TiffSampleScale::TiffSampleScale(unsigned bits, unsigned format) : bits_(bits), format_(format) {}

std::string TiffSampleScale::Unsupported(unsigned bits, unsigned format) {
    if (bits == 0) return "samples of 0 bits are not supported";
    if (format == 3) {
        if (bits == 16 || bits == 24 || bits == 32 || bits == 64) return "";
        return "floating-point samples of " + std::to_string(bits) + " bits are not supported";
    }
    if (bits > 64) return "samples of " + std::to_string(bits) + " bits are not supported";
    return "";
}

std::uint64_t TiffSampleScale::Raw(const std::uint8_t* row, std::uint64_t index) const {
    switch (bits_) {
        case 8: return row[index];
        case 16: return Native<std::uint16_t>(row + 2 * index);
        case 32: return Native<std::uint32_t>(row + 4 * index);
        case 64: return Native<std::uint64_t>(row + 8 * index);
        case 24: {
            const std::uint8_t* p = row + 3 * index;
            return std::endian::native == std::endian::little
                       ? p[0] | (std::uint64_t{p[1]} << 8) | (std::uint64_t{p[2]} << 16)
                       : p[2] | (std::uint64_t{p[1]} << 8) | (std::uint64_t{p[0]} << 16);
        }
        default: break;
    }
    // A bit string, most significant bit first.
    std::uint64_t bit = index * bits_;
    std::uint64_t v = 0;
    unsigned left = bits_;
    while (left > 0) {
        const unsigned inByte = 8 - static_cast<unsigned>(bit % 8);
        const unsigned take = left < inByte ? left : inByte;
        const unsigned byte = row[bit / 8];
        // Takes the unread high bits of each byte first. For 12-bit sample 1, bit starts at 12:
        // the low 4 bits of byte 1, then all 8 of byte 2.
        v = (v << take) | ((byte >> (inByte - take)) & ((1u << take) - 1));
        bit += take;
        left -= take;
    }
    return v;
}

double TiffSampleScale::Value(std::uint64_t raw) const {
    if (format_ != 3) return NAN;
    switch (bits_) {
        case 16: return SmallFloat(raw, 5, 10);
        case 24: return SmallFloat(raw, 7, 16);
        case 32: return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
        case 64: return std::bit_cast<double>(raw);
        default: return NAN;
    }
}

void TiffSampleScale::SetRange(double low, double high) {
    // An unusable range leaves the previous one in place, so Scale never divides by zero.
    if (std::isfinite(low) && std::isfinite(high) && high > low) {
        low_ = low;
        high_ = high;
    }
}

std::uint8_t TiffSampleScale::Scale(std::uint64_t raw) const {
    switch (format_) {
        // In 8 bits, -128 (0x80) becomes 0, -1 becomes 127 and 127 becomes 255.
        case 2: return ScaleUnsigned(raw ^ (std::uint64_t{1} << (bits_ - 1)), bits_);  // sign bit flipped
        case 3: {
            const double v = Value(raw);
            return ScaleUnit(low_ == 0 && high_ == 1 ? v : (v - low_) / (high_ - low_));
        }
        default: return ScaleUnsigned(raw, bits_);
    }
}

}  // namespace quorvel
