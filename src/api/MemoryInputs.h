#pragma once
// Images held in memory, made into files the sources can read: each is written into a private
// folder (mode 0700, under $TMPDIR or /tmp) as "image-N" plus the extension of the format its
// first bytes show (as the converter judges files: ImageFormatOfContent), and the folder goes
// with the object. Paths stay as they are.
#include <cstddef>
#include <string>
#include <vector>

#include "quorvel/Converter.h"

namespace quorvel {

class MemoryInputs {
public:
    MemoryInputs() = default;
    ~MemoryInputs();
    MemoryInputs(const MemoryInputs&) = delete;
    MemoryInputs& operator=(const MemoryInputs&) = delete;

    // Gives each input's path (a path input's own; a staged file's for one in memory). False, with
    // `error` and the system's error number, when a staged file cannot be written (no room in the
    // temporary folder, ...).
    bool Stage(const std::vector<Input>& inputs, std::vector<std::string>& paths, std::string& error, int& systemError);

    // "image-N.ext" for input i (N = i + 1), the name an input in memory is known by.
    static std::string NameFor(std::size_t index, const void* data, std::size_t size);
    // The first extension (".jpg", ".png", ...) of the format the bytes begin with; empty when
    // none of the formats the converter reads begins so.
    static std::string ExtensionOf(const void* data, std::size_t size);

    // The folder the staged files are in (empty before Stage).
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::vector<std::string> files_;
};

}  // namespace quorvel
