#pragma once
// Small value types shared by the PDF writer and its callers.
#include <cstdint>
#include <string>

namespace quorvel {

// Index of the Bookmarks combo box. Any other positive value behaves like FileName, zero and
// negative values like None.
enum class BookmarkMode : std::int32_t { None = 0, PageNumber = 1, FileName = 2 };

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
