// The small parts of the public API: the version, the report's counts, the default progress.
#include <algorithm>

#include "api/MemoryInputs.h"
#include "quorvel/Converter.h"

namespace quorvel {

const char* Version() { return QUORVEL_VERSION_STRING; }

std::size_t Report::InputsWithoutPage() const {
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(), [](const Problem& problem) { return problem.page < 0; }));
}

Progress::~Progress() = default;
void Progress::PageStarted(std::size_t, int, int) {}
void Progress::InputDone(std::size_t, std::size_t, std::size_t) {}

std::string Input::Name(std::size_t index) const {
    return InMemory() ? MemoryInputs::NameFor(index, data_, size_) : path_;
}

Input Input::FromMemory(const void* data, std::size_t size) {
    Input input;
    // An empty image is still an input in memory (and gives no page): it needs an address.
    static const unsigned char kNothing = 0;
    input.data_ = size == 0 ? &kNothing : data;
    input.size_ = size;
    return input;
}

}  // namespace quorvel
