#include "sources/jbig2/MqEncoder.h"

namespace quorvel {

namespace {

// Probability estimation: Qe, next index after the more probable symbol, after the less probable
// symbol, and whether the less probable symbol swaps the sense of the more probable one.
struct Estimate {
    std::uint16_t qe;
    std::uint8_t nmps;
    std::uint8_t nlps;
    std::uint8_t swap;
};

constexpr Estimate kEstimates[47] = {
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

}  // namespace

// The table above indexed by the state byte (index << 1 | more probable symbol), so that one
// lookup gives Qe and both successor states with the symbol sense already applied.
const MqEncoder::StateRow MqEncoder::kStates[94] = {
#define QUORVEL_MQ_ROW(i)                                                                        \
    {kEstimates[i].qe, static_cast<State>(kEstimates[i].nmps << 1),                              \
     static_cast<State>((kEstimates[i].nlps << 1) | kEstimates[i].swap)},                        \
    {kEstimates[i].qe, static_cast<State>((kEstimates[i].nmps << 1) | 1),                        \
     static_cast<State>((kEstimates[i].nlps << 1) | (1 ^ kEstimates[i].swap))},
    QUORVEL_MQ_ROW(0) QUORVEL_MQ_ROW(1) QUORVEL_MQ_ROW(2) QUORVEL_MQ_ROW(3) QUORVEL_MQ_ROW(4)
    QUORVEL_MQ_ROW(5) QUORVEL_MQ_ROW(6) QUORVEL_MQ_ROW(7) QUORVEL_MQ_ROW(8) QUORVEL_MQ_ROW(9)
    QUORVEL_MQ_ROW(10) QUORVEL_MQ_ROW(11) QUORVEL_MQ_ROW(12) QUORVEL_MQ_ROW(13) QUORVEL_MQ_ROW(14)
    QUORVEL_MQ_ROW(15) QUORVEL_MQ_ROW(16) QUORVEL_MQ_ROW(17) QUORVEL_MQ_ROW(18) QUORVEL_MQ_ROW(19)
    QUORVEL_MQ_ROW(20) QUORVEL_MQ_ROW(21) QUORVEL_MQ_ROW(22) QUORVEL_MQ_ROW(23) QUORVEL_MQ_ROW(24)
    QUORVEL_MQ_ROW(25) QUORVEL_MQ_ROW(26) QUORVEL_MQ_ROW(27) QUORVEL_MQ_ROW(28) QUORVEL_MQ_ROW(29)
    QUORVEL_MQ_ROW(30) QUORVEL_MQ_ROW(31) QUORVEL_MQ_ROW(32) QUORVEL_MQ_ROW(33) QUORVEL_MQ_ROW(34)
    QUORVEL_MQ_ROW(35) QUORVEL_MQ_ROW(36) QUORVEL_MQ_ROW(37) QUORVEL_MQ_ROW(38) QUORVEL_MQ_ROW(39)
    QUORVEL_MQ_ROW(40) QUORVEL_MQ_ROW(41) QUORVEL_MQ_ROW(42) QUORVEL_MQ_ROW(43) QUORVEL_MQ_ROW(44)
    QUORVEL_MQ_ROW(45) QUORVEL_MQ_ROW(46)
#undef QUORVEL_MQ_ROW
};

MqEncoder::MqEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

void MqEncoder::FinishMps(State& state) {
    // The interval fell below half: give the more probable symbol the larger sub-interval.
    const std::uint32_t qe = kStates[state].qe;
    if (a_ < qe) {
        a_ = qe;
    } else {
        c_ += qe;
    }
    state = kStates[state].nextMps;
    Renormalise();
}

void MqEncoder::EncodeLps(State& state) {
    const std::uint32_t qe = kStates[state].qe;
    a_ -= qe;
    if (a_ < qe) {
        c_ += qe;
    } else {
        a_ = qe;
    }
    state = kStates[state].nextLps;
    Renormalise();
}

void MqEncoder::EncodeMpsRun(State& state, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t qe = kStates[state].qe;
        // Symbols that leave the interval at or above 0x8000 only shrink A and grow C; C is not
        // shifted meanwhile, so their sum is added at once.
        const std::uint32_t quiet = (a_ - 0x8000) / qe;
        if (quiet >= count) {
            a_ -= count * qe;
            c_ += count * qe;
            return;
        }
        a_ -= quiet * qe;
        c_ += quiet * qe;
        count -= quiet;
        a_ -= qe;
        FinishMps(state);
        --count;
    }
}

void MqEncoder::Renormalise() {
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
}

void MqEncoder::MoveOn() {
    if (haveByte_) out_.push_back(static_cast<std::uint8_t>(b_));
    haveByte_ = true;
}

void MqEncoder::ByteOut() {
    if (b_ == 0xFF) {
        // After 0xFF only seven bits go into the next byte, leaving room for a carry.
        MoveOn();
        b_ = c_ >> 20;
        c_ &= 0xFFFFF;
        ct_ = 7;
        return;
    }
    if (c_ >= 0x8000000) {
        ++b_;  // the carry
        if (b_ == 0xFF) {
            c_ &= 0x7FFFFFF;
            MoveOn();
            b_ = c_ >> 20;
            c_ &= 0xFFFFF;
            ct_ = 7;
            return;
        }
    }
    MoveOn();
    b_ = c_ >> 19;
    c_ &= 0x7FFFF;
    ct_ = 8;
}

void MqEncoder::Finish() {
    // Set as many trailing bits as possible to 1 while staying in the interval.
    const std::uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= top) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if (b_ != 0xFF) {
        MoveOn();
        b_ = 0xFF;
    }
    MoveOn();
    b_ = 0xAC;
    MoveOn();
}

}  // namespace quorvel
