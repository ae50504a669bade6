#pragma once
// Lossless JBIG2 coding of bilevel pages by symbol, with one symbol dictionary shared by the pages
// of a document.
//
// A page is split into its connected components (8-connected black pixels). Components up to
// kMaxSymbolSide pixels across become symbols: components with exactly the same pixels share one
// symbol, and a text region places each of them, bottom-left corner first, by OR. Larger
// components (rules, pictures) stay in a generic region of their own. Nothing is approximated:
// two components share a symbol only when every pixel is the same, so the page decodes to
// exactly its bits.
//
// The work is split in two so that pages can be analysed in parallel while the dictionary stays
// the same for every order of work: AnalyseJbig2Page runs on each page by itself (components, their
// keys, the generic code of what is not a symbol and of the whole page), and a Jbig2SymbolDictionary
// takes the pages in document order. It codes the symbols a page brings that no earlier page had
// as a dictionary segment for the document's globals, and the page as an embedded stream (page
// information, a text region referring to the dictionary segments it uses, a generic region for
// the rest). Each dictionary segment takes in the symbols of the one before, so a page refers to
// the last one only and numbers its symbols in the order the document brought them. Where that is not smaller than the page as one generic region, the page keeps the
// generic region and the dictionary does not change.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace quorvel {

// The largest width or height of a component coded as a symbol.
constexpr std::uint32_t kMaxSymbolSide = 255;

// One exact shape: rows of (width + 7) / 8 bytes, most significant bit first, 1 = black, the
// bits past the width clear.
struct Jbig2Shape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bits;
    std::uint64_t key = 0;  // a hash of the size and the bits
};

// A shape placed with its top-left corner at (x, y).
struct Jbig2Placement {
    std::uint32_t shape = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct Jbig2PageSymbols {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t xPixelsPerMetre = 0;
    std::uint32_t yPixelsPerMetre = 0;
    std::vector<Jbig2Shape> shapes;          // the distinct shapes of the page, in reading order
    std::vector<Jbig2Placement> placements;  // every symbol component of the page
    // The generic region data of the pixels no symbol covers (empty when there are none).
    std::vector<std::uint8_t> residual;
    // The whole page as one generic region: a complete embedded stream of its own.
    std::vector<std::uint8_t> generic;
};

// rows(y) is row y (top first), 1 bit per pixel, most significant bit first, 1 = black; bits past
// the width are ignored. Rows are asked for in order, each once.
Jbig2PageSymbols AnalyseJbig2Page(const std::function<const std::uint8_t*(std::uint32_t)>& rows, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                  std::uint32_t yPixelsPerMetre);

class Jbig2SymbolDictionary {
public:
    // `withinPages`: each page carries the dictionary of its own symbols in its own stream and
    // nothing is shared between pages (for documents whose images must not depend on a globals
    // stream); Globals() then stays empty.
    explicit Jbig2SymbolDictionary(bool withinPages = false) : withinPages_(withinPages) {}

    struct Page {
        std::vector<std::uint8_t> stream;  // the embedded stream of the page's image
        bool usesGlobals = false;          // it refers to segments of Globals()
    };

    // Codes the next page of the document (pages must come in document order): by symbol, or as
    // its one generic region where that is smaller. A page whose code would not be smaller than
    // `limit` bytes gets an empty stream and leaves the dictionary as it was.
    Page AddPage(const Jbig2PageSymbols& page, std::size_t limit = SIZE_MAX);

    // The dictionary segments of the pages added so far: the document's JBIG2Globals stream.
    const std::vector<std::uint8_t>& Globals() const { return globals_; }
    std::size_t SymbolCount() const { return symbols_.size(); }

private:
    struct Symbol {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> bits;
    };
    struct Dictionary {
        std::uint32_t segment = 0;
    };
    struct Coded;

    bool Code(const Jbig2PageSymbols& page, Coded& coded) const;
    std::uint32_t Find(const Jbig2Shape& shape) const;  // index into symbols_, or none

    bool withinPages_ = false;
    std::vector<Symbol> symbols_;  // in the order of their numbers in the last dictionary segment
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byKey_;
    std::vector<Dictionary> dictionaries_;
    std::uint32_t nextSegment_ = 0;
    std::vector<std::uint8_t> globals_;
};

}  // namespace quorvel
