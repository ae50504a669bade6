/*
 * Derives one output name per input and compares files by identity rather than by path. Naming
 * looks at no file on disk: a Namer only remembers the names it gave, so the order of calls
 * decides who gets a number. The identity check indexes the inputs first, then looks up each
 * output.
 */
#include "job/OutputPlan.h"

#include <map>
#include <sys/stat.h>
#include <utility>

namespace quorvel {

namespace {

// The file name without its last extension ("page.01.tif" gives "page.01").
std::string BaseName(const std::string& input) {
    const std::size_t slash = input.find_last_of('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A leading dot counts too: ".png" leaves an empty base, and its PDF is named ".pdf".
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

}  // namespace

std::string OutputPlan::Namer::Next(const std::string& input) {
    const std::string base = folder_ + "/" + BaseName(input);
    std::string name = base + ".pdf";
    // Numbered names count as taken: after "x.png" and "x.jpg", an input "x (2).png" gets "x (2)
    // (2).pdf".
    for (int k = 2; taken_.count(name) != 0; ++k) name = base + " (" + std::to_string(k) + ").pdf";
    taken_.insert(name);
    return name;
}

std::vector<std::string> OutputPlan::PerImageOutputs(const std::string& folder, const std::vector<std::string>& inputs) {
    Namer namer(folder);
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const std::string& input : inputs) outputs.push_back(namer.Next(input));
    return outputs;
}

std::string OutputPlan::InputThatIs(const std::string& output, const std::vector<std::string>& inputs) {
    std::string found, input;
    return FindOutputThatIsAnInput({output}, inputs, found, input) ? input : std::string();
}

bool OutputPlan::FindOutputThatIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                                         std::string& output, std::string& input) {
    std::map<std::pair<dev_t, ino_t>, const std::string*> files;
    for (const std::string& path : inputs) {
        struct stat status {};
        // emplace keeps the first of several inputs that are one file, so the earliest is
        // reported; an input that stat fails on can match no output.
        if (::stat(path.c_str(), &status) == 0) files.emplace(std::make_pair(status.st_dev, status.st_ino), &path);
    }
    for (const std::string& path : outputs) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) continue;
        const auto match = files.find(std::make_pair(status.st_dev, status.st_ino));
        if (match == files.end()) continue;
        output = path;
        input = *match->second;
        return true;
    }
    return false;
}

}  // namespace quorvel
