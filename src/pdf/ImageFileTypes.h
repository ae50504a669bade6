#pragma once
// The image files the converter takes, and the one place that decides a file's format.
//
// A file's format is what its first bytes say (the signatures of JPEG, PNG, TIFF, BMP, GIF, WebP,
// HEIF/AVIF, JPEG 2000 and PNM); the file name's extension, in any letter case, decides only
// where the content names no format (a damaged or empty file then still meets the decoder its
// name promises, which says what is wrong). Front ends use the table of extensions for their
// file choosers and folder scans, so they offer exactly what a run converts.
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

enum class ImageFileFormat { Unknown, Tiff, Jpeg, Png, Bmp, Heif, Jpeg2000, Pnm, Gif, Webp };

struct ImageFormat {
    ImageFileFormat format;
    std::string name;                     // "TIFF", "JPEG", ...
    std::vector<std::string> extensions;  // lower case, with the dot: ".tif", ".tiff"
};

// Every format the dispatcher reads, in the order a file chooser lists them.
const std::vector<ImageFormat>& ImageFormats();

// The name of a format ("PNG"); "unknown" for Unknown.
const char* ImageFormatName(ImageFileFormat format);

// The extension of the file name (text from its last "." on), lower-cased; empty when the file
// name has none. A dot in a folder name is not an extension.
std::string ImageExtensionOf(const std::string& path);

// The format an extension (as ImageExtensionOf gives it) stands for; Unknown for any other.
ImageFileFormat ImageFormatOfExtension(const std::string& extension);

// True when the file name carries one of the extensions of ImageFormats().
bool IsImageFileName(const std::string& path);

// The format the first bytes of a file show; Unknown when they show none. Reading the first
// 512 bytes (or the whole of a shorter file) is enough for every signature.
constexpr std::size_t kImageSignatureBytes = 512;
ImageFileFormat ImageFormatOfContent(const unsigned char* bytes, std::size_t size);

struct ImageFormatDecision {
    ImageFileFormat format = ImageFileFormat::Unknown;  // what the file is read as
    ImageFileFormat byContent = ImageFileFormat::Unknown;
    ImageFileFormat byName = ImageFileFormat::Unknown;
    // When the content names a format the extension does not (a PNG named .pbm, a TIFF without
    // an extension): a line for the trace; empty otherwise.
    std::string Note() const;
};

// The format of the file at `path`: by content, else by extension. A file that cannot be read
// is judged by its name (its decoder then says why it cannot be read).
ImageFormatDecision DecideImageFormat(const std::string& path);
ImageFileFormat ImageFormatOf(const std::string& path);

}  // namespace quorvel
