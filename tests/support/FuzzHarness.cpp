/*
 * Runs one fuzz input through a conversion route and returns a fault text, empty when all checks
 * held. RunFuzzInput sends bitmap descriptions to RunJbig2, raw strips to RunGroup4 and everything
 * else through ConvertAndCheck, which writes a PDF from the input file. The finished PDF is read
 * back and goes to ParseStructure, which fills a Structure with object positions; CheckStreams
 * then uses those positions to inflate or decode the stream data. ParseStructure must therefore
 * succeed before the Structure is used. The decoders here are separate from the code under test,
 * so a mistake has to be made twice to go unnoticed.
 */
#include "support/FuzzHarness.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <unistd.h>

#include <tiffio.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"
#include "sources/jbig2/Jbig2Encoder.h"
#include "sources/raster/Group4Check.h"
#include "support/TestSupport.h"

namespace quorvel::test {

namespace {

// ---------------------------------------------------------------------------------------------
// JBIG2 decoding: the MQ decoder and generic region decoding (arithmetic, template 0). The
// probability table is written out here again on purpose: a decoder sharing the encoder's table
// would round-trip a wrong entry without noticing.

struct QeRow {
    // Estimated size of the less probable symbol's sub-interval, on the scale where the interval
    // register lies in 0x8000..0xFFFF between decisions.
    std::uint16_t qe;
    // The row to go to after a more probable or a less probable symbol, and whether the less
    // probable one also flips the context's mps.
    std::uint8_t nmps, nlps, swtch;
};

// A new Context starts at row 0. Row 45 has the smallest estimate and leads back to itself on the
// more probable symbol. Row 46 leads to itself and no other row leads to it, so a context that
// starts at row 0 does not reach it.
const QeRow kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

// The MQ decoder (the code register not inverted), reading 0xFF past the end of its data.
class MqDecoder {
public:
    // Loads the first bytes so that the high half of c_ can be compared with a qe value. The shift
    // by 7 uses up seven of the bits ByteIn delivered, leaving ct_ at 1, or at 0 if the first byte
    // was 0xFF with a stuffed byte after it; the next shift then fetches more. The data are not
    // copied and must outlive the decoder. An empty buffer reads as a run of 0xFF.
    MqDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        c_ = static_cast<std::uint32_t>(Byte(0)) << 16;
        ByteIn();
        c_ <<= 7;
        ct_ -= 7;
        a_ = 0x8000;
    }

    // A context: index into kQe and the more probable symbol.
    struct Context {
        // Row 0 with mps 0 is the start state the encoder must assume as well; a different start
        // on either side would make the two drift apart from the first pixel.
        std::uint8_t index = 0;
        std::uint8_t mps = 0;
    };

    // Decodes one decision and adapts cx. With a fresh context, a_ goes from 0x8000 to 0x29FF, as
    // qe is 0x5601. If the high half of c_ is below 0x5601, the lower part is chosen; as 0x29FF is
    // less than 0x5601 the exchange applies, so the result is mps, 0, and the context moves to row
    // 1. a_ becomes 0x5601 and one doubling makes it 0xAC02, back in range.
    int Decode(Context& cx) {
        const QeRow& row = kQe[cx.index];
        a_ -= row.qe;
        int d;
        if ((c_ >> 16) < row.qe) {
            // The lower sub-interval: the less probable symbol, unless the exchange applies.
            if (a_ < row.qe) {
                d = cx.mps;
                cx.index = row.nmps;
            } else {
                d = 1 - cx.mps;
                if (row.swtch) cx.mps = static_cast<std::uint8_t>(1 - cx.mps);
                cx.index = row.nlps;
            }
            // The chosen lower part has size qe whichever symbol it stood for, so a_ is set after
            // the comparison with the remainder, which still needs the old value.
            a_ = row.qe;
        } else {
            // The upper part was chosen: take the lower part's size off, so that c_ is again
            // measured from the start of the current interval.
            c_ -= static_cast<std::uint32_t>(row.qe) << 16;
            // The interval is still at least 0x8000, so nothing is shifted and the context keeps
            // its row. Adaptation happens just when the registers are renormalised.
            if (a_ & 0x8000) return cx.mps;
            // The remainder has become smaller than qe, so here it stands for the less probable
            // symbol: the mirror of the exchange in the lower part.
            if (a_ < row.qe) {
                d = 1 - cx.mps;
                if (row.swtch) cx.mps = static_cast<std::uint8_t>(1 - cx.mps);
                cx.index = row.nlps;
            } else {
                d = cx.mps;
                cx.index = row.nmps;
            }
        }
        // Doubles the interval until bit 15 is set again. At least one doubling is due on both
        // ways here: one found the bit clear, the other set a_ to a qe, and the largest qe is
        // 0x5601. ct_ counts the fetched bits left, so it is tested before the shift.
        do {
            if (ct_ == 0) ByteIn();
            a_ <<= 1;
            c_ <<= 1;
            --ct_;
        } while ((a_ & 0x8000) == 0);
        return d;
    }

private:
    // Reading past the end gives 0xFF, which ByteIn takes for a marker, so a truncated stream
    // yields more decisions instead of an out-of-range read.
    std::uint8_t Byte(std::size_t at) const { return at < size_ ? data_[at] : 0xFF; }
    void ByteIn() {
        // After a 0xFF byte the coder stuffs a zero bit, so the next byte carries seven new bits
        // and is added one place higher. A next byte above 0x8F is no data but a marker.
        if (Byte(bp_) == 0xFF) {
            if (Byte(bp_ + 1) > 0x8F) {
                // At a marker bp_ stays where it is, so further calls end up here again and keep
                // feeding one bits for as long as the caller decodes.
                c_ += 0xFF00;
                ct_ = 8;
            } else {
                ++bp_;
                c_ += static_cast<std::uint32_t>(Byte(bp_)) << 9;
                ct_ = 7;
            }
        } else {
            ++bp_;
            c_ += static_cast<std::uint32_t>(Byte(bp_)) << 8;
            ct_ = 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    // Index of the byte fetched last, not of the next one: ByteIn has to look at it to know
    // whether a stuffed bit follows.
    std::size_t bp_ = 0;
    std::uint32_t a_ = 0;
    std::uint32_t c_ = 0;
    // Shifts left before c_ needs another byte.
    int ct_ = 0;
};

// Reads a big-endian number; the caller must have checked that four bytes are there. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// A one-bit image with rows padded to whole bytes and the leftmost pixel in the top bit. Whoever
// fills in the sizes must also set stride and give bits stride * height bytes.
struct Bilevel {
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
    // Pixels outside the image read as 0, which is what context formation needs at the edges. The
    // coordinates are signed and 64 bits wide so that a column or row left of or above the image
    // is negative and does not wrap round.
    std::uint32_t Get(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return (bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
    }
    // Unlike Get, this does no range check, and it can only turn a pixel on; the image has to
    // start out cleared where 0 is wanted.
    void Set(std::uint32_t x, std::uint32_t y) {
        bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
};

// Four x, y pairs: (3, -1), (-3, -1), (2, -2) and (-2, -2), relative to the pixel being decoded.
// DecodeJbig2 compares them byte for byte with the segment, where -1 is stored as 0xFF.
const std::int8_t kNominalAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// Generic region, template 0 with the nominal adaptive pixels, arithmetic coding (6.2.5.7), the
// context's bits in the order of the standard's figure.
void DecodeGenericTemplate0(MqDecoder& mq, Bilevel& region) {
    // One context for each value of the 16 neighbour bits: 5 from two rows up, 7 from one row up
    // and 4 from this row. They live as long as the region, so what is learnt in one row carries
    // over to the next.
    std::vector<MqDecoder::Context> contexts(65536);
    {
        // The nominal adaptive pixels make the neighbours of each row one run of bits:
        //   two rows up  x-2 .. x+2 -> bits 15 .. 11
        //   one row up   x-3 .. x+3 -> bits 10 .. 4
        //   this row     x-4 .. x-1 -> bits 3 .. 0
        // so three shift registers, one per row, give the context a pixel at a time.
        const std::int64_t w = region.width;
        for (std::uint32_t y = 0; y < region.height; ++y) {
            // A signed copy, since Y - 2 in unsigned arithmetic would wrap on the first two rows
            // and not give the negative row that Get answers with 0.
            const std::int64_t Y = y;
            // r0 starts at 0 because the four pixels to the left of column 0 are outside the
            // region.
            std::uint32_t r2 = 0, r1 = 0, r0 = 0;
            // Loads the window for x = 0: columns -2..2 here and -3..3 below, the leftmost ending
            // up in the highest bit.
            for (std::int64_t k = -2; k <= 2; ++k) r2 = (r2 << 1) | region.Get(k, Y - 2);
            for (std::int64_t k = -3; k <= 3; ++k) r1 = (r1 << 1) | region.Get(k, Y - 1);
            for (std::int64_t x = 0; x < w; ++x) {
                // The three windows fill separate bit ranges, so OR joins them without overlap. If
                // just the pixel to the left is set, r0 is 1 and the context is 1; if just the one
                // straight above is set, r1 is 8 and the context is 0x80.
                const std::uint32_t cx = (r2 << 11) | (r1 << 4) | r0;
                const int bit = mq.Decode(contexts[cx]);
                if (bit) region.Set(static_cast<std::uint32_t>(x), y);
                // The new pixel enters its own row's window at once, as the next context depends
                // on it. A single wrong decision therefore spoils what follows it.
                r0 = ((r0 << 1) | static_cast<std::uint32_t>(bit)) & 0xF;
                // For the next x the window ends one column further right, at (x + 1) + 3, hence x
                // + 4; in the row above it ends at (x + 1) + 2, hence x + 3. The masks drop the
                // column that leaves on the left.
                r1 = ((r1 << 1) | region.Get(x + 4, Y - 1)) & 0x7F;
                r2 = ((r2 << 1) | region.Get(x + 3, Y - 2)) & 0x1F;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// PDF structure.

std::string Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats a fault text; anything beyond 511 characters is cut off. The format attribute on the
// declaration lets the compiler check the arguments against the format string.
std::string Fault(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
// White space or a delimiter: what may follow a keyword such as "obj".
bool EndsToken(char c) { return IsSpace(c) || (c != 0 && std::strchr("<>[]()/%", c) != nullptr); }

// A parsed object: its dictionary text and, for a stream, where its data lie.
struct Object {
    std::size_t start = 0;
    std::string dictionary;  // from "n 0 obj" up to "stream" (or the whole object)
    bool isStream = false;
    // An offset into the whole file, not into the dictionary text.
    std::size_t dataStart = 0;
    std::size_t dataLength = 0;
};

struct Structure {
    // Filled from the cross-reference table, without entry 0, before any object is parsed; a
    // length object can thus be looked up even if it lies after the stream that refers to it.
    std::map<int, std::size_t> offsets;  // 1..N
    std::map<int, Object> objects;
    // Counts page dictionaries, not the page tree's inner nodes; the callers compare it with the
    // number of pages the document reported.
    std::size_t pageObjects = 0;
    int root = 0;
};

// Reads "n 0 obj <number>" (a length object) at `offset`.
bool ReadNumberObject(const std::string& pdf, std::size_t offset, long long& value) {
    // The keyword has to begin within 24 bytes of the offset, so that a damaged header is not
    // skipped in favour of some later object's number.
    std::size_t at = pdf.find("obj", offset);
    if (at == std::string::npos || at > offset + 24) return false;
    at += 3;
    while (at < pdf.size() && IsSpace(pdf[at])) ++at;
    char* end = nullptr;
    value = std::strtoll(pdf.c_str() + at, &end, 10);
    // Fails if no digit was read or the number is negative, since the caller uses it as a byte
    // count.
    return end != pdf.c_str() + at && value >= 0;
}

// Checks the file from the back, as a reader opens it: end marker, startxref, table, trailer, then
// the objects. Returns the first fault found, or an empty string. On a fault s may be partly
// filled and should not be used.
std::string ParseStructure(const std::string& pdf, Structure& s) {
    if (pdf.compare(0, 9, "%PDF-1.4\n") != 0 && pdf.compare(0, 9, "%PDF-1.5\n") != 0) {
        return "the file does not start with %PDF-1.4 or %PDF-1.5";
    }
    // The last end marker counts, since the same characters may occur in stream data. Nothing but
    // line ends may follow it.
    const std::size_t eof = pdf.rfind("%%EOF");
    if (eof == std::string::npos || pdf.find_first_not_of("\r\n", eof + 5) != std::string::npos) {
        return "the file does not end with %%EOF";
    }
    const std::size_t keyword = pdf.rfind("startxref");
    if (keyword == std::string::npos) return "no startxref";
    char* end = nullptr;
    const long long xref = std::strtoll(pdf.c_str() + keyword + 9, &end, 10);
    // The table must lie before the startxref keyword, which also keeps the offset inside the file
    // for the comparison.
    if (xref <= 0 || static_cast<std::size_t>(xref) >= keyword || pdf.compare(xref, 5, "xref\n") != 0) {
        return Fault("startxref %lld does not point at the cross-reference table", xref);
    }
    const char* p = pdf.c_str() + xref + 5;
    long first = std::strtol(p, &end, 10);
    long count = std::strtol(end, &end, 10);
    // One subsection starting at 0 is accepted, so the objects have to be numbered 1..N without
    // gaps; count includes the free entry 0.
    if (first != 0 || count < 1) return Fault("xref subsection %ld %ld", first, count);
    while (IsSpace(*end)) ++end;
    std::size_t at = static_cast<std::size_t>(end - pdf.c_str());
    if (pdf.compare(at, 20, "0000000000 65535 f \n") != 0) return "xref entry 0 is not the free head";
    at += 20;
    // Entries are exactly 20 bytes: ten digits of offset, then the ten characters compared here.
    // That fixed size is what lets the loop step by 20 without parsing.
    for (long i = 1; i < count; ++i, at += 20) {
        if (at + 20 > pdf.size() || pdf.compare(at + 10, 10, " 00000 n \n") != 0) {
            return Fault("xref entry %ld is malformed", i);
        }
        const long long offset = std::strtoll(pdf.c_str() + at, nullptr, 10);
        const std::string header = std::to_string(i) + " 0 obj";
        // The entry must point at its own object's header. For entry 12 the text at the offset has
        // to be "12 0 obj" followed by white space or a delimiter, which rules out a longer word
        // starting with obj.
        if (offset < 0 || static_cast<std::size_t>(offset) >= static_cast<std::size_t>(xref) ||
            pdf.compare(static_cast<std::size_t>(offset), header.size(), header) != 0 ||
            !EndsToken(pdf[static_cast<std::size_t>(offset) + header.size()])) {
            return Fault("object %ld: offset %lld is not at \"%s\"", i, offset, header.c_str());
        }
        s.offsets[static_cast<int>(i)] = static_cast<std::size_t>(offset);
    }
    // After count entries the trailer has to come at once. A count that is too small leaves at on
    // another entry and ends up here.
    if (pdf.compare(at, 8, "trailer\n") != 0) return "no trailer after the table";
    const std::string trailer = pdf.substr(at, keyword - at);
    std::smatch match;
    static const std::regex size("/Size (\\d+)\\s");
    static const std::regex root("/Root (\\d+) 0 R");
    static const std::regex info("/Info (\\d+) 0 R");
    // With objects 1..N the table has N + 1 entries, because entry 0 is counted: three objects
    // need /Size 4.
    if (!std::regex_search(trailer, match, size) || std::stol(match[1]) != count) return "trailer /Size is not N+1";
    if (!std::regex_search(trailer, match, root)) return "trailer has no /Root";
    s.root = std::stoi(match[1]);
    if (!std::regex_search(trailer, match, info)) return "trailer has no /Info";
    const int infoObject = std::stoi(match[1]);
    if (!s.offsets.count(s.root) || !s.offsets.count(infoObject)) return "/Root or /Info is not in the table";

    // Objects in file order: each ends before the next begins (or before the table).
    std::vector<std::pair<std::size_t, int>> order;
    // The map is sorted by number, but objects may be written in another order, so the pairs put
    // the offset first to sort by position.
    for (const auto& [n, offset] : s.offsets) order.emplace_back(offset, n);
    std::sort(order.begin(), order.end());
    // The character after the digits may be neither a space nor a digit. With "/Length 12 0 R" the
    // pattern can then match neither 12 nor, by giving back a digit, 1, so a reference is not
    // mistaken for a length.
    static const std::regex direct("/Length (\\d+)[^ 0-9]");
    static const std::regex indirect("/Length (\\d+) 0 R");
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto [offset, n] = order[k];
        // The first byte this object may not reach: the next object's start or, for the last one,
        // the table.
        const std::size_t limit = k + 1 < order.size() ? order[k + 1].first : static_cast<std::size_t>(xref);
        if (k > 0 && offset == order[k - 1].first) return Fault("objects share offset %zu", offset);
        Object object;
        object.start = offset;
        const std::size_t streamAt = pdf.find("stream", offset);
        const std::size_t endobjAt = pdf.find("endobj", offset);
        if (endobjAt == std::string::npos) return Fault("object %d has no endobj", n);
        // If there is no "stream", streamAt is the largest size_t and the test fails. Whichever
        // keyword comes first decides, so an "endobj" that happens to occur inside the binary data
        // does not matter.
        if (streamAt < endobjAt && streamAt < limit) {
            object.isStream = true;
            object.dictionary = pdf.substr(offset, streamAt - offset);
            long long length = -1;
            // The reference is tried first; the number is then read from the object it names,
            // through the offsets collected above.
            if (std::regex_search(object.dictionary, match, indirect)) {
                const int lengthObject = std::stoi(match[1]);
                if (!s.offsets.count(lengthObject) || !ReadNumberObject(pdf, s.offsets[lengthObject], length)) {
                    return Fault("object %d: length object %d is missing", n, lengthObject);
                }
            } else if (std::regex_search(object.dictionary, match, direct)) {
                length = std::stoll(match[1]);
            } else {
                return Fault("stream object %d has no /Length", n);
            }
            std::size_t data = streamAt + 6;
            // The data begin after CR LF or a single LF. A lone CR is refused, because a reader
            // could not tell whether an LF after it belongs to the data.
            if (pdf.compare(data, 2, "\r\n") == 0) data += 2;
            else if (pdf[data] == '\n') data += 1;
            else return Fault("object %d: \"stream\" is not followed by an end of line", n);
            // Checked before the data's end is looked at, so that a length too large is reported
            // as such and does not lead into the next object.
            if (data + static_cast<std::size_t>(length) > limit) return Fault("object %d: stream overruns the object", n);
            // The data, then at most one end-of-line marker, then "endstream".
            std::size_t after = data + static_cast<std::size_t>(length);
            if (pdf[after] == '\r') ++after;
            if (pdf[after] == '\n') ++after;
            // Finding the keyword exactly here proves the length from both sides: too short a
            // length leaves data in front of it, too long a one starts inside or behind it.
            if (pdf.compare(after, 9, "endstream") != 0) {
                return Fault("object %d: /Length %lld does not end at endstream", n, length);
            }
            after += 9;
            while (after < limit && IsSpace(pdf[after])) ++after;
            if (pdf.compare(after, 6, "endobj") != 0 || after + 6 > limit) return Fault("object %d: no endobj after endstream", n);
            object.dataStart = data;
            object.dataLength = static_cast<std::size_t>(length);
        } else {
            // The endobj found may belong to a later object if this one lacks its own; the limit
            // shows that.
            if (endobjAt + 6 > limit) return Fault("object %d runs into the next object", n);
            object.dictionary = pdf.substr(offset, endobjAt - offset);
        }
        // The line end after the name keeps /Type/Pages from being counted. The count therefore
        // depends on the writer ending the line right after /Page.
        if (object.dictionary.find("/Type/Page\n") != std::string::npos ||
            object.dictionary.find("/Type /Page\n") != std::string::npos) {
            ++s.pageObjects;
        }
        s.objects[n] = std::move(object);
    }
    if (s.objects[s.root].dictionary.find("/Type/Catalog") == std::string::npos) return "/Root is not a Catalog";
    // PDF 1.5 exactly when a JPEG 2000 image needs it.
    const bool jpx = std::any_of(s.objects.begin(), s.objects.end(), [](const auto& entry) {
        return entry.second.dictionary.find("/JPXDecode") != std::string::npos;
    });
    // Index 7 is the digit after "%PDF-1.", already known to be 4 or 5 from the first check.
    if (pdf[7] != (jpx ? '5' : '4')) {
        return jpx ? "a document with a JPEG 2000 image does not say %PDF-1.5" : "the file does not say %PDF-1.4";
    }
    return {};
}

// Components of an image XObject's colour space; 0 when the harness does not know it.
int Components(const std::string& dictionary) {
    // The step of 11 below is the length of "/ColorSpace". Opening brackets are skipped as well,
    // so an array such as [/Indexed ...] is recognised by its first name.
    const std::size_t at = dictionary.find("/ColorSpace");
    if (at == std::string::npos) return 0;
    std::size_t v = at + 11;
    while (v < dictionary.size() && (IsSpace(dictionary[v]) || dictionary[v] == '[')) ++v;
    if (dictionary.compare(v, 11, "/DeviceGray") == 0) return 1;
    if (dictionary.compare(v, 10, "/DeviceRGB") == 0) return 3;
    if (dictionary.compare(v, 11, "/DeviceCMYK") == 0) return 4;
    // An indexed image stores one palette index per pixel, whatever the number of components of
    // its base colour space.
    if (dictionary.compare(v, 8, "/Indexed") == 0) return 1;
    return 0;
}

// Reads the number after the first occurrence of key, or returns -1 if the key is missing. A key
// that is there without a number gives 0; the size checks treat both as unknown by asking for
// values above 0.
long long Integer(const std::string& dictionary, const char* key) {
    const std::size_t at = dictionary.find(key);
    if (at == std::string::npos) return -1;
    return std::strtoll(dictionary.c_str() + at + std::strlen(key), nullptr, 10);
}

// Route-independent checks on the streams: Flate streams without predictor parameters (ours)
// inflate, to the image's size where they are images; JBIG2 streams decode to the image's size.
std::string CheckStreams(const std::string& pdf, const Structure& s) {
    // Goes through the objects in order of their numbers and stops at the first fault.
    // ParseStructure has already shown that the data ranges lie inside the file.
    for (const auto& [n, object] : s.objects) {
        if (!object.isStream) continue;
        const std::string& d = object.dictionary;
        const std::string data = pdf.substr(object.dataStart, object.dataLength);
        const long long width = Integer(d, "/Width"), height = Integer(d, "/Height");
        // With predictor parameters the inflated data hold extra bytes per row, so the size
        // formula below would not fit; such streams are left out.
        if (d.find("/FlateDecode") != std::string::npos && d.find("/DecodeParms") == std::string::npos) {
            std::string inflated;
            try {
                inflated = Inflate(data);
            } catch (const std::exception& e) {
                return Fault("object %d: Flate stream does not inflate (%s)", n, e.what());
            }
            const long long bits = Integer(d, "/BitsPerComponent");
            const int components = Components(d);
            // Content streams and other non-images have no width or height and get by with
            // inflating. So do images in a colour space Components does not know.
            if (width > 0 && height > 0 && bits > 0 && components > 0) {
                // Rows are padded to whole bytes one by one, so rounding comes before multiplying
                // by the height: 10 x 3 pixels of 1-bit gray take 2 bytes a row, 6 in all, where
                // 30 bits packed together would take 4.
                const long long expected = height * ((width * bits * components + 7) / 8);
                if (static_cast<long long>(inflated.size()) != expected) {
                    return Fault("object %d: image of %lld x %lld inflates to %zu bytes, not %lld", n, width, height,
                                 inflated.size(), expected);
                }
            }
        }
        if (d.find("/JBIG2Decode") != std::string::npos) {
            std::uint32_t w = 0, h = 0;
            std::vector<std::uint8_t> bits;
            const std::string error =
                DecodeJbig2(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), w, h, bits);
            if (!error.empty()) return Fault("object %d: JBIG2 stream: %s", n, error.c_str());
            if (w != width || h != height) {
                return Fault("object %d: JBIG2 page %u x %u, image %lld x %lld", n, w, h, width, height);
            }
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Running a route.

std::string WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot create the input file " + path;
    // The result is kept so that the file is closed even after a short write. Closing is part of
    // the check, as buffered bytes may first reach the disk there.
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) return "cannot write the input file " + path;
    return {};
}

// Converts one input file into `pdf`; checks the result. `pages` gets the document's count.
std::string ConvertAndCheck(const std::string& input, const std::string& pdf, bool ccitt, std::size_t& pages,
                            Structure& s, std::string& bytes) {
    NullReporter reporter;
    NullTrace trace;
    {
        // The document lives in its own scope so that it is gone before the file is read back
        // below.
        PdfDocument document(pdf, ccitt, reporter, trace);
        if (!document.IsOpen()) return "cannot create " + pdf;
        document.bookmarkMode = BookmarkMode::PageNumber;
        document.title = "fuzz";
        // An input that yields no page is not a fault in itself: the page count is taken from the
        // document, and the file must be well formed with whatever number of pages it has.
        document.AddImageFile(input);
        pages = document.PageCount();
        if (!document.Finish()) return "Finish failed";
    }
    bytes = ReadFile(pdf);
    std::string fault = ParseStructure(bytes, s);
    // The document's own count against the page dictionaries found in the file; this catches a
    // page that was written but not counted, or the reverse.
    if (fault.empty() && s.pageObjects != pages) {
        fault = Fault("%zu page objects for %zu pages", s.pageObjects, pages);
    }
    if (fault.empty()) fault = CheckStreams(bytes, s);
    return fault;
}

// The one stream with `filter` holds exactly the input bytes.
std::string StreamIsInput(const std::string& pdf, const Structure& s, const char* filter, const std::uint8_t* data,
                          std::size_t size) {
    // Takes the first matching stream by object number. The caller asks just when there is at
    // least one page, so finding none is a fault as well.
    for (const auto& [n, object] : s.objects) {
        if (object.isStream && object.dictionary.find(filter) != std::string::npos) {
            if (object.dataLength != size || std::memcmp(pdf.data() + object.dataStart, data, size) != 0) {
                return Fault("object %d: the %s stream is not the input file", n, filter);
            }
            return {};
        }
    }
    return Fault("a page without a %s image", filter);
}

// A JPEG is expected to be embedded byte for byte, without being decoded and coded again, so size
// and content must both match.
std::string JpegPassThrough(const std::string& pdf, const Structure& s, const std::uint8_t* data, std::size_t size) {
    for (const auto& [n, object] : s.objects) {
        if (object.isStream && object.dictionary.find("/DCTDecode") != std::string::npos) {
            if (object.dataLength != size || std::memcmp(pdf.data() + object.dataStart, data, size) != 0) {
                return Fault("object %d: the JPEG stream is not the input file", n);
            }
            return {};
        }
    }
    return "a JPEG page without a DCT image";
}

// The JBIG2 encoder route. The input describes a bitmap: width and height (1..1024 each, two
// bytes each), a byte whose low bits choose how the rest fills the rows (raw bits, or run lengths
// alternating white and black) and extra stride bytes, then the data, repeated as needed.
std::string RunJbig2(const std::uint8_t* data, std::size_t size, const std::string& folder, FuzzRun& run) {
    // Too short to describe a bitmap: nothing is run, and that is no fault.
    if (size < 5) return {};
    // The remainder keeps sizes in 1..1024 for any two bytes: 00 0A gives 11, 03 FF gives 1024 and
    // 04 00 starts again at 1.
    const std::uint32_t width = 1 + ((static_cast<std::uint32_t>(data[0]) << 8 | data[1]) % 1024);
    const std::uint32_t height = 1 + ((static_cast<std::uint32_t>(data[2]) << 8 | data[3]) % 1024);
    const bool runs = data[4] & 1;
    const std::size_t rowBytes = (width + 7) / 8;
    // With a width of 11 and a fifth byte of 5, runs is true, rowBytes is 2 and two extra bytes
    // make a stride of 4. This tests that the encoder steps by stride and not by the row's width.
    const std::size_t stride = rowBytes + ((data[4] >> 1) & 3);
    const std::uint8_t* fill = data + 5;
    const std::size_t fillSize = size - 5;
    std::vector<std::uint8_t> rows(stride * height, 0);
    if (fillSize > 0) {
        if (!runs) {
            // Raw filling covers padding bits and extra bytes too, so here the noise beyond the
            // width comes from the input.
            for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = fill[i % fillSize];
        } else {
            std::size_t pixel = 0, k = 0;
            const std::size_t total = static_cast<std::size_t>(width) * height;
            bool black = false;
            // Runs carry on across row ends. With a width of 8 and lengths 3 and 5, the first row
            // is three white and five black pixels, 0x1F. The lengths repeat as a ring, so with an
            // odd number of them the colours swap on each round.
            while (pixel < total) {
                const std::size_t length = fill[k++ % fillSize];
                for (std::size_t i = 0; i < length && pixel < total; ++i, ++pixel) {
                    if (black) {
                        const std::size_t y = pixel / width, x = pixel % width;
                        rows[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    }
                }
                black = !black;
                // Length 0 moves no pixel forward, so without a limit on the bytes taken the loop
                // would not end. The pixels not reached stay white.
                if (k > 4 * total) break;  // all run lengths 0
            }
            // Padding bits and bytes are noise the encoder must ignore.
            for (std::uint32_t y = 0; y < height; ++y) {
                std::uint8_t* row = &rows[y * stride];
                // For a width of 11 three pixels sit in the last byte, and 0xFF >> 3 = 0x1F sets
                // the five bits after them.
                if (width % 8) row[rowBytes - 1] |= static_cast<std::uint8_t>(0xFF >> (width % 8));
                for (std::size_t i = rowBytes; i < stride; ++i) row[i] = 0xA5;
            }
        }
    }
    const std::vector<std::uint8_t> code = EncodeJbig2Generic(rows.data(), stride, width, height, 11811, 11811);
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint8_t> decoded;
    const std::string error = DecodeJbig2(code.data(), code.size(), w, h, decoded);
    if (!error.empty()) return "the code does not decode: " + error;
    if (w != width || h != height) return Fault("decoded %u x %u, coded %u x %u", w, h, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int a = (rows[y * stride + x / 8] >> (7 - x % 8)) & 1;
            // The decoder packs its rows without the extra bytes, so its row step is rowBytes, not
            // stride. Just the columns below width are compared, which leaves the padding noise
            // out.
            const int b = (decoded[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            if (a != b) return Fault("pixel (%u, %u) of %u x %u comes back %d, was %d", x, y, width, height, b, a);
        }
    }

    // The code on a page of a PDF.
    const std::string pdf = folder + "/jbig2.pdf";
    NullReporter reporter;
    NullTrace trace;
    std::size_t pages = 0;
    {
        PdfDocument document(pdf, false, reporter, trace);
        if (!document.IsOpen()) return "cannot create " + pdf;
        // The callback writes the image object by hand around the finished code, so this run
        // covers the encoder's output inside a PDF without an image reader in between. A false
        // result from WritePage is passed on to TryAddPage.
        const bool added = document.TryAddPage("/fuzz/bitmap.tif", [&](PdfPage& page) {
            const std::uint32_t image = page.BeginImageObject();
            PdfOutputStream& out = page.document.Stream();
            out.Write(Format("%u 0 obj\n<</Type/XObject/Subtype/Image/Width %u/Height %u/ColorSpace/DeviceGray"
                             "/BitsPerComponent 1/Filter[/JBIG2Decode]/Length %zu>>\nstream\n",
                             image, width, height, code.size()));
            // Written with an explicit size, as the code is binary and may contain zero bytes.
            out.Write(code.data(), code.size());
            out.Write("\nendstream\nendobj\n");
            return page.WritePage(static_cast<float>(width), static_cast<float>(height));
        });
        if (!added) return "the JBIG2 page was refused";
        pages = document.PageCount();
        if (!document.Finish()) return "Finish failed";
    }
    // Recorded after Finish, so the list names a file that was completed; faults before this point
    // leave it empty.
    run.pdfs.push_back(pdf);
    run.pages = pages;
    Structure s;
    const std::string bytes = ReadFile(pdf);
    std::string fault = ParseStructure(bytes, s);
    if (fault.empty() && s.pageObjects != pages) fault = Fault("%zu page objects for %zu pages", s.pageObjects, pages);
    if (fault.empty()) fault = CheckStreams(bytes, s);
    return fault;
}

// The Group 4 route. The input: the page's width (1..4096) and height (1..512), two bytes each,
// then the strip.
std::string RunGroup4(const std::uint8_t* data, std::size_t size, const std::string& folder) {
    if (size < 4) return {};
    const std::uint32_t width = 1 + ((static_cast<std::uint32_t>(data[0]) << 8 | data[1]) % 4096);
    const std::uint32_t height = 1 + ((static_cast<std::uint32_t>(data[2]) << 8 | data[3]) % 512);
    const std::uint8_t* strip = data + 4;
    const std::size_t stripSize = size - 4;

    const Group4Verdict whole = CheckGroup4Strip(strip, stripSize, width, height);
    // A strip is copyable exactly when no reason is given, so copyable and an empty reason must be
    // equal.
    if (whole.copyable != whole.reason.empty()) return "the verdict and its reason disagree: " + whole.reason;
    // One byte at a time puts a buffer boundary at each byte, and seven shifts the boundaries
    // against any power-of-two grouping. The verdict must not depend on how the bytes arrive.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
        std::size_t done = 0;
        const Group4Verdict piecewise = CheckGroup4Strip(
            [&](std::uint8_t* buffer, std::size_t capacity) {
                // Delivers at most chunk bytes and returns 0 once the strip is used up, which
                // tells the reader that the data have ended. done starts at 0 for each chunk size.
                const std::size_t n = std::min({chunk, capacity, stripSize - done});
                if (n > 0) std::memcpy(buffer, strip + done, n);
                done += n;
                return n;
            },
            width, height);
        if (piecewise.reason != whole.reason) {
            return Fault("read %zu bytes at a time: \"%s\", at once: \"%s\"", chunk, piecewise.reason.c_str(),
                         whole.reason.c_str());
        }
    }

    const std::size_t rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * height);
    const bool decoded = DecodeGroup4(strip, stripSize, width, height, rows.data(), rowBytes);
    // The check must pass exactly what the decoder can decode; a difference in either direction is
    // a fault.
    if (decoded != whole.copyable) {
        return Fault("the decoder %s the strip the check %s (%s)", decoded ? "takes" : "refuses",
                     whole.copyable ? "passes" : "fails", whole.reason.c_str());
    }
    // Both refuse the strip, and that is agreement, not a fault.
    if (!decoded) return {};

    // libtiff decodes a strip that passes to the same rows. It forgives faults the check does
    // not, so it is asked only about strips that passed.
    const std::string path = folder + "/group4.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return "cannot create " + path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip holds the whole image, so strip 0 below is all the data there is.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // The raw call stores the bytes as they are; the ordinary write calls would run the pixels
    // through libtiff's own encoder.
    const bool written = TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(strip), static_cast<tmsize_t>(stripSize)) >= 0;
    // Closing writes the directory, without which the file could not be opened for reading.
    TIFFClose(tif);
    if (!written) return "libtiff did not write the strip";
    tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return "libtiff cannot open the strip it wrote";
    // The added rowBytes keep the accesses by our own row size in range even if libtiff reports a
    // shorter scanline.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)) + rowBytes);
    std::string fault;
    // Rows are read from the top without gaps, because Group 4 codes a row relative to the one
    // above it.
    for (std::uint32_t y = 0; y < height && fault.empty(); ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            fault = Fault("libtiff cannot decode row %u of a strip that passed", y + 1);
            break;
        }
        // Clears the bits beyond the width: for a width of 11, 0xFF00 >> 3 is 0x1FE0, cut down to
        // 0xE0, which keeps the three top bits.
        if (width % 8) line[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
        for (std::uint32_t x = 0; x < width; ++x) {
            const int ours = (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            const int theirs = (line[x / 8] >> (7 - x % 8)) & 1;
            if (ours != theirs) {
                // The break ends this row, and the outer loop's test on fault ends the rest, so
                // the first differing pixel is the one reported.
                fault = Fault("pixel (%u, %u) of %u x %u decodes to %d, libtiff says %d", x, y, width, height, ours, theirs);
                break;
            }
        }
    }
    TIFFClose(tif);
    ::unlink(path.c_str());
    return fault;
}

}  // namespace

// The names are also what FuzzRouteFromName accepts, so changing one here changes the spelling it
// understands. Without a default case the compiler can warn about a route that was left out.
const char* FuzzRouteName(FuzzRoute route) {
    switch (route) {
        case FuzzRoute::Jpeg: return "jpeg";
        case FuzzRoute::Png: return "png";
        case FuzzRoute::Tiff: return "tiff";
        case FuzzRoute::Bmp: return "bmp";
        case FuzzRoute::Heif: return "heif";
        case FuzzRoute::Jp2: return "jp2";
        case FuzzRoute::Jbig2: return "jbig2";
        case FuzzRoute::Pnm: return "pnm";
        case FuzzRoute::Gif: return "gif";
        case FuzzRoute::Webp: return "webp";
        case FuzzRoute::Group4: return "group4";
    }
    return "?";
}

const char* FuzzInputExtension(FuzzRoute route) {
    switch (route) {
        case FuzzRoute::Jpeg: return ".jpg";
        case FuzzRoute::Png: return ".png";
        case FuzzRoute::Tiff: return ".tif";
        case FuzzRoute::Bmp: return ".bmp";
        // No extension, as RunFuzzInput hands this route and Group4 their bytes in memory and
        // writes no input file for them.
        case FuzzRoute::Jbig2: return "";
        case FuzzRoute::Heif: return ".heic";
        case FuzzRoute::Jp2: return ".jp2";
        case FuzzRoute::Pnm: return ".pnm";
        case FuzzRoute::Gif: return ".gif";
        case FuzzRoute::Webp: return ".webp";
        case FuzzRoute::Group4: return "";
    }
    return "";
}

// Compares with FuzzRouteName and keeps no second table of names. A new route has to be added to
// this list too, or its name is not found. For an unknown name route stays as it was.
bool FuzzRouteFromName(const std::string& name, FuzzRoute& route) {
    for (FuzzRoute r : {FuzzRoute::Jpeg, FuzzRoute::Png, FuzzRoute::Tiff, FuzzRoute::Bmp, FuzzRoute::Jbig2,
                        FuzzRoute::Heif, FuzzRoute::Jp2, FuzzRoute::Pnm, FuzzRoute::Gif,
                        FuzzRoute::Webp, FuzzRoute::Group4}) {
        if (name == FuzzRouteName(r)) {
            route = r;
            return true;
        }
    }
    return false;
}

// The same checks as after a conversion, for a PDF already in memory. The caller supplies the
// expected number of pages.
std::string CheckPdfStructure(const std::string& pdf, std::size_t pages) {
    Structure s;
    std::string fault = ParseStructure(pdf, s);
    if (fault.empty() && s.pageObjects != pages) fault = Fault("%zu page objects for %zu pages", s.pageObjects, pages);
    if (fault.empty()) fault = CheckStreams(pdf, s);
    return fault;
}

// Walks the segments of an embedded JBIG2 stream and paints the regions onto one page. Coding
// features this harness does not decode are reported as faults, not skipped. The three outputs are
// set on success alone.
std::string DecodeJbig2(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height,
                        std::vector<std::uint8_t>& bits) {
    Bilevel page;
    bool havePage = false;
    std::size_t at = 0;
    while (at < size) {
        // The smallest header is 11 bytes: 4 for the segment number, 1 for flags, 1 for
        // referred-to segments, 1 for the page and 4 for the data length.
        if (size - at < 11) return "truncated segment header";
        const std::uint8_t flags = data[at + 4];
        const int type = flags & 0x3F;
        const bool longPage = flags & 0x40;
        const std::uint8_t referred = data[at + 5];
        // The top three bits count the referred-to segments. With none, no list of numbers
        // follows, and the page number is known to start at byte 6.
        if ((referred >> 5) != 0) return "referred-to segments are not expected";
        std::size_t header = 6 + (longPage ? 4 : 1);
        if (size - at < header + 4) return "truncated segment header";
        const std::uint32_t length = Be32(data + at + header);
        header += 4;
        if (length == 0xFFFFFFFF) return "segments of unknown length are not expected";
        // Written as a subtraction because at + header + length could overflow where size_t is 32
        // bits; the check above ensures that size - at is at least header.
        if (size - at - header < length) return "segment data overrun the stream";
        const std::uint8_t* d = data + at + header;
        if (type == 48) {
            if (length < 19) return "short page information";
            page.width = Be32(d);
            page.height = Be32(d + 4);
            if (page.width == 0 || page.height == 0 || page.height == 0xFFFFFFFF) return "page of no size";
            // Multiplied in 64 bits, as two 32-bit sizes could wrap to a small product. The limit
            // of 2^28 pixels keeps a page within 32 MiB, and makes the rounding in the stride
            // below free of overflow.
            if (static_cast<std::uint64_t>(page.width) * page.height > (std::uint64_t{1} << 28)) return "page too large";
            page.stride = (page.width + 7) / 8;
            // The flag bit gives the default colour of pixels that no region covers.
            page.bits.assign(page.stride * page.height, (d[16] & 0x04) ? 0xFF : 0x00);
            havePage = true;
        } else if (type == 38 || type == 39) {
            // The page must come first, since it provides the bitmap that regions are painted on.
            if (!havePage) return "region before page information";
            // 17 bytes of region information and one byte of coding flags. The four adaptive pixel
            // positions that follow bring it to 26, checked once the flags show that template 0 is
            // used.
            if (length < 18) return "short region segment";
            Bilevel region;
            region.width = Be32(d);
            region.height = Be32(d + 4);
            const std::uint32_t x = Be32(d + 8), y = Be32(d + 12);
            const std::uint8_t gbFlags = d[17];
            if (gbFlags & 1) return "MMR coding is not expected";
            if (((gbFlags >> 1) & 3) != 0) return "only template 0 is decoded";
            if (gbFlags & 8) return "typical prediction is not expected";
            if (length < 26) return "short region segment";
            if (region.width == 0 || region.height == 0 ||
                static_cast<std::uint64_t>(region.width) * region.height > (std::uint64_t{1} << 28)) {
                return "region of no or absurd size";
            }
            // DecodeGenericTemplate0 has these positions built into its shift windows; with others
            // it would form wrong contexts and return noise instead of a fault.
            if (std::memcmp(d + 18, kNominalAt, 8) != 0) return "adaptive pixels other than the nominal ones";
            region.stride = (region.width + 7) / 8;
            // Has to be all zero, because decoding just sets pixels that are 1.
            region.bits.assign(region.stride * region.height, 0);
            MqDecoder mq(d + 26, length - 26);
            DecodeGenericTemplate0(mq, region);
            // OR the region onto the page.
            for (std::uint32_t ry = 0; ry < region.height; ++ry) {
                for (std::uint32_t rx = 0; rx < region.width; ++rx) {
                    // Added in 64 bits so that a large offset cannot wrap back onto the page.
                    // Pixels that fall outside it are dropped.
                    const std::uint64_t px = std::uint64_t{x} + rx, py = std::uint64_t{y} + ry;
                    if (px < page.width && py < page.height && region.Get(rx, ry)) {
                        page.Set(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                    }
                }
            }
        } else if (type == 49 || type == 50 || type == 51) {
            // end of page, end of stripe, end of file: nothing to do
        } else {
            return Fault("segment type %d is not expected", type);
        }
        // Moves on by the length stated in the header, whatever the segment's handler read of it.
        at += header + length;
    }
    if (!havePage) return "no page information";
    width = page.width;
    height = page.height;
    bits = std::move(page.bits);
    return {};
}

// The entry point. An empty fault in the result means all checks held, which includes inputs that
// were rejected cleanly and gave no page.
FuzzRun RunFuzzInput(FuzzRoute route, const std::uint8_t* data, std::size_t size, const std::string& folder) {
    FuzzRun run;
    if (route == FuzzRoute::Jbig2) {
        run.fault = RunJbig2(data, size, folder, run);
        return run;
    }
    if (route == FuzzRoute::Group4) {
        run.fault = RunGroup4(data, size, folder);
        return run;
    }
    const std::string input = folder + "/input" + FuzzInputExtension(route);
    run.fault = WriteInput(input, data, size);
    if (!run.fault.empty()) return run;

    // Group 4 first; a file that gave a bilevel page goes through the JBIG2 route as well.
    for (bool ccitt : {true, false}) {
        const std::string pdf = folder + (ccitt ? "/ccitt.pdf" : "/jbig2.pdf");
        Structure s;
        std::string bytes;
        std::size_t pages = 0;
        run.fault = ConvertAndCheck(input, pdf, ccitt, pages, s, bytes);
        // Recorded even after a fault, so that the caller can find the file that belongs to it.
        run.pdfs.push_back(pdf);
        // The page count comes from the Group 4 pass; the JBIG2 pass does not replace it.
        if (ccitt) run.pages = pages;
        if (run.fault.empty() && route == FuzzRoute::Jpeg && pages > 0) {
            run.fault = JpegPassThrough(bytes, s, data, size);
        }
        if (run.fault.empty() && route == FuzzRoute::Jp2 && pages > 0) {
            // Like a JPEG, a JPEG 2000 file is expected in the PDF unchanged.
            run.fault = StreamIsInput(bytes, s, "/JPXDecode", data, size);
        }
        if (!run.fault.empty()) {
            run.fault = std::string(ccitt ? "" : "[JBIG2 route] ") + run.fault;
            break;
        }
        // Without a CCITT image the second pass would have no bilevel page to code differently, so
        // it is skipped.
        if (!ccitt || bytes.find("/CCITTFaxDecode") == std::string::npos) break;
    }
    ::unlink(input.c_str());
    // The input file is gone by now, also after a fault in the loop, while the PDFs named in
    // run.pdfs stay for the caller.
    return run;
}

}  // namespace quorvel::test
