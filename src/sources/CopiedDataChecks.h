#pragma once
// The checks of data that are copied into the PDF as they are, run over a file apart from the
// copy (on a worker, ahead of the writer or while it copies). Each gives the verdict the writer's
// own check would give on the same bytes, in the same words, and holds no more than a piece of
// the file at a time.
//
// One check per copied route; each route asks PdfDocument::CheckedAhead in its write step. The
// Group 4 strips of TIFF pages are checked by TiffPassThrough itself (CheckedGroup4), whose
// failure sends the page to the decoding route instead of refusing it.
#include <cstddef>
#include <string>

#include "pdf/CopyVerdict.h"

namespace quorvel {

class JpegMarkerWalk;
class Trace;

// Bytes a check reads at once.
inline constexpr std::size_t kCheckPiece = std::size_t{1} << 16;

// A JPEG file's marker walk (JpegMarkerWalk), over the open file `fd` from its start (its
// position is left alone), or over the file at `path`.
CopyVerdict CheckCopiedJpeg(int fd);
CopyVerdict CheckCopiedJpeg(const std::string& path);
// The reason a failed walk gives the page.
std::string JpegWalkFailure(const JpegMarkerWalk& walk);

// A PNG's image data (PngDataCheck: inflated for their checksum, row count and filter types),
// when the file is one whose data are copied; a failure when it is not one.
CopyVerdict CheckCopiedPng(const std::string& path, Trace& trace);

}  // namespace quorvel
