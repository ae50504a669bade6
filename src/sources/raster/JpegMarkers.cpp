/*
 * Steps from one JPEG marker segment to the next by their length fields and refuses whatever has
 * no place there. Both walkers run the same loop: NextMarker moves the offset past a marker,
 * SegmentLength proves that the whole segment lies within the bytes, and then the body may be read
 * and the offset moved on. WalkStripHeader ends at the first scan and tells bytes that stop too
 * soon from bad ones; WalkJpegTables ends at EOI and fails on both.
 */
#include "sources/raster/JpegMarkers.h"

namespace quorvel {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDri = 0xDD;
constexpr std::uint8_t kCom = 0xFE;

bool ApplicationData(std::uint8_t marker) { return marker >= 0xE0 && marker <= 0xEF; }

unsigned Big16(const std::uint8_t* p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// The next marker at or after `p`, fill bytes (0xFF) skipped. kNeedMore when the bytes end
// first, kRefused when something other than a marker stands there.
JpegWalk NextMarker(const std::uint8_t* bytes, std::size_t size, std::size_t& p, std::uint8_t& marker,
                    std::size_t& at) {
    if (p >= size) return JpegWalk::kNeedMore;
    if (bytes[p] != 0xFF) return JpegWalk::kRefused;
    // `at` keeps the first 0xFF, so fill bytes count as part of the marker: with FF FF DA at
    // offset 10, `at` is 10 and `p` ends at 13.
    at = p;
    while (p < size && bytes[p] == 0xFF) ++p;
    if (p >= size) return JpegWalk::kNeedMore;
    marker = bytes[p++];
    // FF 00 is how entropy-coded data writes a plain 0xFF byte, so it is no marker.
    return marker == 0x00 ? JpegWalk::kRefused : JpegWalk::kDone;
}

// A segment with a length field at `p` (just after its marker): kDone with `length` (the field's
// value, which counts itself) when the whole segment lies within the bytes.
JpegWalk SegmentLength(const std::uint8_t* bytes, std::size_t size, std::size_t p, std::size_t& length) {
    // NextMarker leaves `p` at `size` at the most, so the subtraction cannot wrap.
    if (size - p < 2) return JpegWalk::kNeedMore;
    length = Big16(bytes + p);
    if (length < 2) return JpegWalk::kRefused;
    return size - p < length ? JpegWalk::kNeedMore : JpegWalk::kDone;
}

// `s` points just after the length field. Values are stored before the checks are finished, so
// `header` is partly filled when this returns false.
bool ReadFrame(const std::uint8_t* s, std::size_t length, JpegStripHeader& header) {
    if (length < 6) return false;
    header.precision = s[0];
    header.height = Big16(s + 1);
    header.width = Big16(s + 3);
    header.components = s[5];
    // Six fixed bytes and three for each component, so three components need exactly 15. This also
    // keeps the reads in the loop below inside the segment.
    if (header.components < 1 || header.components > 4 || length != 6 + 3 * static_cast<std::size_t>(header.components)) {
        return false;
    }
    for (int i = 0; i < header.components; ++i) {
        // One byte holds both factors, the horizontal one in the high four bits: 0x21 is 2 across
        // and 1 down.
        const int h = s[7 + 3 * i] >> 4;
        const int v = s[7 + 3 * i] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return false;
        if (h > header.maxH) header.maxH = h;
        if (v > header.maxV) header.maxV = v;
    }
    return true;
}

}  // namespace

JpegWalk WalkStripHeader(const std::uint8_t* bytes, std::size_t size, JpegStripHeader& header) {
    // Every call starts again at the first byte, so after kNeedMore the caller passes the strip
    // from its start with more bytes, not just the new ones.
    header = JpegStripHeader{};
    if (size < 2) return JpegWalk::kNeedMore;
    if (bytes[0] != 0xFF || bytes[1] != kSoi) return JpegWalk::kRefused;
    std::size_t p = 2;
    for (;;) {
        std::uint8_t marker = 0;
        std::size_t at = 0;
        std::size_t length = 0;
        if (const JpegWalk w = NextMarker(bytes, size, p, marker, at); w != JpegWalk::kDone) return w;
        // Markers without a segment (SOI, EOI, RSTn, TEM) have no place in a header.
        if ((marker >= 0xD0 && marker <= kEoi) || marker == 0x01) return JpegWalk::kRefused;
        if (const JpegWalk w = SegmentLength(bytes, size, p, length); w != JpegWalk::kDone) return w;
        const std::uint8_t* s = bytes + p + 2;
        const std::size_t bodyLength = length - 2;
        switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
                // ReadFrame accepts no frame without components, so a count other than 0 here
                // means that a frame has already been seen.
                if (header.components != 0 || !ReadFrame(s, bodyLength, header)) return JpegWalk::kRefused;
                header.frameType = marker;
                // `p` is still at the length field; its two bytes and the precision byte come
                // before the height.
                header.frameHeightAt = p + 3;
                break;
            case kDri:
                if (bodyLength != 2) return JpegWalk::kRefused;
                if (Big16(s) != 0) header.restartInterval = true;
                break;
            case kSos: {
                if (header.components == 0 || bodyLength < 1) return JpegWalk::kRefused;
                const int count = s[0];
                // The count, two bytes for each component and three closing bytes: a scan of three
                // components has a body of 10.
                if (count < 1 || count > header.components || bodyLength != 4 + 2 * static_cast<std::size_t>(count)) {
                    return JpegWalk::kRefused;
                }
                header.scanComponents = count;
                header.scanAt = at;
                header.dataAt = p + length;
                return JpegWalk::kDone;
            }
            case kDqt:
            case kDht:
            case kCom:
                break;
            default:
                if (!ApplicationData(marker)) return JpegWalk::kRefused;
                break;
        }
        p += length;
    }
}

bool WalkJpegTables(const std::uint8_t* bytes, std::size_t size, std::string& segments, bool& restartInterval) {
    segments.clear();
    restartInterval = false;
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != kSoi) return false;
    std::size_t p = 2;
    for (;;) {
        std::uint8_t marker = 0;
        std::size_t at = 0;
        std::size_t length = 0;
        if (NextMarker(bytes, size, p, marker, at) != JpegWalk::kDone) return false;
        if (marker == kEoi) {
            // `at` is the first 0xFF of the EOI, so fill bytes before it are left out too. FF D8
            // FF D9 gives `at` 2 and succeeds with empty `segments`.
            segments.assign(reinterpret_cast<const char*>(bytes) + 2, at - 2);
            return true;
        }
        if (SegmentLength(bytes, size, p, length) != JpegWalk::kDone) return false;
        if (marker == kDri) {
            // `length` counts its own two bytes, so 4 means the same two-byte interval that
            // WalkStripHeader checks as a body of 2.
            if (length != 4) return false;
            if (Big16(bytes + p + 2) != 0) restartInterval = true;
        } else if (marker != kDqt && marker != kDht && marker != kCom && !ApplicationData(marker)) {
            return false;
        }
        p += length;
    }
}

}  // namespace quorvel
