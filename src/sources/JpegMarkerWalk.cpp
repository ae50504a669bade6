/*
 * Checks the marker structure of a JPEG that arrives in pieces of any size, keeping its state, the
 * bytes left in a segment and the current header body between calls. Feed drives the state
 * machine, MarkerFound decides what follows a marker code, and SegmentComplete passes collected
 * frame and scan headers to their checks. Coded image data are searched for markers but not
 * decoded. The first failure is final. Finish belongs after the last piece, because only there can
 * truncated data be told from data still to come.
 */
#include "sources/JpegMarkerWalk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvel {

namespace {

// 0xC4, 0xC8 and 0xCC lie inside the range of frame codes but are the Huffman tables, a reserved
// code and the arithmetic coding conditions, so they start no frame.
bool IsFrame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers that carry no length: TEM and the restart markers (harmless outside a scan too).
bool IsStandalone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

// Markers with a length whose contents need no check here.
bool IsPlainSegment(std::uint8_t code) {
    return code == 0xC4 || code == 0xC8 || code == 0xCC || (code >= 0xDB && code <= 0xDF) || code >= 0xE0;
}

std::string Decimal(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

bool JpegMarkerWalk::Fail(std::string error) {
    // A later failure keeps the first reason. The result is always false, so a check can fail and
    // return in one statement.
    if (state_ != State::Failed) error_ = std::move(error);
    state_ = State::Failed;
    return false;
}

void JpegMarkerWalk::MarkerFound(std::uint8_t code) {
    marker_ = code;
    if (code == 0xD9) {
        if (!sawScan_) {
            Fail("the JPEG data end before any image data");
            return;
        }
        state_ = State::Done;
        return;
    }
    if (IsStandalone(code)) {
        // No length follows, so the next byte must already begin another marker.
        state_ = State::MarkerFf;
        return;
    }
    if (code == 0xD8) {
        Fail("the JPEG data hold a second start-of-image marker");
        return;
    }
    // What remains here are the codes 0x02 to 0xBF. Whether a length follows them is unknown, so
    // the walk cannot step over them.
    if (!IsFrame(code) && code != 0xDA && !IsPlainSegment(code)) {
        char text[80];
        // Feed has already counted the code byte, so one is subtracted to give that byte's own
        // position.
        std::snprintf(text, sizeof text, "the JPEG data hold an unknown marker 0x%02X at byte %s", code,
                      Decimal(offset_ - 1).c_str());
        Fail(text);
        return;
    }
    state_ = State::Length0;
}

bool JpegMarkerWalk::CheckFrame() {
    // A filled componentIds_ doubles as the sign that a frame header has been seen; CheckScan
    // relies on the same sign.
    if (!componentIds_.empty()) return Fail("the JPEG data hold a second frame header");
    const std::vector<std::uint8_t>& b = body_;
    if (b.size() < 6) return Fail("the JPEG frame header is too short");
    const unsigned height = (b[1] << 8) | b[2];
    const unsigned width = (b[3] << 8) | b[4];
    const unsigned count = b[5];
    if (count < 1 || count > 4) return Fail("the JPEG frame header has " + Decimal(count) + " components");
    // Six fixed bytes and three per component: three components need a body of exactly 15 bytes.
    // This also keeps the indexes in the loop below inside the body.
    if (b.size() != 6 + 3 * count) return Fail("the JPEG frame header's length does not match its components");
    if (width == 0 || height == 0) return Fail("the JPEG frame header gives an empty image");
    for (unsigned k = 0; k < count; ++k) {
        const std::uint8_t id = b[6 + 3 * k];
        // One byte holds both factors: 0x21 means 2 across and 1 down.
        const unsigned h = b[7 + 3 * k] >> 4;
        const unsigned v = b[7 + 3 * k] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return Fail("the JPEG frame header has invalid sampling factors");
        if (b[8 + 3 * k] > 3) return Fail("the JPEG frame header names a quantisation table that cannot exist");
        if (std::find(componentIds_.begin(), componentIds_.end(), id) != componentIds_.end()) {
            componentIds_.clear();
            return Fail("the JPEG frame header names one component twice");
        }
        componentIds_.push_back(id);
    }
    return true;
}

bool JpegMarkerWalk::CheckScan() {
    if (componentIds_.empty()) return Fail("the JPEG data have a scan before the frame header");
    const std::vector<std::uint8_t>& b = body_;
    if (b.empty()) return Fail("the JPEG scan header is too short");
    const unsigned count = b[0];
    if (count < 1 || count > 4) return Fail("the JPEG scan header has " + Decimal(count) + " components");
    // A count byte, two bytes per component and three closing bytes: three components need exactly
    // 10, with the spectral range in b[7] and b[8].
    if (b.size() != 4 + 2 * count) return Fail("the JPEG scan header's length does not match its components");
    std::vector<std::uint8_t> seen;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint8_t id = b[1 + 2 * k];
        if (std::find(componentIds_.begin(), componentIds_.end(), id) == componentIds_.end()) {
            return Fail("invalid component id " + Decimal(id) + " in a JPEG scan header");
        }
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            return Fail("a JPEG scan header names one component twice");
        }
        seen.push_back(id);
    }
    const unsigned ss = b[1 + 2 * count];
    const unsigned se = b[2 + 2 * count];
    // Both values index the 64 coefficients of a block, hence the limit of 63.
    if (ss > 63 || se > 63) return Fail("a JPEG scan header has an invalid spectral range");
    return true;
}

void JpegMarkerWalk::SegmentComplete() {
    if (IsFrame(marker_)) {
        // A failed check must return before state_ is set below, or the Failed state would be
        // overwritten and the walk would carry on.
        if (!CheckFrame()) return;
    } else if (marker_ == 0xDA) {
        if (!CheckScan()) return;
        // From here on an end-of-image marker is accepted; before the first scan it is a failure.
        sawScan_ = true;
        state_ = State::Entropy;
        return;
    }
    state_ = State::MarkerFf;
}

void JpegMarkerWalk::Feed(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    while (p < end) {
        switch (state_) {
            case State::Done:
            case State::Failed:
                // Bytes after the end-of-image marker are counted but not examined, so trailing
                // data do not fail the file.
                offset_ += static_cast<std::uint64_t>(end - p);
                return;
            case State::Entropy: {
                const void* ff = std::memchr(p, 0xFF, static_cast<std::size_t>(end - p));
                // The 0xFF itself is consumed here. The byte that gives it its meaning may arrive
                // only with the next call, so the EntropyFf state remembers it.
                const std::uint8_t* stop = ff ? static_cast<const std::uint8_t*>(ff) + 1 : end;
                offset_ += static_cast<std::uint64_t>(stop - p);
                p = stop;
                if (ff) state_ = State::EntropyFf;
                continue;
            }
            case State::Body: {
                // A segment may span several calls: with 10 bytes left and 4 at hand, 4 are taken
                // and 6 wait for the next piece.
                const std::size_t take = std::min<std::size_t>(left_, static_cast<std::size_t>(end - p));
                if (keep_) body_.insert(body_.end(), p, p + take);
                p += take;
                offset_ += take;
                left_ -= take;
                if (left_ == 0) SegmentComplete();
                continue;
            }
            default:
                break;
        }
        const std::uint8_t byte = *p++;
        ++offset_;
        switch (state_) {
            case State::Start0:
                if (byte != 0xFF) Fail("not a JPEG file (no start-of-image marker)");
                else state_ = State::Start1;
                break;
            case State::Start1:
                if (byte != 0xD8) Fail("not a JPEG file (no start-of-image marker)");
                else state_ = State::MarkerFf;
                break;
            case State::MarkerFf:
                if (byte != 0xFF) {
                    Fail("the JPEG data have stray bytes where a marker should be (byte " + Decimal(offset_ - 1) + ")");
                } else {
                    state_ = State::MarkerCode;
                }
                break;
            case State::MarkerCode:
                if (byte == 0xFF) break;  // fill byte
                if (byte == 0x00) {
                    Fail("the JPEG data have stray bytes where a marker should be (byte " + Decimal(offset_ - 1) + ")");
                    break;
                }
                MarkerFound(byte);
                break;
            case State::Length0:
                left_ = static_cast<std::size_t>(byte) << 8;
                state_ = State::Length1;
                break;
            case State::Length1:
                left_ |= byte;
                if (left_ < 2) {
                    Fail("a JPEG segment has an impossible length");
                    break;
                }
                // The length counts its own two bytes: 0x01 0x0A gives 266, so 264 body bytes
                // follow. The check above keeps this from wrapping below zero.
                left_ -= 2;
                // Only frame and scan headers are examined later, so other segments pass through
                // without being stored.
                keep_ = IsFrame(marker_) || marker_ == 0xDA;
                body_.clear();
                state_ = State::Body;
                // An empty body needs no further byte. Left in the Body state at the end of the
                // data, it would make Finish report a segment that runs past the end.
                if (left_ == 0) SegmentComplete();
                break;
            case State::EntropyFf:
                // 0xFF 0x00 is a coded data byte of 0xFF, and restart markers belong to the scan,
                // so both stay in the image data. A further 0xFF is fill and leaves the state
                // alone. Another code ends this scan's data, and tables or a further scan may
                // follow.
                if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) state_ = State::Entropy;
                else if (byte != 0xFF) MarkerFound(byte);
                break;
            default:
                break;
        }
    }
}

bool JpegMarkerWalk::Finish() {
    switch (state_) {
        case State::Done:
            return true;
        // The reason recorded by the first failure stays in error_.
        case State::Failed:
            return false;
        case State::Start0:
        case State::Start1:
            return Fail("not a JPEG file (no start-of-image marker)");
        case State::Body:
        case State::Length0:
        case State::Length1:
            return Fail("the JPEG data are truncated (a segment runs past the end of the file)");
        case State::Entropy:
        case State::EntropyFf:
            return Fail("the JPEG data are truncated (the image data stop before the end-of-image marker)");
        // The data stopped between segments or inside a marker, so the message depends on whether
        // a scan had been reached.
        default:
            return Fail(sawScan_ ? "the JPEG data are truncated (no end-of-image marker)"
                                 : "the JPEG data end before any image data");
    }
}

}  // namespace quorvel
