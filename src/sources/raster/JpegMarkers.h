#pragma once
// The marker segments of the JPEG data a TIFF file keeps (its JPEGTables and the start of each
// strip or tile), walked without decoding anything: enough to tell whether the pieces form one
// JPEG a PDF reader's DCT filter can take, and where the entropy-coded data of each piece starts.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

struct JpegStripHeader {
    std::uint8_t frameType = 0;  // the SOF marker: 0xC0 baseline, 0xC1 extended, 0xC2 progressive
    int precision = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    int maxH = 0;  // largest horizontal and vertical sampling factors of the frame
    int maxV = 0;
    std::size_t frameHeightAt = 0;  // offset of the frame's two height bytes
    int scanComponents = 0;         // components in the first scan
    std::size_t scanAt = 0;         // offset of the first scan's marker
    std::size_t dataAt = 0;         // offset of the first scan's entropy-coded data
    bool restartInterval = false;   // a DRI segment with a non-zero interval came before the scan
};

enum class JpegWalk { kDone, kNeedMore, kRefused };

// Walks `size` bytes of a strip from its start: SOI, then marker segments (tables, restart
// interval, comments, application data and one Huffman-coded frame of type 0xC0, 0xC1 or
// 0xC2) up to and including the first SOS. kNeedMore when the bytes end before the scan data
// starts; kRefused for anything else (other frame types, a second frame, a malformed segment).
JpegWalk WalkStripHeader(const std::uint8_t* bytes, std::size_t size, JpegStripHeader& header);

// Walks a JPEGTables value: SOI, table, comment and application segments, EOI. On success
// `segments` holds the bytes between SOI and EOI and `restartInterval` says whether a DRI
// segment with a non-zero interval is among them.
bool WalkJpegTables(const std::uint8_t* bytes, std::size_t size, std::string& segments, bool& restartInterval);

}  // namespace quorvel
