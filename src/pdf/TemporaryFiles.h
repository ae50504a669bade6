#pragma once
// The temporary files of the documents being written, known process-wide so that a signal that
// ends the program (Ctrl+C, a terminal hang-up, `kill`) can remove them before it goes: an
// interrupted run leaves no half-written temporary beside its target.
//
// The table is a fixed set of slots that the signal handler reads without locks or allocation;
// documents on several threads register and release their own slots. When every slot is taken
// a document simply goes unregistered (its file is still removed on every normal path).
// SIGKILL cannot be caught: a killed run may leave its temporary behind.
#include <string>

namespace quorvel {

class TemporaryFiles {
public:
    // Enters `path` into the table; returns the slot, or -1 when the table is full.
    static int Register(const std::string& path);
    // Releases a slot returned by Register (-1 is ignored). The file itself is not touched.
    static void Release(int slot);
    // Unlinks every registered file. Async-signal-safe.
    static void RemoveAll();
    // Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered files and then
    // end the process by the same signal, so its exit status is the usual one for that signal.
    // For programs; a library user with its own handlers can call RemoveAll from them instead.
    static void RemoveOnTerminatingSignals();
};

}  // namespace quorvel
