/*
 * Builds the metadata of an archival PDF: cleaned text, dates, the XMP packet and the file
 * identifier. The functions share no state, but they fit together: ArchivalText decodes, filters
 * and re-encodes a string, XmpDate formats the time, and XmpPacket wraps such values in XML.
 * XmpPacket escapes text but does not filter it, so control characters have to be removed
 * beforehand.
 */
#include "pdf/ArchivalMetadata.h"

#include <cstdio>

namespace quorvel {

// Never fails: a byte that starts no valid sequence is taken as the Latin-1 character of the same
// value. Both C3 A9 and a lone E9 give U+00E9.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // C0, C1 and F5 upwards are no lead bytes, since they could only begin overlong forms or
        // values above U+10FFFF.
        const int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        if (extra > 0 && i + static_cast<std::size_t>(extra) < n) {
            // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following
            // bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
            char32_t cp = c & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; ok && k <= extra; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            // Refuses overlong forms: E0 80 AF would decode to 0x2F, which is below 0x800.
            // Surrogates are refused by the test below.
            const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
            if (ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                out.push_back(cp);
                i += static_cast<std::size_t>(extra) + 1;
                continue;
            }
        }
        // Only one byte is consumed, so decoding resumes at the very next one and a broken
        // sequence cannot swallow valid text after it.
        out.push_back(c);
        ++i;
    }
    return out;
}

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Surrogates and values above U+10FFFF need no test here, because DecodeUtf8 never returns them. A
// stray byte 0x93 arrives as U+0093 and is dropped.
bool XmlCharacter(char32_t cp) {
    if (cp == 0x09 || cp == 0x0A || cp == 0x0D) return true;
    if (cp < 0x20) return false;
    if (cp == 0xFFFE || cp == 0xFFFF) return false;
    // C1 controls are legal XML but discouraged, and a PDF text string cannot tell them from
    // Latin-1 mistakes; they are dropped too.
    if (cp >= 0x7F && cp <= 0x9F) return false;
    return true;
}

// One property of the packet: an element holding `text`, or the rdf:Alt / rdf:Seq form.
std::string Simple(const char* name, const std::string& text) {
    return std::string("   <") + name + ">" + ArchivalMetadata::XmlEscape(text) + "</" + name + ">\n";
}

// XMP defines title and description as language alternatives, so a plain element would not do;
// x-default marks the text used when no language matches.
std::string LanguageAlternative(const char* name, const std::string& text) {
    return std::string("   <") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           ArchivalMetadata::XmlEscape(text) + "</rdf:li></rdf:Alt></" + name + ">\n";
}

}  // namespace

// The result is valid UTF-8 whatever the input: a lone E9 comes out as C3 A9, so it can be longer
// than the original.
std::string ArchivalMetadata::ArchivalText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (XmlCharacter(cp)) AppendUtf8(out, cp);
    }
    return out;
}

// `local` must already be in the zone of the offset, which is only written, not applied. An offset
// of 19800 seconds gives +05:30, and -12600 gives -03:30. Less than a minute either way counts as
// UTC.
std::string ArchivalMetadata::XmpDate(const std::tm& local, long utcOffsetSeconds) {
    // Whole minutes, as the Info dictionary's date states the offset.
    const long minutes = utcOffsetSeconds / 60;
    // The sign is written separately, so hours and minutes are both taken from a non-negative
    // number.
    const long magnitude = minutes < 0 ? -minutes : minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string date = text;
    if (minutes == 0) return date + "Z";
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", minutes > 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return date + text;
}

// Working byte by byte is enough for UTF-8, as the bytes of a multi-byte character are all 0x80 or
// above and match no case.
std::string ArchivalMetadata::XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A parser turns a raw carriage return into a line feed; the reference keeps it.
            case '\r': out += "&#13;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string ArchivalMetadata::XmpPacket(const ArchivalInfo& info) {
    // The begin attribute holds the UTF-8 byte order mark, which tells a scanner the packet's
    // encoding.
    std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    xmp += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    xmp += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    xmp += "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
    xmp += "   <pdfaid:part>2</pdfaid:part>\n";
    // Written as it is, without escaping, unlike the text fields.
    xmp += std::string("   <pdfaid:conformance>") + info.conformance + "</pdfaid:conformance>\n";
    xmp += "  </rdf:Description>\n";
    xmp += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    xmp += Simple("dc:format", "application/pdf");
    // Only what the document information has: an empty field is in neither.
    if (!info.title.empty()) xmp += LanguageAlternative("dc:title", info.title);
    if (!info.subject.empty()) xmp += LanguageAlternative("dc:description", info.subject);
    // The creator is an ordered list in XMP. The whole author field becomes one entry, even if it
    // names several people.
    if (!info.author.empty()) {
        xmp += "   <dc:creator><rdf:Seq><rdf:li>" + XmlEscape(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    }
    xmp += "  </rdf:Description>\n";
    xmp += "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    if (!info.creator.empty()) xmp += Simple("xmp:CreatorTool", info.creator);
    // One date serves all three properties, so they always agree.
    xmp += Simple("xmp:CreateDate", info.xmpDate);
    xmp += Simple("xmp:ModifyDate", info.xmpDate);
    xmp += Simple("xmp:MetadataDate", info.xmpDate);
    xmp += "  </rdf:Description>\n";
    xmp += "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    xmp += Simple("pdf:Producer", info.producer);
    xmp += "  </rdf:Description>\n";
    xmp += " </rdf:RDF>\n";
    xmp += "</x:xmpmeta>\n";
    // Room for an editor to grow the packet in place, as packets usually carry.
    const std::string spaces(99, ' ');
    // Twenty lines of 100 bytes, 2000 in all; end="w" below marks the packet as writable in place.
    for (int i = 0; i < 20; ++i) xmp += spaces + "\n";
    xmp += "<?xpacket end=\"w\"?>";
    return xmp;
}

// The same seed always gives the same 32 hexadecimal digits. This is a fingerprint, not a
// cryptographic hash.
std::string ArchivalMetadata::FileIdentifier(const std::string& seed) {
    // Two 64-bit FNV-1a hashes of the seed with different starting values.
    std::uint64_t a = 0xcbf29ce484222325ull;
    std::uint64_t b = 0x84222325cbf29ce4ull;
    for (unsigned char c : seed) {
        a = (a ^ c) * 0x100000001b3ull;
        // The shifted byte wraps at 256 (0xF0 becomes 0x4A), so the second hash differs from the
        // first in its input as well as its start.
        b = (b ^ static_cast<unsigned char>(c + 0x5A)) * 0x100000001b3ull;
    }
    char text[40];
    // Padding with zeros keeps each half at 16 digits, so the length never varies.
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

}  // namespace quorvel
