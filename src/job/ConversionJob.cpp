#include "job/ConversionJob.h"

#include "pdf/PdfDocument.h"
#include "platform/FileList.h"
#include "platform/ProgressSink.h"

namespace quorvel {

namespace {

void CopyInformation(const ConversionOptions& options, PdfDocument& document) {
    if (!options.title.empty()) document.title = options.title;
    if (!options.subject.empty()) document.subject = options.subject;
    if (!options.author.empty()) document.author = options.author;
    if (!options.creator.empty()) document.creator = options.creator;
}

}  // namespace

std::string ConversionJob::PerImageOutputPath(const std::string& folder, const std::string& input) {
    const std::size_t slash = input.find_last_of('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.erase(dot);
    return folder + "/" + base + ".pdf";
}

bool ConversionJob::Run(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    const std::size_t n = files.Count();
    progress.SetRange(0, static_cast<std::int16_t>(static_cast<int>(n) - 1));
    if (options.outputMode == OutputMode::OnePdf) return RunOnePdf(options, files, progress);
    RunPdfPerImage(options, files, progress);
    return true;
}

bool ConversionJob::RunOnePdf(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    PdfDocument document(options.outputPath, !options.useJbig2, reporter_, trace_);
    if (!document.IsOpen()) return false;
    document.bookmarkMode = options.bookmarkMode;
    CopyInformation(options, document);
    for (std::size_t i = 0; i < files.Count() && !stop_; ++i) {
        document.AddImageFile(files.At(i));
        progress.SetPosition(static_cast<int>(i + 1));
    }
    progress.SetPosition(0);
    return document.Finish();
}

void ConversionJob::RunPdfPerImage(const ConversionOptions& options, FileList& files, ProgressSink& progress) {
    for (std::size_t i = 0; i < files.Count() && !stop_; ++i) {
        const std::string input = files.At(i);
        PdfDocument document(PerImageOutputPath(options.outputFolder, input), !options.useJbig2, reporter_,
                             trace_);
        if (!document.IsOpen()) continue;
        CopyInformation(options, document);
        document.AddImageFile(input);
        progress.SetPosition(static_cast<int>(i + 1));
        if (document.ImageCount() > 0) {
            document.Finish();
        } else {
            document.Discard();
        }
    }
    progress.SetPosition(0);
}

}  // namespace quorvel
