#pragma once
// The pieces JBIG2 streams are built from, shared by the generic-region encoder and the symbol
// coder: segment headers, the generic region's arithmetic coding of a bitmap, and the arithmetic
// coding of integers and symbol numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sources/jbig2/MqEncoder.h"

namespace quorvel::jbig2 {

// Segment types used here.
constexpr std::uint8_t kSymbolDictionary = 0;
constexpr std::uint8_t kImmediateLosslessTextRegion = 7;
constexpr std::uint8_t kImmediateLosslessGenericRegion = 39;
constexpr std::uint8_t kPageInformation = 48;

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t value);
void PutUint16(std::vector<std::uint8_t>& out, std::uint16_t value);

// A segment header. Segments in the globals belong to page 0, those of a page to page 1; the
// referred-to segments must have smaller numbers than `number`. Returns where the 4-byte data
// length sits, for PatchLength.
std::size_t PutSegmentHeader(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint8_t type,
                             const std::vector<std::uint32_t>& referredTo, std::uint32_t page,
                             std::uint32_t dataLength);
// Writes the length of the data that follows the header into its length field.
void PatchLength(std::vector<std::uint8_t>& out, std::size_t lengthAt);

// The page information segment of an embedded page stream: eventually lossless, white default
// pixel, combination operator OR.
void PutPageInformation(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint32_t width,
                        std::uint32_t height, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre);

// Region segment information: size, position, combination operator OR.
void PutRegionInformation(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                          std::uint32_t x, std::uint32_t y);

// The 8 bytes of template 0's four adaptive pixels at their nominal places.
void PutNominalAdaptivePixels(std::vector<std::uint8_t>& out);

using RowSource = std::function<const std::uint8_t*(std::uint32_t)>;

// Generic template 0 with nominal adaptive pixels, no typical prediction: codes the bitmap
// (rows(y) gives row y, most significant bit first, 1 = black; asked in order, each once) into
// `coder` with the 65536 context states `states` (kept across calls where the format shares them).
void CodeGenericBitmap(const RowSource& rows, std::uint32_t width, std::uint32_t height, MqEncoder& coder,
                       MqEncoder::State* states);

// The data of an immediate generic region segment (region information, flags, adaptive pixels,
// arithmetic code) for a bitmap placed at (x, y).
std::vector<std::uint8_t> GenericRegionData(const RowSource& rows, std::uint32_t width, std::uint32_t height,
                                            std::uint32_t x, std::uint32_t y);

// The arithmetic integer coder's contexts (one set per kind of number coded).
using IntegerContexts = std::array<MqEncoder::State, 512>;

// Codes a signed integer, or the out-of-band value.
void EncodeInteger(MqEncoder& coder, IntegerContexts& contexts, std::int32_t value);
void EncodeOutOfBand(MqEncoder& coder, IntegerContexts& contexts);

// Codes a symbol number of `codeLength` bits; `contexts` holds 1 << codeLength states.
void EncodeSymbolId(MqEncoder& coder, std::vector<MqEncoder::State>& contexts, std::uint32_t id, int codeLength);

}  // namespace quorvel::jbig2
