#include "pdf/TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace quorvel {

namespace {

// Room for a one-PDF run plus one document per thread of the widest parallel run.
constexpr int kSlots = 320;

enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};  // zero: the table is constant-initialized, no page touched at start
};

Slot slots[kSlots];

void RemoveAndResignal(int signal) {
    TemporaryFiles::RemoveAll();
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

int TemporaryFiles::Register(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(kLive);
        return i;
    }
    return -1;
}

void TemporaryFiles::Release(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots[slot].state.store(kFree);
}

void TemporaryFiles::RemoveAll() {
    for (Slot& slot : slots) {
        if (slot.state.load() == kLive) ::unlink(slot.path);
    }
}

void TemporaryFiles::RemoveOnTerminatingSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndResignal;
    sigemptyset(&action.sa_mask);
    // While one of them is handled the others wait, so the files are removed once.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace quorvel
