#pragma once
// quorvel-cli: the conversion job from the shell. Parses the arguments, expands folders, refuses
// to replace existing outputs without --force, runs the job and maps the outcome to an exit
// status: 0 every input gave a page, 1 some gave none, 2 usage error or unusable output.
#include <string>
#include <vector>

namespace quorvel {

int RunCommandLine(int argc, char** argv);

// The image files of a folder (not its subfolders), by extension in any letter case, in name
// order.
std::vector<std::string> ImageFilesInFolder(const std::string& folder);

// True for the extensions the converter takes: .tif .tiff .jpg .jpeg .png .bmp, any case.
bool HasImageExtension(const std::string& path);

}  // namespace quorvel
