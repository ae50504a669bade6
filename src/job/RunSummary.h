#pragma once
// What a finished run did, for the front ends' end-of-run words: the pages and files written, and
// every input or page that gave nothing, with its reason.
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

struct RunSummary {
    struct Problem {
        std::string path;
        int pageIndex = -1;  // -1: the whole file gave no page; else the skipped page of a multi-page file
        // A plain sentence; the words of the library that read the file, if any, follow in one
        // last parenthesis that starts with the library's name ("... (libpng: CRC error)").
        std::string reason;
    };

    std::size_t inputsVisited = 0;            // list entries the run reached
    std::size_t pagesWritten = 0;             // pages in the PDFs actually put in place
    std::vector<std::string> outputsWritten;  // PDFs put in place, in list order
    // Existing PDFs left alone, in list order: skipped by keepExistingOutputs, or the one PDF of a
    // stopped run, which replaces no file that was there before it.
    std::vector<std::string> outputsKept;
    std::vector<Problem> problems;            // inputs without a page and skipped pages, in the order met
    std::size_t filesWithoutPage = 0;         // problems with pageIndex -1
    bool stopped = false;                     // a stop request ended the run early
};

}  // namespace quorvel
