#pragma once
// What a run will write, settled before it writes anything: the names of the PDFs of
// one-PDF-per-image mode (no two inputs of a run share one), and whether an output is the very
// file of one of the inputs (which would destroy the picture it is made from).
#include <set>
#include <string>
#include <vector>

namespace quorvel {

class OutputPlan {
public:
    // Names the PDFs of one-PDF-per-image mode in list order. An input's PDF is named after it,
    // folder + "/" + its file name without the last extension + ".pdf"; when an earlier input of
    // the run already has that name, " (2)", " (3)", ... goes before ".pdf", the first number that
    // no earlier input has: "A/x.png" and "B/x.jpg" give "x.pdf" and "x (2).pdf".
    class Namer {
    public:
        explicit Namer(std::string folder) : folder_(std::move(folder)) {}
        std::string Next(const std::string& input);

    private:
        std::string folder_;
        std::set<std::string> taken_;
    };
    static std::vector<std::string> PerImageOutputs(const std::string& folder, const std::vector<std::string>& inputs);

    // The first of `inputs` that is the same file as `output` (same device and inode, links
    // followed), or an empty string. An output that does not exist yet is no input.
    static std::string InputThatIs(const std::string& output, const std::vector<std::string>& inputs);
    // The same for several outputs at once: the first output that is an input, and that input.
    static bool FindOutputThatIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                                        std::string& output, std::string& input);
};

}  // namespace quorvel
