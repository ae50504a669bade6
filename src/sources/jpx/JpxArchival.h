#pragma once
// JPEG 2000 pages in archival (PDF/A-2) documents. The code stream is copied as it is when it
// keeps the rules archival files set for JPEG 2000 data:
//  * 1, 3 or 4 colour channels (opacity channels aside, after the palette);
//  * every component of the same depth (no bpcc box), of 1 to 38 bits;
//  * the file's colour specification: one colr box, or exactly one of several marked as the best
//    approximation (APPROX 1); method 1, 2 or 3; not the enumerated space 19 (CIEJab).
// A colour specification that breaks the last rule is set aside by naming a colour space in the
// image dictionary, which readers then use instead (the data stay as they are). Data that break
// the first two are decoded and written again without loss of the decoded samples (Flate; samples
// deeper than 8 bits are kept at 16).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

class PdfPage;

struct JpxArchivalCheck {
    // Why the code stream cannot be copied into an archival document; empty when it can.
    std::string problem;
    // Why the file's own colour specification cannot stand; empty when it can.
    std::string colourProblem;
    // Colour channels the file declares (0 when unknown).
    int colourChannels = 0;
    // A bare code stream: its first component's depth and sign as SIZ states them.
    std::uint8_t depthByte = 0;
};

// The JP2 boxes that make a bare code stream of `size` bytes a JP2 file when put before it:
// signature, file type, header (image header and an enumerated colour space: gray, sRGB or CMYK by
// the channel count) and the code stream box's own header. Readers that expect the file format in
// a JPEG 2000 image (Ghostscript warns about bare code streams) then find it.
std::string Jp2Wrapper(const JpxArchivalCheck& check, std::uint32_t width, std::uint32_t height, std::uint64_t size);

// Reads the boxes (JP2/JPX) or the SIZ segment (a bare code stream) of `file`, `size` bytes long.
JpxArchivalCheck CheckJpxForArchive(std::FILE* file, std::uint64_t size, bool codeStream);

// Decodes the whole file with openjpeg and writes it as a lossless Flate image (gray or RGB, 8 or
// 16 bits, an opacity channel as an 8-bit soft mask) of the page: image N numbered through
// page.BeginImageObject. False with a reason through page.Fail.
bool WriteJpxRecoded(PdfPage& page, const std::string& path, bool codeStream);

}  // namespace quorvel
