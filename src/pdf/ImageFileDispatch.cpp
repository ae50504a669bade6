// Routes an input file to its image source by the file name's extension (any letter case; the
// long forms .jpeg and .tiff too) and adds the pages the source completes. The pages of TIFF,
// BMP and PNG files are prepared first (decoded and coded into memory; by the preparer's workers
// when the run has them) and then written; the other routes write as they read.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "pdf/ImageFileTypes.h"
#include "pdf/PageSupplier.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/Reporter.h"

namespace quorvel {

bool PdfDocument::TakePrepared(const std::string& path, int page, PreparedPage& prepared) {
    if (preparer == nullptr || !preparer->Take(listIndex_, path, page, prepared)) return false;
    if (!prepared.ReadingOnly()) return true;
    // Only the words were read ahead: the page is prepared here and takes them.
    PresetPageReading(*prepared.reading);
    prepared = PreparedPage{};
    return false;
}

bool PdfDocument::AddPrepared(const std::string& path, PreparedPage& prepared) {
    prepared.Complete();
    if (prepared.reading) PresetPageReading(*prepared.reading);
    if (!prepared.write) {
        presetReading_ = false;
        failureReason_.clear();
        return Fail(prepared.failure.empty() ? "the image could not be converted" : prepared.failure);
    }
    if (!TryAddPage(path, prepared.write)) return false;
    stream_->Flush();
    return true;
}

bool PdfDocument::AddImageFile(const std::string& path, std::size_t listIndex) {
    listIndex_ = listIndex;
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
    } else if (ext == ".png" || ext == ".bmp") {
        AnnouncePage(0, 1);
        PreparedPage prepared;
        // A PNG whose data are copied is the writer's: it need not wait for a worker to look at it.
        const bool copied = ext == ".png" && preparer != nullptr && PngIsCopied(path, *Options().trace);
        if (copied || !TakePrepared(path, 0, prepared)) {
            prepared = ext == ".png" ? PreparePng(path, Options()) : PrepareBmp(path, Options());
        }
        result = AddPrepared(path, prepared);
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
