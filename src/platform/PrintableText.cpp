/*
 * Walks the bytes once, copying, doubling or escaping at each step. PrintableSequence decides
 * whether a non-ASCII character passes whole. When it refuses, only the first byte is escaped and
 * the scan resumes at the next, so a valid character after a broken one survives.
 */
#include "platform/PrintableText.h"

#include <cstdint>

namespace quorvel {

namespace {

void Escape(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// The length of the well-formed UTF-8 sequence of a printable character at `p`, or 0.
std::size_t PrintableSequence(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t length;
    std::uint32_t code;
    // C0 and C1 could only begin overlong forms, so two-byte codes start at 0x80 and need no
    // overlong test below. A stray continuation byte matches no branch and gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // C2 9B decodes to (2 << 6) | 0x1B = 0x9B, a control, so it is refused and comes out as
    // \xc2\x9b.
    const bool c1Control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1Control || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char byte = *p;
        if (byte == '\\') {
            out += "\\\\";
            ++p;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++p;
        } else if (const std::size_t n = byte >= 0x80 ? PrintableSequence(p, static_cast<std::size_t>(end - p)) : 0) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            Escape(out, byte);
            ++p;
        }
    }
    return out;
}

}  // namespace quorvel
