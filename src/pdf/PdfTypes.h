#pragma once
// Small value types shared by the PDF writer and its callers.
#include <cstdint>
#include <string>

namespace quorvel {

// Index of the Bookmarks combo box. Any other positive value behaves like FileName, zero and
// negative values like None.
enum class BookmarkMode : std::int32_t { None = 0, PageNumber = 1, FileName = 2 };

// How hard the document is made small. Off: every image copied or coded as it always was.
// Lossless: images re-coded into fewer bytes where that gains something, every page showing
// exactly the same pixels. Mrc: colour scans split into layers (mixed raster content).
enum class CompactMode : std::int32_t { Off = 0, Lossless = 1, Mrc = 2 };

// Whether images are re-coded losslessly into fewer bytes. Mrc does this too for every image it
// does not split into layers; until the layered coding exists, Mrc behaves exactly as Lossless.
inline bool RecodesLosslessly(CompactMode mode) { return mode != CompactMode::Off; }

// Object number and byte offset of one object of the cross-reference table.
struct XrefEntry {
    std::int32_t objectNumber = 0;
    std::int64_t offset = 0;
};

// The input file that produced a page, the page's object number, and which of that file's pages
// in the PDF it is (0 for its first); one per page.
struct BookmarkEntry {
    std::string path;
    std::int32_t pageObjectNumber = 0;
    std::int32_t pageInFile = 0;
};

}  // namespace quorvel
