// The libFuzzer entry point of one input route (QUORVEL_FUZZ_ROUTE, set per target): each input
// goes through the route into a PDF in a private folder, and any failed check aborts with the
// harness's description, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/FuzzHarness.h"

namespace {

class WorkFolder {
public:
    WorkFolder() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/quorvel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

quorvel::test::FuzzRoute Route() {
    quorvel::test::FuzzRoute route;
    if (!quorvel::test::FuzzRouteFromName(QUORVEL_FUZZ_ROUTE, route)) std::abort();
    return route;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static WorkFolder folder;
    static const quorvel::test::FuzzRoute route = Route();
    const quorvel::test::FuzzRun run = quorvel::test::RunFuzzInput(route, data, size, folder.path);
    if (!run.fault.empty()) {
        std::fprintf(stderr, "\n%s route: %s\n", QUORVEL_FUZZ_ROUTE, run.fault.c_str());
        std::abort();
    }
    for (const std::string& pdf : run.pdfs) std::remove(pdf.c_str());
    return 0;
}
