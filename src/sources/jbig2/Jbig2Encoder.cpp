#include "sources/jbig2/Jbig2Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Generic region decoding run in the encoder's direction, template 0. The 16-pixel context is
// kept in three shift registers, one per row, that take one pixel each per step:
//   two rows up:  x-2 .. x+2      (bits 15..11; x+2 is the adaptive pixel A3, x-2 is A4)
//   one row up:   x-3 .. x+3      (bits 10..4;  x-3 is A2, x+3 is A1)
//   this row:     x-4 .. x-1      (bits 3..0)
// This is the standard's bit order, so the context numbers are those a decoder forms.
// Where the whole neighbourhood and the pixels ahead are white, runs of white pixels in the
// all-white context are coded in bulk (the same code the pixel-by-pixel path would produce).
void CodeGenericRegion(const std::uint8_t* rows, std::size_t stride, std::uint32_t width,
                       std::uint32_t height, MqEncoder& coder) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<MqEncoder::State> states(65536, 0);
    PaddedRow buffers[3] = {PaddedRow(rowBytes), PaddedRow(rowBytes), PaddedRow(rowBytes)};
    PaddedRow* up2 = &buffers[0];
    PaddedRow* up1 = &buffers[1];
    PaddedRow* current = &buffers[2];

    for (std::uint32_t y = 0; y < height; ++y) {
        current->Load(rows + static_cast<std::size_t>(y) * stride, rowBytes, width);
        const std::uint8_t* c = current->Pixels();
        const std::uint8_t* r1 = up1->Pixels();
        const std::uint8_t* r2 = up2->Pixels();

        std::uint32_t w0 = 0;         // this row, pixels up to x-1
        std::uint32_t w1 = r1[0] >> 4;  // one row up, pixels up to x+3
        std::uint32_t w2 = r2[0] >> 5;  // two rows up, pixels up to x+2
        for (std::size_t k = 0; k < rowBytes; ++k) {
            const std::uint32_t context0 = ((w2 << 11) & 0xF800) | ((w1 << 4) & 0x07F0) | (w0 & 0x000F);
            if (context0 == 0 && MqEncoder::MoreProbableSymbol(states[0]) == 0) {
                std::size_t end = k;
                while (end < rowBytes && (c[end] | r1[end] | r2[end] | r1[end + 1] | r2[end + 1]) == 0) ++end;
                if (end > k) {
                    const std::size_t pixels = std::min<std::size_t>((end - k) * 8, width - k * 8);
                    coder.EncodeMpsRun(states[0], static_cast<std::uint32_t>(pixels));
                    k = end;
                    if (k == rowBytes) break;
                    // Everything before byte k is white, and byte k of the rows above too.
                    w0 = w1 = w2 = 0;
                }
            }
            const std::uint32_t v1 = (static_cast<std::uint32_t>(r1[k]) << 8) | r1[k + 1];
            const std::uint32_t v2 = (static_cast<std::uint32_t>(r2[k]) << 8) | r2[k + 1];
            const std::uint32_t pixelsHere = c[k];
            const int count = static_cast<int>(std::min<std::size_t>(8, width - k * 8));
            for (int j = 0; j < count; ++j) {
                const std::uint32_t context = ((w2 << 11) & 0xF800) | ((w1 << 4) & 0x07F0) | (w0 & 0x000F);
                const std::uint32_t bit = (pixelsHere >> (7 - j)) & 1;
                coder.Encode(states[context], static_cast<int>(bit));
                w0 = (w0 << 1) | bit;
                w1 = (w1 << 1) | ((v1 >> (11 - j)) & 1);  // pixel x+4 of the row above
                w2 = (w2 << 1) | ((v2 >> (12 - j)) & 1);  // pixel x+3 two rows up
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
    CodeGenericRegion(rows, stride, width, height, coder);
    coder.Finish();

    const std::uint32_t dataLength = static_cast<std::uint32_t>(out.size() - dataStart);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(dataLength >> (24 - 8 * i));
    return out;
}

}  // namespace quorvel
