#include "sources/jbig2/Jbig2Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "sources/jbig2/MqEncoder.h"

namespace quorvel {

namespace {

constexpr std::uint8_t kPageInformation = 48;
constexpr std::uint8_t kImmediateLosslessGenericRegion = 39;
constexpr std::uint32_t kPageInformationLength = 19;

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Segment header: number, type (page association in one byte), no referred-to segments, page 1.
void PutSegmentHeader(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint8_t type,
                      std::uint32_t dataLength) {
    PutUint32(out, number);
    out.push_back(type);
    out.push_back(0x00);  // no referred-to segments, nothing retained
    out.push_back(0x01);  // page association
    PutUint32(out, dataLength);
}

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

void CodeGenericRegion(const std::function<const std::uint8_t*(std::uint32_t)>& rows, std::uint32_t width,
                       std::uint32_t height, MqEncoder& coder) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t fullBytes = width / 8;
    std::vector<MqEncoder::State> stateTable(65536, 0);
    MqEncoder::State* states = stateTable.data();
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

std::uint32_t PixelsPerMetre(int dotsPerInch) {
    if (dotsPerInch <= 0) return 0;
    return static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
}

std::vector<std::uint8_t> EncodeJbig2Generic(const std::uint8_t* rows, std::size_t stride,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre) {
    return EncodeJbig2Generic([rows, stride](std::uint32_t y) { return rows + static_cast<std::size_t>(y) * stride; },
                              width, height, xPixelsPerMetre, yPixelsPerMetre);
}

std::vector<std::uint8_t> EncodeJbig2Generic(const std::function<const std::uint8_t*(std::uint32_t)>& rows,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t xPixelsPerMetre,
                                             std::uint32_t yPixelsPerMetre) {
    std::vector<std::uint8_t> out;
    out.reserve(64 + (static_cast<std::size_t>(width) + 7) / 8 * height / 16);

    PutSegmentHeader(out, 0, kPageInformation, kPageInformationLength);
    PutUint32(out, width);
    PutUint32(out, height);
    PutUint32(out, xPixelsPerMetre);
    PutUint32(out, yPixelsPerMetre);
    out.push_back(0x01);  // eventually lossless; default pixel 0 (white); combination OR
    out.push_back(0x00);  // not striped
    out.push_back(0x00);

    PutSegmentHeader(out, 1, kImmediateLosslessGenericRegion, 0);  // length filled in below
    const std::size_t lengthAt = out.size() - 4;
    const std::size_t dataStart = out.size();
    PutUint32(out, width);  // region information: the whole page
    PutUint32(out, height);
    PutUint32(out, 0);
    PutUint32(out, 0);
    out.push_back(0x00);  // combination operator OR
    out.push_back(0x00);  // arithmetic coding, template 0, no typical prediction
    const std::uint8_t adaptivePixels[8] = {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    out.insert(out.end(), adaptivePixels, adaptivePixels + 8);

    MqEncoder coder(out);
    CodeGenericRegion(rows, width, height, coder);
    coder.Finish();

    const std::uint32_t dataLength = static_cast<std::uint32_t>(out.size() - dataStart);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(dataLength >> (24 - 8 * i));
    return out;
}

}  // namespace quorvel
