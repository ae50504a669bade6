/*
 * Tunes memory before RunCommandLine, whose result becomes the exit status.
 */
#include "cli/CommandLine.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv) {
    quorvel::KeepPageBuffersForReuse();
    return quorvel::RunCommandLine(argc, argv);
}
