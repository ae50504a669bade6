// The floor of the PNG copy groups: how long inflating the IDAT data of the given PNG files takes
// on one core with the inflater the copy check uses (ISA-L, into a 64 KiB scratch buffer that is
// dropped, as the check does). Every check has to inflate every byte, so a run on N cores cannot
// be faster than this time divided by N.
//
//   inflate-floor FILE.png...   prints the seconds (the fastest of three rounds)
//
// Built by bench/suite.sh: g++ -O2 -std=c++20 bench/inflate-floor.cpp -lisal
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <isa-l/igzip_lib.h>

namespace {

std::vector<std::uint8_t> IdatData(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> data;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (at + 12 + length > file.size()) break;
        if (std::memcmp(p + 4, "IDAT", 4) == 0) data.insert(data.end(), p + 8, p + 8 + length);
        at += 12 + length;
    }
    return data;
}

std::uint64_t Inflate(const std::vector<std::uint8_t>& data) {
    static std::uint8_t scratch[1 << 16];
    inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_ZLIB;
    state.next_in = const_cast<std::uint8_t*>(data.data());
    state.avail_in = static_cast<std::uint32_t>(data.size());
    std::uint64_t produced = 0;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        state.next_out = scratch;
        state.avail_out = sizeof scratch;
        if (isal_inflate(&state) < 0) {
            std::fprintf(stderr, "inflate-floor: damaged data\n");
            std::exit(1);
        }
        produced += sizeof scratch - state.avail_out;
        if (state.avail_in == 0 && state.avail_out != 0 && state.block_state != ISAL_BLOCK_FINISH) break;
    }
    return produced;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 1; i < argc; ++i) files.push_back(IdatData(argv[i]));
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t produced = 0;
        for (const auto& data : files) produced += Inflate(data);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
        if (produced == 0) return 1;
    }
    std::printf("%.3f\n", best);
    return 0;
}
