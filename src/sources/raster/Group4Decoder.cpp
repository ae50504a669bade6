#include "sources/raster/Group4Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

// --- Code tables --------------------------------------------------------------------------------

struct RunCode {
    const char* bits;
    std::uint16_t run;
};

constexpr RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr RunCode kBlackCodes[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes past 1728, the same for both colours.
constexpr RunCode kExtendedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int kWhiteBits = 12;  // the longest white code
constexpr int kBlackBits = 13;  // the longest black code

// An entry: run << 4 | code length; 0 where no code starts with those bits.
template <int Bits, std::size_t N>
constexpr void Fill(std::array<std::uint16_t, (1u << Bits)>& table, const RunCode (&codes)[N]) {
    for (const RunCode& code : codes) {
        unsigned value = 0, length = 0;
        for (const char* c = code.bits; *c; ++c, ++length) value = value << 1 | static_cast<unsigned>(*c - '0');
        const unsigned first = value << (Bits - length);
        for (unsigned i = 0; i < (1u << (Bits - length)); ++i) {
            table[first + i] = static_cast<std::uint16_t>(code.run << 4 | length);
        }
    }
}

template <int Bits, std::size_t N>
constexpr std::array<std::uint16_t, (1u << Bits)> RunTable(const RunCode (&codes)[N]) {
    std::array<std::uint16_t, (1u << Bits)> table{};
    Fill<Bits>(table, codes);
    Fill<Bits>(table, kExtendedMakeUp);
    return table;
}

constexpr auto kWhiteTable = RunTable<kWhiteBits>(kWhiteCodes);
constexpr auto kBlackTable = RunTable<kBlackBits>(kBlackCodes);

// The 2D mode codes, looked up by the next 7 bits: mode << 3 | code length.
enum Mode : std::uint8_t { kBad, kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
// How far a vertical mode moves a1 from b1 (V0 is decoded apart, in runs).
constexpr std::int8_t kOffset[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};

constexpr std::array<std::uint8_t, 128> ModeTable() {
    struct ModeCode {
        const char* bits;
        Mode mode;
    };
    constexpr ModeCode codes[] = {{"1", kV0},       {"011", kVR1},     {"010", kVL1},  {"001", kHorizontal},
                                  {"0001", kPass},  {"000011", kVR2},  {"000010", kVL2}, {"0000011", kVR3},
                                  {"0000010", kVL3}};
    std::array<std::uint8_t, 128> table{};
    for (const ModeCode& code : codes) {
        unsigned value = 0, length = 0;
        for (const char* c = code.bits; *c; ++c, ++length) value = value << 1 | static_cast<unsigned>(*c - '0');
        for (unsigned i = 0; i < (1u << (7 - length)); ++i) {
            table[(value << (7 - length)) + i] = static_cast<std::uint8_t>(code.mode << 3 | length);
        }
    }
    return table;
}

constexpr auto kModeTable = ModeTable();

// Rows wider than this are refused: two rows of change positions stay under 8 MiB.
constexpr std::uint32_t kMaxWidth = 1u << 20;
constexpr std::size_t kChunk = 16 * 1024;
// Zero bytes kept after the data in the read buffer, so that 8 bytes can always be loaded.
constexpr std::size_t kPad = 8;

// --- Input ----------------------------------------------------------------------------------------

struct Window {
    const std::uint8_t* pos;
    const std::uint8_t* end;
};

// The read buffer: the bytes not used yet, then zeros.
class Input {
public:
    explicit Input(const Group4ByteSource& read) : read_(read) { std::memset(buffer_.get(), 0, kPad); }

    Window Empty() const { return {buffer_.get(), buffer_.get()}; }
    bool Ended() const { return ended_; }

    // Keeps the bytes [pos, end) and fills the buffer behind them.
    [[gnu::noinline]] Window Fetch(const std::uint8_t* pos, const std::uint8_t* end) {
        const auto kept = static_cast<std::size_t>(end - pos);
        if (kept > 0) std::memmove(buffer_.get(), pos, kept);
        std::size_t have = kept;
        while (have < kChunk) {
            const std::size_t n = read_(buffer_.get() + have, kChunk - have);
            if (n == 0) {
                ended_ = true;
                break;
            }
            have += std::min(n, kChunk - have);
        }
        std::memset(buffer_.get() + have, 0, kPad);
        return {buffer_.get(), buffer_.get() + have};
    }

private:
    const Group4ByteSource& read_;
    std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[kChunk + kPad]};
    bool ended_ = false;  // the source has no more bytes
};

// Sets the bits of pixels [from, to) of a row.
inline void SetSpan(std::uint8_t* row, std::int32_t from, std::int32_t to) {
    if (from >= to) return;
    const std::int32_t first = from >> 3;
    const std::int32_t last = (to - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    row[last] |= tail;
}

// --- The decoder ----------------------------------------------------------------------------------

[[gnu::noinline]] std::string Failure(std::uint32_t row, std::uint32_t height, bool ended, const char* what) {
    if (ended) what = "the strip ends before the page does";
    return "row " + std::to_string(row + 1) + " of " + std::to_string(height) + ": " + what;
}

// Decodes the rows; with kStore, writes them into `rows`. Empty when every row was decoded.
template <bool kStore>
std::string Decode(Input& input, const std::int32_t w, const std::uint32_t height, std::uint8_t* rows,
                   const std::size_t stride) {
    // The bits not used yet, most significant first: `bits` of them are counted in `acc`, the
    // bits behind them (up to the next byte in the buffer) may be there already and are the
    // same bits again when filled. Past the data's end every bit reads as 0 and `bits` goes
    // below 0 once such bits are used. `bits` never exceeds 63, and nothing consumes more.
    Window win = input.Empty();
    const std::uint8_t* pos = win.pos;
    const std::uint8_t* end = win.end;
    std::uint64_t acc = 0;
    int bits = 0;
    auto refill = [&]() {
        if (end - pos < 8 && !input.Ended()) {
            win = input.Fetch(pos, end);
            pos = win.pos;
            end = win.end;
        }
        if (bits < 0) return;  // past the end: only zeros follow
        std::uint64_t v;
        std::memcpy(&v, pos, 8);
        acc |= __builtin_bswap64(v) >> bits;
        const int take = static_cast<int>(std::min<std::ptrdiff_t>((63 - bits) >> 3, end - pos));
        pos += take;
        bits += take * 8;
    };
    auto consume = [&](int n) {
        acc <<= n;
        bits -= n;
    };
    // The run of the colour `black` that follows, or -1 for a code that is no run.
    auto readRun = [&](bool black) __attribute__((always_inline)) -> std::int32_t {
        std::int32_t run = 0;
        for (;;) {
            if (bits < kBlackBits) refill();
            const std::uint16_t entry =
                black ? kBlackTable[acc >> (64 - kBlackBits)] : kWhiteTable[acc >> (64 - kWhiteBits)];
            const int length = entry & 15;
            if (length == 0) return -1;
            consume(length);
            const int part = entry >> 4;
            run += part;
            if (part < 64) return run;
            if (run > w) return run;  // past the page already: the caller says so
        }
    };
    // The reason for a failure; past the data's last 1 bit every code reads as one the decoder
    // refuses: they ended. (Only values reach the message's function: the reader's state stays
    // in registers.)
    auto fail = [&](std::uint32_t row, const char* what) __attribute__((always_inline)) {
        return Failure(row, height, input.Ended() && pos == end && (bits <= 0 || acc == 0), what);
    };

    const std::size_t rowBytes = (static_cast<std::size_t>(w) + 7) / 8;
    // Change positions of the reference row and the row being decoded, each followed by the
    // page width a few times, so that b1 and b2 always exist, and room for copies of 8 at a time.
    constexpr int kSentinels = 4;
    constexpr int kSlack = 16;
    std::vector<std::int32_t> lineA(static_cast<std::size_t>(w) + kSentinels + kSlack, w);
    std::vector<std::int32_t> lineB(lineA.size(), w);
    std::int32_t* ref = lineA.data();
    std::int32_t* cur = lineB.data();
    std::int32_t refCount = 0;  // changes on the reference row
    // Copies `count` changes of the reference row from `from` to the row being decoded, 8 at a
    // time (the lines have room past their ends).
    auto copy = [&ref, &cur](std::int32_t to, std::int32_t from, std::int32_t count) {
        for (std::int32_t t = 0; t < count; t += 8) std::memcpy(cur + to + t, ref + from + t, 8 * sizeof(std::int32_t));
    };

    for (std::uint32_t row = 0; row < height; ++row) {
        std::int32_t a0 = -1;  // before the row's first pixel
        bool black = false;
        std::int32_t n = 0;  // changes stored in `cur`
        std::int32_t j = 0;  // ref[j] is b1
        // While only V0 codes came, the row so far is the reference row's start (n == j) and
        // nothing is copied: most rows of a page are the row above.
        bool same = true;
        while (a0 < w) {
            if (bits < 32) refill();
            if (static_cast<std::int64_t>(acc) < 0) {
                // A run of V0 codes: each change is b1, the reference row's next change; the one
                // past the reference row's last change ends the row. At most 63 of them at once,
                // and only counted bits.
                int k = acc == ~std::uint64_t{0} ? 63 : __builtin_clzll(~acc);
                if (k > bits) k = bits;
                if (k <= 0) return fail(row, "the strip ends before the page does");
                const std::int32_t left = j < refCount ? refCount - j : 0;  // j may stand past the last
                if (k > left) {
                    if (!same) copy(n, j, left);
                    n += left;
                    consume(left + 1);
                    a0 = w;
                    break;
                }
                if (!same) copy(n, j, k);
                n += k;
                j += k;
                a0 = ref[j - 1];
                black ^= (k & 1) != 0;
                consume(k);
                continue;
            }
            if (same) {
                std::memcpy(cur, ref, static_cast<std::size_t>(n) * sizeof(std::int32_t));
                same = false;
            }
            const std::uint8_t entry = kModeTable[acc >> 57];
            const int mode = entry >> 3;
            consume(entry & 7);
            if (mode >= kVR1) {
                // A vertical mode: a1 is b1 moved by the code's offset; the next b1 is the first
                // change of the other colour past a1 (from b1's neighbour on the left).
                const std::int32_t a1 = ref[j] + kOffset[mode];
                if (a1 > w) return fail(row, "a run reaches past the page width");
                if (a1 <= a0) return fail(row, "a change goes back before the previous one");
                if (a1 == w) break;
                cur[n++] = a1;
                a0 = a1;
                black = !black;
                j = j > 0 ? j - 1 : j + 1;
                while (ref[j] <= a0) j += 2;
            } else if (mode == kHorizontal) {
                const std::int32_t start = a0 < 0 ? 0 : a0;
                const std::int32_t run1 = readRun(black);
                if (run1 < 0) return fail(row, "a horizontal-mode run has a code that is no run");
                const std::int32_t run2 = readRun(!black);
                if (run2 < 0) return fail(row, "a horizontal-mode run has a code that is no run");
                const std::int64_t a1 = std::int64_t{start} + run1;
                const std::int64_t a2 = a1 + run2;
                if (a2 > w) return fail(row, "a run reaches past the page width");
                // A run of length 0 takes back the change before it (the last one stored can
                // only equal a run's end when that run is empty).
                if (a1 < w) {
                    if (run1 == 0 && n > 0 && cur[n - 1] == a1) {
                        --n;
                    } else {
                        cur[n++] = static_cast<std::int32_t>(a1);
                    }
                    if (a2 < w) {
                        if (run2 == 0 && n > 0 && cur[n - 1] == a2) {
                            --n;
                        } else {
                            cur[n++] = static_cast<std::int32_t>(a2);
                        }
                    }
                }
                a0 = static_cast<std::int32_t>(a2);
                if (a0 < w) {
                    while (ref[j] <= a0) j += 2;
                }
            } else if (mode == kPass) {
                const std::int32_t b2 = ref[j + 1];
                if (b2 >= w) return fail(row, "a pass code has nothing to pass");
                a0 = b2;
                j += 2;
            } else {
                return fail(row, (acc >> 57) == 0 ? "an end-of-line or end-of-block comes before the last row"
                                                  : "a code the PDF's decoder does not take");
            }
        }
        if (bits < 0) return fail(row, "the strip ends before the page does");
        if constexpr (kStore) {
            std::uint8_t* out = rows + static_cast<std::size_t>(row) * stride;
            if (same && row > 0) {
                std::memcpy(out, out - stride, rowBytes);
            } else {
                const std::int32_t* changes = same ? ref : cur;
                const std::int32_t count = same ? refCount : n;
                std::memset(out, 0, rowBytes);
                for (std::int32_t i = 0; i < count; i += 2) SetSpan(out, changes[i], i + 1 < count ? changes[i + 1] : w);
            }
        }
        if (same) continue;  // the row is the reference row: it stays the reference
        std::fill(cur + n, cur + n + kSentinels, w);
        std::swap(ref, cur);
        refCount = n;
    }
    // What follows the last row (fill, an end-of-block, rows of a taller tile) is never read:
    // the reader stops at /Rows.
    return {};
}

}  // namespace

std::string DecodeGroup4(const Group4ByteSource& read, std::uint32_t width, std::uint32_t height, std::uint8_t* rows,
                         std::size_t stride) {
    if (width == 0 || height == 0) return "the page has no size";
    if (width > kMaxWidth) return "the page is wider than 1048576 pixels";
    Input input(read);
    if (!rows) return Decode<false>(input, static_cast<std::int32_t>(width), height, nullptr, 0);
    if (stride < (static_cast<std::size_t>(width) + 7) / 8) return "the rows are narrower than the page";
    return Decode<true>(input, static_cast<std::int32_t>(width), height, rows, stride);
}

bool DecodeGroup4(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                  std::uint8_t* rows, std::size_t stride) {
    std::size_t done = 0;
    const Group4ByteSource read = [&](std::uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, size - done);
        if (n > 0) std::memcpy(buffer, data + done, n);
        done += n;
        return n;
    };
    return rows != nullptr && DecodeGroup4(read, width, height, rows, stride).empty();
}

}  // namespace quorvel
