// Routes an input file to its image source by the format its content shows (the file name's
// extension, in any letter case, where the content shows none) and adds the pages the source
// completes. The pages of TIFF,
// BMP and PNG files are prepared first (decoded and coded into memory; by the preparer's workers
// when the run has them) and then written; the other routes write as they read.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "pdf/ImageFileTypes.h"
#include "pdf/PageSupplier.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/PrintableText.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

bool PdfDocument::TakePrepared(const std::string& path, int page, PreparedPage& prepared) {
    return preparer != nullptr && preparer->Take(listIndex_, path, page, prepared);
}

CheckAhead PdfDocument::CheckedAhead(const std::string& path, int page) {
    return preparer != nullptr ? preparer->TakeCheck(listIndex_, path, page) : CheckAhead{};
}

bool PdfDocument::AddPrepared(const std::string& path, PreparedPage& prepared) {
    prepared.Complete();
    if (!prepared.write) {
        failureReason_.clear();
        return Fail(prepared.failure.empty() ? "the image could not be converted" : prepared.failure);
    }
    if (!TryAddPage(path, prepared.write)) return false;
    stream_->Flush();
    return true;
}

void PdfDocument::WriteFileTrace() {
    if (!fileTrace_.empty()) trace_.Write(fileTrace_);
    fileTrace_.clear();
}

bool PdfDocument::AddImageFile(const std::string& path, std::size_t listIndex) {
    listIndex_ = listIndex;
    failureReason_.clear();
    fileFirstBookmark_ = bookmarks_.size();
    const std::int32_t before = imageCount_;
    bool result = false;
    // Only regular files are read: opening a pipe or a device could block the run forever.
    struct stat status {};
    const bool found = ::stat(path.c_str(), &status) == 0;
    const int statError = errno;
    ImageFormatDecision decision;
    if (found && S_ISREG(status.st_mode)) {
        decision = DecideImageFormat(path);
        fileTrace_ = decision.Note();
    }
    const ImageFileFormat format = decision.format;
    if (!found) {
        Fail(std::string("cannot be read: ") + std::strerror(statError));
    } else if (!S_ISREG(status.st_mode)) {
        Fail(S_ISDIR(status.st_mode) ? "it is a folder, not an image file" : "it is not a regular file");
    } else if (format == ImageFileFormat::Tiff) {
        result = AddTiffFile(path);
    } else if (format == ImageFileFormat::Jpeg) {
        AnnouncePage(0, 1);
        result = AddJpegFile(path);
    } else if (format == ImageFileFormat::Png || format == ImageFileFormat::Bmp) {
        AnnouncePage(0, 1);
        PreparedPage prepared;
        // A PNG whose data are copied is the writer's (a worker checks its data meanwhile).
        if (!TakePrepared(path, 0, prepared)) {
            prepared = format == ImageFileFormat::Png ? PreparePng(path, Options()) : PrepareBmp(path, Options());
        }
        result = AddPrepared(path, prepared);
    } else if (format == ImageFileFormat::Heif) {
        result = AddHeifFile(path);
    } else if (format == ImageFileFormat::Jpeg2000) {
        AnnouncePage(0, 1);
        result = TryAddPage(path, [&](PdfPage& page) { return page.AddJpeg2000(path); });
    } else if (format == ImageFileFormat::Pnm) {
        result = AddPnmFile(path);
    } else if (format == ImageFileFormat::Gif) {
        result = AddGifFile(path);
    } else if (format == ImageFileFormat::Webp) {
        result = AddWebpFile(path);
    } else if (const std::string ext = ImageExtensionOf(path); ext.empty()) {
        Fail("the file name has no extension, and its content is not an image format that is read");
    } else {
        Fail("unsupported file type \"" + PrintableText(ext) + "\"");
    }
    WriteFileTrace();  // when no page was announced
    if (imageCount_ == before) {
        reporter_.FileWithoutPage(path, failureReason_.empty() ? "it contains no image" : failureReason_);
    }
    return result;
}

}  // namespace quorvel
