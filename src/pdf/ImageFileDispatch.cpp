// Routes an input file to its image source by the file name's extension (any letter case; the
// long forms .jpeg and .tiff too) and adds the pages the source completes.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "pdf/ImageFileTypes.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"

namespace quorvel {

bool PdfDocument::AddImageFile(const std::string& path) {
    failureReason_.clear();
    fileFirstBookmark_ = bookmarks_.size();
    const std::int32_t before = imageCount_;
    const std::string ext = ImageExtensionOf(path);
    bool result = false;
    // Only regular files are read: opening a pipe or a device could block the run forever.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        Fail(std::string("cannot be read: ") + std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        Fail(S_ISDIR(status.st_mode) ? "it is a folder, not an image file" : "it is not a regular file");
    } else if (ext == ".tif" || ext == ".tiff") {
        result = AddTiffFile(path);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        AnnouncePage(0, 1);
        result = AddJpegFile(path);
    } else if (ext == ".png") {
        AnnouncePage(0, 1);
        result = TryAddPage(path, [&](PdfPage& page) { return page.AddPng(path); });
    } else if (ext == ".bmp") {
        AnnouncePage(0, 1);
        result = TryAddPage(path, [&](PdfPage& page) { return page.AddBmp(path); });
    } else if (ext == ".heic" || ext == ".heif" || ext == ".hif" || ext == ".avif") {
        result = AddHeifFile(path);
    } else if (ext == ".jp2" || ext == ".j2k" || ext == ".jpx") {
        AnnouncePage(0, 1);
        result = TryAddPage(path, [&](PdfPage& page) { return page.AddJpeg2000(path); });
    } else if (ext == ".pbm" || ext == ".pgm" || ext == ".ppm" || ext == ".pnm") {
        result = AddPnmFile(path);
    } else if (ext == ".gif") {
        result = AddGifFile(path);
    } else if (ext == ".webp") {
        result = AddWebpFile(path);
    } else if (ext.empty()) {
        Fail("the file name has no extension");
    } else {
        Fail("unsupported file type \"" + ext + "\"");
    }
    if (imageCount_ == before) {
        reporter_.FileWithoutPage(path, failureReason_.empty() ? "it contains no image" : failureReason_);
    }
    return result;
}

}  // namespace quorvel
