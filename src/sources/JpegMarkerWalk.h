#pragma once
// A check of a JPEG file's structure at the level of its markers, fed the file's bytes in order
// as they are copied (no byte is held beyond a frame or scan header):
//  * the file starts with SOI, and every segment's length keeps it inside the file;
//  * there is one frame header (SOF), of 1 to 4 components with distinct ids and sampling factors
//    of 1 to 4, a width and height above 0, and a length that matches its component count;
//  * every scan header (SOS) comes after the frame, names 1 to 4 of the frame's components, has
//    a length that matches, and a spectral range inside 0..63;
//  * entropy-coded data (with its stuffed bytes and restart markers) run on to the next marker,
//    and the file reaches an EOI after at least one scan.
// Whatever follows the EOI (an appended gain map, MPF images, padding) is not looked at.
// The pixels themselves are not decoded: that is what a full decode check is for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class JpegMarkerWalk {
public:
    // The next bytes of the file.
    void Feed(const std::uint8_t* bytes, std::size_t count);
    // Call after the last byte: true when the walk reached the EOI with no fault on the way;
    // otherwise Error() says what is wrong.
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    enum class State {
        Start0, Start1,         // the SOI marker
        MarkerFf, MarkerCode,   // FF (fill FFs allowed), then the marker's code
        Length0, Length1,       // a segment's big-endian length
        Body,                   // a segment's contents
        Entropy, EntropyFf,     // scan data, and the byte after an FF inside it
        Done, Failed
    };

    bool Fail(std::string error);
    void MarkerFound(std::uint8_t code);
    void SegmentComplete();
    bool CheckFrame();
    bool CheckScan();

    State state_ = State::Start0;
    std::uint8_t marker_ = 0;
    std::size_t left_ = 0;            // body bytes still to come
    bool keep_ = false;               // whether the body is collected (frame and scan headers)
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> componentIds_;  // of the frame; empty before it
    bool sawScan_ = false;
    std::uint64_t offset_ = 0;        // of the next byte fed
    std::string error_;
};

}  // namespace quorvel
