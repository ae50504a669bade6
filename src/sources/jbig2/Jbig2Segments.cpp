#include "sources/jbig2/Jbig2Segments.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel::jbig2 {

namespace {

// One row of the image, zero-padded: one byte before the first pixel and two after the last,
// with the bits past the width cleared, so the context window can read its neighbours freely.
class PaddedRow {
public:
    explicit PaddedRow(std::size_t rowBytes) : bytes_(rowBytes + 3, 0) {}
    const std::uint8_t* Pixels() const { return bytes_.data() + 1; }
    void Load(const std::uint8_t* row, std::size_t rowBytes, std::uint32_t width) {
        std::memcpy(bytes_.data() + 1, row, rowBytes);
        if (width % 8 != 0) bytes_[rowBytes] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Generic region decoding run in the encoder's direction, template 0. The 16-pixel context,
// in the standard's bit order (so the context numbers are those a decoder forms):
//   bits 15..11  two rows up, x-2 .. x+2   (x+2 is the adaptive pixel A3, x-2 is A4)
//   bits 10..4   one row up,  x-3 .. x+3   (x-3 is A2, x+3 is A1)
//   bits 3..0    this row,    x-4 .. x-1
// Moving one pixel right shifts each row's field left by one: the oldest pixel of each field
// drops out, and the pixel just coded, pixel x+4 of the row above and pixel x+3 two rows up come
// in. So the context is updated with one mask, one shift and three new bits per pixel.
// Where the whole neighbourhood and the pixels ahead are white, runs of white pixels in the
// all-white context are coded in bulk (the same code the pixel-by-pixel path would produce).
constexpr std::uint32_t kKeptWhenMovingRight = 0x7BF7;

template <int J>
inline std::uint32_t CodePixel(MqEncoder& coder, MqEncoder::State* states, std::uint32_t context,
                               std::uint32_t pixels, std::uint32_t above, std::uint32_t twoAbove) {
    const std::uint32_t bit = (pixels >> (7 - J)) & 1;
    coder.Encode(states[context], static_cast<int>(bit));
    return ((context & kKeptWhenMovingRight) << 1) | bit | (((above >> (11 - J)) & 1) << 4) |
           (((twoAbove >> (12 - J)) & 1) << 11);
}

template <int... J>
inline std::uint32_t CodeByte(MqEncoder& coder, MqEncoder::State* states, std::uint32_t context,
                              std::uint32_t pixels, std::uint32_t above, std::uint32_t twoAbove,
                              std::integer_sequence<int, J...>) {
    ((context = CodePixel<J>(coder, states, context, pixels, above, twoAbove)), ...);
    return context;
}

void CodeGenericBitmapImpl(const RowSource& rows, std::uint32_t width, std::uint32_t height, MqEncoder& coder,
                           MqEncoder::State* states) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t fullBytes = width / 8;
    PaddedRow buffers[3] = {PaddedRow(rowBytes), PaddedRow(rowBytes), PaddedRow(rowBytes)};
    PaddedRow* up2 = &buffers[0];
    PaddedRow* up1 = &buffers[1];
    PaddedRow* current = &buffers[2];

    for (std::uint32_t y = 0; y < height; ++y) {
        current->Load(rows(y), rowBytes, width);
        const std::uint8_t* c = current->Pixels();
        const std::uint8_t* r1 = up1->Pixels();
        const std::uint8_t* r2 = up2->Pixels();

        // At x = 0: pixels 0..3 of the row above and 0..2 of the row above that.
        std::uint32_t context = (static_cast<std::uint32_t>(r2[0] >> 5) << 11) | (static_cast<std::uint32_t>(r1[0] >> 4) << 4);
        for (std::size_t k = 0; k < rowBytes; ++k) {
            if (context == 0 && MqEncoder::MoreProbableSymbol(states[0]) == 0) {
                std::size_t end = k;
                while (end < rowBytes && (c[end] | r1[end] | r2[end] | r1[end + 1] | r2[end + 1]) == 0) ++end;
                if (end > k) {
                    const std::size_t pixels = std::min<std::size_t>((end - k) * 8, width - k * 8);
                    coder.EncodeMpsRun(states[0], static_cast<std::uint32_t>(pixels));
                    k = end;
                    if (k == rowBytes) break;
                    // Everything before byte k is white, and byte k of the rows above too: the
                    // context stays 0.
                }
            }
            const std::uint32_t above = (static_cast<std::uint32_t>(r1[k]) << 8) | r1[k + 1];
            const std::uint32_t twoAbove = (static_cast<std::uint32_t>(r2[k]) << 8) | r2[k + 1];
            if (k < fullBytes) {
                context = CodeByte(coder, states, context, c[k], above, twoAbove, std::make_integer_sequence<int, 8>{});
            } else {
                // The last, partial byte of the row.
                const std::uint32_t pixels = c[k];
                for (std::uint32_t j = 0; j < width % 8; ++j) {
                    const std::uint32_t bit = (pixels >> (7 - j)) & 1;
                    coder.Encode(states[context], static_cast<int>(bit));
                    context = ((context & kKeptWhenMovingRight) << 1) | bit | (((above >> (11 - j)) & 1) << 4) |
                              (((twoAbove >> (12 - j)) & 1) << 11);
                }
            }
        }
        PaddedRow* oldest = up2;
        up2 = up1;
        up1 = current;
        current = oldest;
    }
}

}  // namespace

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutUint16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::size_t PutSegmentHeader(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint8_t type,
                             const std::vector<std::uint32_t>& referredTo, std::uint32_t page,
                             std::uint32_t dataLength) {
    PutUint32(out, number);
    const bool longPage = page > 0xFF;
    out.push_back(static_cast<std::uint8_t>(type | (longPage ? 0x40 : 0x00)));
    const std::size_t count = referredTo.size();
    if (count <= 4) {
        out.push_back(static_cast<std::uint8_t>(count << 5));  // nothing retained
    } else {
        PutUint32(out, 0xE0000000u | static_cast<std::uint32_t>(count));
        out.insert(out.end(), (count + 8) / 8, 0x00);  // retention bits: this segment and each referred one
    }
    for (const std::uint32_t referred : referredTo) {
        if (number <= 256) {
            out.push_back(static_cast<std::uint8_t>(referred));
        } else if (number <= 65536) {
            PutUint16(out, static_cast<std::uint16_t>(referred));
        } else {
            PutUint32(out, referred);
        }
    }
    if (longPage) {
        PutUint32(out, page);
    } else {
        out.push_back(static_cast<std::uint8_t>(page));
    }
    const std::size_t lengthAt = out.size();
    PutUint32(out, dataLength);
    return lengthAt;
}

void PatchLength(std::vector<std::uint8_t>& out, std::size_t lengthAt) {
    const std::uint32_t length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

void PutPageInformation(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint32_t width,
                        std::uint32_t height, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre) {
    constexpr std::uint32_t kPageInformationLength = 19;
    PutSegmentHeader(out, number, kPageInformation, {}, 1, kPageInformationLength);
    PutUint32(out, width);
    PutUint32(out, height);
    PutUint32(out, xPixelsPerMetre);
    PutUint32(out, yPixelsPerMetre);
    out.push_back(0x01);  // eventually lossless; default pixel 0 (white); combination OR
    PutUint16(out, 0x0000);  // not striped
}

void PutRegionInformation(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                          std::uint32_t x, std::uint32_t y) {
    PutUint32(out, width);
    PutUint32(out, height);
    PutUint32(out, x);
    PutUint32(out, y);
    out.push_back(0x00);  // combination operator OR
}

void PutNominalAdaptivePixels(std::vector<std::uint8_t>& out) {
    const std::uint8_t adaptivePixels[8] = {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    out.insert(out.end(), adaptivePixels, adaptivePixels + 8);
}

void CodeGenericBitmap(const RowSource& rows, std::uint32_t width, std::uint32_t height, MqEncoder& coder,
                       MqEncoder::State* states) {
    CodeGenericBitmapImpl(rows, width, height, coder, states);
}

std::vector<std::uint8_t> GenericRegionData(const RowSource& rows, std::uint32_t width, std::uint32_t height,
                                            std::uint32_t x, std::uint32_t y) {
    std::vector<std::uint8_t> out;
    out.reserve(64 + (static_cast<std::size_t>(width) + 7) / 8 * height / 16);
    PutRegionInformation(out, width, height, x, y);
    out.push_back(0x00);  // arithmetic coding, template 0, no typical prediction
    PutNominalAdaptivePixels(out);
    std::vector<MqEncoder::State> states(65536, 0);
    MqEncoder coder(out);
    CodeGenericBitmapImpl(rows, width, height, coder, states.data());
    coder.Finish();
    return out;
}

namespace {

// Moves the integer coder's context on by one coded bit.
inline void Step(std::uint32_t& prev, int bit) {
    prev = prev < 256 ? (prev << 1) | static_cast<std::uint32_t>(bit)
                      : ((((prev << 1) | static_cast<std::uint32_t>(bit)) & 511) | 256);
}

void EncodeMagnitude(MqEncoder& coder, IntegerContexts& contexts, int sign, std::uint32_t magnitude) {
    // The ranges of magnitudes: prefix of ones (ended by a zero but in the last range), then the
    // offset from the range's first value in a fixed number of bits.
    struct Range {
        int prefixOnes;
        int bits;
        std::uint32_t first;
    };
    static constexpr Range kRanges[6] = {{0, 2, 0}, {1, 4, 4}, {2, 6, 20}, {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    int r = 0;
    while (r < 5 && magnitude >= kRanges[r + 1].first) ++r;
    std::uint32_t prev = 1;
    const auto put = [&](int bit) {
        coder.Encode(contexts[prev], bit);
        Step(prev, bit);
    };
    put(sign);
    for (int i = 0; i < kRanges[r].prefixOnes; ++i) put(1);
    if (r < 5) put(0);
    const std::uint32_t offset = magnitude - kRanges[r].first;
    for (int i = kRanges[r].bits - 1; i >= 0; --i) put(static_cast<int>((offset >> i) & 1));
}

}  // namespace

void EncodeInteger(MqEncoder& coder, IntegerContexts& contexts, std::int32_t value) {
    if (value < 0) {
        EncodeMagnitude(coder, contexts, 1, static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)));
    } else {
        EncodeMagnitude(coder, contexts, 0, static_cast<std::uint32_t>(value));
    }
}

void EncodeOutOfBand(MqEncoder& coder, IntegerContexts& contexts) { EncodeMagnitude(coder, contexts, 1, 0); }

void EncodeSymbolId(MqEncoder& coder, std::vector<MqEncoder::State>& contexts, std::uint32_t id, int codeLength) {
    std::uint32_t prev = 1;
    for (int i = codeLength - 1; i >= 0; --i) {
        const int bit = static_cast<int>((id >> i) & 1);
        coder.Encode(contexts[prev], bit);
        prev = (prev << 1) | static_cast<std::uint32_t>(bit);
    }
}

}  // namespace quorvel::jbig2
