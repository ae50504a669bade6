#pragma once
// One fuzz input run through one input route, with the checks that decide whether the run went
// right. The libFuzzer targets (tests/fuzz) and the replay of kept inputs in the normal test
// binary (tests/fuzz-regressions) share it, so a kept input is judged exactly as the fuzzer
// judged it.
//
// A file route writes the input bytes to a file with the route's extension, converts it through
// PdfDocument into a PDF in the work folder, and checks the PDF's structure: the header, a
// cross-reference table of exactly the objects 1..N with every offset at "n 0 obj", every
// stream's length landing on "endstream", a trailer naming a Catalog and the Info dictionary,
// startxref at the table and %%EOF at the end, and as many page objects as the document says it
// added. Routes add their own checks: a JPEG or JPEG 2000 page holds the input bytes unchanged
// (and only a document with a JPEG 2000 page says %PDF-1.5 instead of %PDF-1.4); every Flate
// stream the program compressed itself inflates to the size its image dictionary gives; every
// JBIG2 stream decodes (with the small decoder inside the harness) to a bitmap of the image's
// size. Bilevel inputs are converted a second time with the JBIG2 route.
//
// The JBIG2 encoder route takes a bitmap described by the input, codes it, decodes the code and
// demands every bit back, then puts the code on a page of a PDF that is checked as above.
//
// The Group 4 route takes a page size and a Group 4 strip: the check must give the same verdict
// however the strip is read, the decoder must succeed exactly when the check passes, and a strip
// that passes must decode to the rows libtiff decodes from it. It writes no PDF.
//
// Nothing here ends the process: a failed check is returned as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

enum class FuzzRoute { Jpeg, Png, Tiff, Bmp, Jbig2, Heif, Jp2, Pnm, Gif, Webp, Group4 };

// "jpeg", "png", "tiff", "bmp", "jbig2", "heif", "jp2", "pnm", "gif", "webp", "group4": the
// target's and the regression folder's name.
const char* FuzzRouteName(FuzzRoute route);
// The extension a file route's input is converted under (".jpg", ...); empty for JBIG2 and
// Group 4, which are no file routes.
const char* FuzzInputExtension(FuzzRoute route);
bool FuzzRouteFromName(const std::string& name, FuzzRoute& route);

struct FuzzRun {
    std::string fault;           // empty when every check passed
    std::vector<std::string> pdfs;  // the PDFs written, kept in the work folder for the caller
    std::size_t pages = 0;       // pages of the first PDF
};

// Runs `data` through `route`, writing files into `workFolder` (which must exist). The PDFs are
// left there for the caller (a test runs qpdf on them); the input files are removed.
FuzzRun RunFuzzInput(FuzzRoute route, const std::uint8_t* data, std::size_t size,
                     const std::string& workFolder);

// The structure checks alone, for a PDF of `pages` pages. Empty when the structure is sound.
std::string CheckPdfStructure(const std::string& pdf, std::size_t pages);

// A small JBIG2 decoder for the embedded streams our encoder writes: a page information segment
// and generic region segments (arithmetic coding, template 0 with its nominal adaptive pixels,
// no typical prediction). Fills `bits` (rows of ceil(width / 8) bytes, most significant bit
// first, 1 = black). Empty on success, else why the stream was refused.
std::string DecodeJbig2(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                        std::uint32_t& height, std::vector<std::uint8_t>& bits);

}  // namespace quorvel::test
