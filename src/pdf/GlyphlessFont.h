#pragma once
// The one font of a document's text layer: a font whose glyphs draw nothing, for text that is
// found, selected and copied but never seen (rendering mode 3, over the page's picture).
//
// Structure, as written by WriteObjects (every number below is fixed; nothing depends on the
// machine):
//   Type0 font     /BaseFont /QuorvelGlyphless, /Encoding /Identity-H (two-byte codes),
//                  /DescendantFonts [the CIDFont], /ToUnicode the code map stream
//   CIDFontType2   /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> (any
//                  values may go with Identity-H), /DW 500 and /W [1 N 500]: every code used is
//                  500/1000 em wide, which is the advance width of every glyph of the font
//                  program; /CIDToGIDMap a stream sending code 0 to glyph 0 and every code
//                  1..N to glyph 1
//   FontDescriptor /Flags 4 (symbolic), /FontBBox [0 -200 500 800], /Ascent 800,
//                  /Descent -200, /CapHeight 700, /StemV 80, /FontFile2 the font program
//   Font program   a TrueType font of our own making, 1000 units per em, two glyphs (0
//                  .notdef, empty, and 1, a contour that encloses nothing but spans the em
//                  box), both with advance width 500; tables OS/2
//                  (embedding installable: fsType 0), cmap (U+0020 to glyph 1), glyf, head,
//                  hhea, hmtx, loca, maxp, name, post
//   ToUnicode      a CMap from each code 1..N to the character it was given for (a ligature
//                  character to the letters it joins, so searching "find" finds "ﬁnd")
//
// Codes are handed out in the order characters are first met as pages are written, so the same
// pages give the same codes and the same bytes whatever the threads did. Codes stay assigned
// when a page is taken back: the maps then list a few codes no page uses, which is harmless.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class PdfDocument;

class GlyphlessFont {
public:
    // Advance width of every glyph, in thousandths of the text size.
    static constexpr int kAdvance = 500;
    static constexpr int kAscent = 800;
    static constexpr int kDescent = -200;
    // Codes are two bytes; 0 is not used.
    static constexpr std::uint32_t kMaxCodes = 0xFFFF;

    // The code of a character, given on first use; 0 when every code is taken.
    std::uint16_t CodeOf(char32_t character);
    // Codes given so far (1..Count()).
    std::uint32_t Count() const { return static_cast<std::uint32_t>(characters_.size()); }
    bool Empty() const { return characters_.empty(); }

    // The font program (a TrueType file).
    static std::vector<std::uint8_t> FontProgram();
    // The ToUnicode CMap of the codes given so far.
    std::string ToUnicodeCMap() const;

    // Writes the font's objects; `fontObject` is the Type0 font's number, taken earlier; the
    // others are taken here.
    void WriteObjects(PdfDocument& document, std::int32_t fontObject) const;

private:
    std::vector<char32_t> characters_;  // code k is characters_[k - 1]
    std::unordered_map<char32_t, std::uint16_t> codes_;
};

}  // namespace quorvel
