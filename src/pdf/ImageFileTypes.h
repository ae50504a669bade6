#pragma once
// The image files the converter takes, known by the file name's extension in any letter case.
// The dispatcher routes by these extensions; front ends use the same table for their file
// choosers and folder scans, so they offer exactly what a run converts and nothing it refuses.
#include <string>
#include <vector>

namespace quorvel {

struct ImageFormat {
    std::string name;                     // "TIFF", "JPEG", ...
    std::vector<std::string> extensions;  // lower case, with the dot: ".tif", ".tiff"
};

// Every format the dispatcher reads, in the order a file chooser lists them.
const std::vector<ImageFormat>& ImageFormats();

// The extension of the file name (text from its last "." on), lower-cased; empty when the file
// name has none. A dot in a folder name is not an extension.
std::string ImageExtensionOf(const std::string& path);

// True when the file name carries one of the extensions of ImageFormats().
bool IsImageFileName(const std::string& path);

}  // namespace quorvel
