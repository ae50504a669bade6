#pragma once
// What a conversion did, with the same words the command line prints: the pages and PDFs written,
// every input that gave no page and every page that was skipped, each with its reason, and the
// message of an output that could not be written, with a kind a program can test.
#include <cstddef>
#include <string>
#include <vector>

#include "quorvel/Export.h"

namespace quorvel {

struct QUORVEL_API Report {
    // Why nothing was written at all (see `error`).
    enum class Error {
        None,             // the run could write (it may still have found no page: see Wrote())
        Options,          // options that cannot make a page ("Unusable options: ...")
        OutputExists,     // a file exists at an output and Options::overwrite is false
        OutputIsInput,    // an output is the very file of an input
        CannotWrite,      // the system refused to create or write an output (systemError says why)
        TemporaryFiles,   // images in memory could not be staged in the temporary folder
    };

    struct Problem {
        std::size_t index = 0;  // the input's place in the list given (the first, for a path given twice)
        std::string input;      // its path, or the name of an input held in memory
        int page = -1;          // -1: the input gave no page at all; else the skipped page (from 0)
        std::string reason;     // "not a JPEG file", "the file is truncated", ...
    };

    std::size_t inputsReached = 0;     // inputs the run came to (all, unless it was stopped)
    std::size_t pagesWritten = 0;      // pages in the PDFs put in place
    std::vector<std::string> outputs;  // the PDFs put in place, in list order
    std::vector<Problem> problems;     // in list order
    bool stopped = false;              // Converter::Stop ended the run early
    // Why nothing was written at all, as a sentence: an output that cannot be created or written
    // with the system's reason ("Cannot create file out.pdf: permission denied"), an output that
    // exists ("Cannot create file out.pdf: it exists already (set overwrite to replace it)"), an
    // output that is an input ("Cannot create file x.pdf: it is the input file x.pdf"), unusable
    // options, or inputs held in memory that could not be staged. Empty when the run could write.
    std::string error;
    Error errorKind = Error::None;
    // The system's error number (errno: EACCES, ENOENT, EROFS, ENOSPC, EEXIST, ...) when the cause
    // is the file system's; 0 otherwise or when it is not known.
    int systemError = 0;

    // Inputs that gave no page (problems whose page is -1).
    std::size_t InputsWithoutPage() const;
    // At least one PDF was written.
    bool Wrote() const { return !outputs.empty(); }
};

}  // namespace quorvel
