#pragma once
// Whether a CCITT Group 4 strip can be copied into a PDF as it is: a fast decode that keeps only
// the positions where the colour changes (no pixels) and follows the rules a PDF reader's
// CCITTFaxDecode filter applies to /K -1 /Columns width /Rows height data:
//
//  * every row ends exactly at the page's width: no run reaches past it, none goes back before
//    the previous change;
//  * the strip holds `height` rows: no end-of-block (or other end-of-line) comes before the last
//    of them, and the strip does not end first; what follows them is never read, as the reader
//    stops at /Rows;
//  * only the 2D modes are used (no uncompressed-mode extension).
//
// libtiff forgives some of these faults (it clips an over-long row and goes on), PDF readers do
// not: poppler and MuPDF stop drawing at the first bad row. A strip that fails is decoded by
// libtiff and coded anew.
//
// The check is a pure function: it holds two rows of change positions and a small read buffer,
// never the page, and may run on any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

struct Group4Verdict {
    bool copyable = false;
    std::string reason;  // why not, when not: "row 12 runs past the page width (2453)"
};

// Fills `buffer` with up to `capacity` further bytes of the strip and returns how many: 0 at its
// end (or when it cannot be read, which fails the check).
using Group4ByteSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;

Group4Verdict CheckGroup4Strip(const Group4ByteSource& read, std::uint32_t width, std::uint32_t height);
Group4Verdict CheckGroup4Strip(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                               std::uint32_t height);

}  // namespace quorvel
