#pragma once
// The adaptive binary arithmetic coder of JBIG2 (the MQ coder), encoder side. Each decision is
// coded in a context whose state (a probability estimate index and the more probable symbol)
// the caller keeps in a byte, initialised to 0. Finish ends the code with the 0xFF 0xAC marker;
// its bytes are then in the vector given to the constructor, appended to what was there.
//
// The coder is written for throughput: Encode is inline, and long runs of the more probable
// symbol in one context can be coded in bulk with EncodeMpsRun, which produces exactly the bytes
// that coding them one by one would.
#include <cstdint>
#include <vector>

namespace quorvel {

class MqEncoder {
public:
    // A context's state: (probability index << 1) | more probable symbol. 0 is the initial state.
    using State = std::uint8_t;

    explicit MqEncoder(std::vector<std::uint8_t>& out);

    // Codes `bit` (0 or 1) in the context whose state is `state`, and updates the state.
    inline void Encode(State& state, int bit);
    // Codes `count` symbols equal to the context's more probable symbol.
    void EncodeMpsRun(State& state, std::uint32_t count);
    // Ends the code word. Nothing may be coded afterwards.
    void Finish();

    static int MoreProbableSymbol(State state) { return state & 1; }

private:
    struct StateRow {
        std::uint16_t qe;    // probability estimate of the less probable symbol
        State nextMps;       // state after coding the more probable symbol with renormalisation
        State nextLps;       // state after coding the less probable symbol (switch applied)
    };
    static const StateRow kStates[94];

    // The more probable symbol after the interval has fallen below 0x8000 (A already reduced).
    void FinishMps(State& state);
    void EncodeLps(State& state);
    void Renormalise();
    void ByteOut();
    void MoveOn();

    std::vector<std::uint8_t>& out_;
    std::uint32_t a_ = 0x8000;  // interval
    std::uint32_t c_ = 0;       // code register
    int ct_ = 12;               // shifts left until the next byte goes out
    std::uint32_t b_ = 0;       // the byte under construction, may still take a carry
    bool haveByte_ = false;     // false while b_ is the placeholder standing before the code
};

inline void MqEncoder::Encode(State& state, int bit) {
    const std::uint32_t qe = kStates[state].qe;
    if (bit == (state & 1)) {
        a_ -= qe;
        if (a_ & 0x8000) {
            c_ += qe;
            return;
        }
        FinishMps(state);
    } else {
        EncodeLps(state);
    }
}

}  // namespace quorvel
