#include "pdf/GlyphlessFont.h"

#include <array>
#include <cstring>
#include <zlib.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

// Big-endian writer for the font program's tables.
struct Bytes {
    std::vector<std::uint8_t> data;
    void U8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8((v >> 8) & 0xFF);
        U8(v & 0xFF);
    }
    void S16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) U8(static_cast<unsigned char>(tag[i]));
    }
    void Zeros(std::size_t n) { data.insert(data.end(), n, 0); }
};

std::uint32_t TableChecksum(const std::vector<std::uint8_t>& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < table.size() ? table[i + k] : 0);
        sum += word;
    }
    return sum;
}

constexpr int kUnitsPerEm = 1000;
constexpr int kGlyphs = 2;
constexpr const char* kFontName = "QuorvelGlyphless";

std::vector<std::uint8_t> OS2Table() {
    Bytes t;
    t.U16(4);                                  // version
    t.S16(GlyphlessFont::kAdvance);            // xAvgCharWidth
    t.U16(400);                                // usWeightClass
    t.U16(5);                                  // usWidthClass
    t.U16(0);                                  // fsType: installable embedding
    t.S16(650); t.S16(600); t.S16(0); t.S16(75);    // subscript size and offset
    t.S16(650); t.S16(600); t.S16(0); t.S16(350);   // superscript size and offset
    t.S16(50); t.S16(250);                     // strikeout size and position
    t.S16(0);                                  // sFamilyClass
    t.Zeros(10);                               // panose
    t.U32(1); t.U32(0); t.U32(0); t.U32(0);    // ulUnicodeRange: Basic Latin
    t.Tag("QRVL");                             // achVendID
    t.U16(0x40);                               // fsSelection: regular
    t.U16(0x20); t.U16(0x20);                  // first and last character
    t.S16(GlyphlessFont::kAscent); t.S16(GlyphlessFont::kDescent); t.S16(0);  // typographic
    t.U16(GlyphlessFont::kAscent); t.U16(-GlyphlessFont::kDescent);           // Windows
    t.U32(1); t.U32(0);                        // ulCodePageRange: Latin 1
    t.S16(500); t.S16(700);                    // x-height, cap height
    t.U16(0); t.U16(0x20); t.U16(1);           // default char, break char, max context
    return t.data;
}

std::vector<std::uint8_t> CmapTable() {
    // One format 4 subtable (Windows, Unicode BMP) mapping the space to glyph 1.
    Bytes t;
    t.U16(0); t.U16(1);
    t.U16(3); t.U16(1); t.U32(12);
    t.U16(4); t.U16(32); t.U16(0);             // format, length, language
    t.U16(4); t.U16(4); t.U16(1); t.U16(0);    // segCountX2, searchRange, entrySelector, rangeShift
    t.U16(0x20); t.U16(0xFFFF);                // endCode
    t.U16(0);                                  // reservedPad
    t.U16(0x20); t.U16(0xFFFF);                // startCode
    t.S16(1 - 0x20); t.S16(1);                 // idDelta
    t.U16(0); t.U16(0);                        // idRangeOffset
    return t.data;
}

std::vector<std::uint8_t> HeadTable() {
    Bytes t;
    t.U32(0x00010000);                         // version
    t.U32(0x00010000);                         // fontRevision
    t.U32(0);                                  // checkSumAdjustment, set once the file is whole
    t.U32(0x5F0F3CF5);                         // magicNumber
    t.U16(0x000B);                             // flags: baseline and left side bearing at 0, integer scaling
    t.U16(kUnitsPerEm);
    t.Zeros(16);                               // created, modified: no date, so the bytes never change
    t.S16(0); t.S16(GlyphlessFont::kDescent); t.S16(GlyphlessFont::kAdvance); t.S16(GlyphlessFont::kAscent);
    t.U16(0);                                  // macStyle
    t.U16(3);                                  // lowestRecPPEM
    t.S16(2);                                  // fontDirectionHint
    t.S16(0);                                  // indexToLocFormat: short offsets
    t.S16(0);                                  // glyphDataFormat
    return t.data;
}

std::vector<std::uint8_t> HheaTable() {
    Bytes t;
    t.U32(0x00010000);
    t.S16(GlyphlessFont::kAscent); t.S16(GlyphlessFont::kDescent); t.S16(0);
    t.U16(GlyphlessFont::kAdvance);            // advanceWidthMax
    t.S16(0); t.S16(0);                        // min left and right side bearings
    t.S16(GlyphlessFont::kAdvance);            // xMaxExtent
    t.S16(1); t.S16(0); t.S16(0);              // caret slope rise, run, offset
    t.Zeros(8);                                // reserved
    t.S16(0);                                  // metricDataFormat
    t.U16(kGlyphs);                            // numberOfHMetrics
    return t.data;
}

std::vector<std::uint8_t> HmtxTable() {
    Bytes t;
    for (int g = 0; g < kGlyphs; ++g) {
        t.U16(GlyphlessFont::kAdvance);
        t.S16(0);
    }
    return t.data;
}

// Glyph 1's outline: one contour of two points, from the em box's lower left corner to its upper
// right one and back. It encloses nothing, so it paints nothing even where the text's rendering
// mode is not honoured, but it gives the glyph the em box as its bounds: text extractors that
// measure a character by its glyph's bounds drop characters whose glyph has none.
std::vector<std::uint8_t> GlyfTable() {
    Bytes t;
    t.S16(1);                                  // numberOfContours
    t.S16(0); t.S16(GlyphlessFont::kDescent); t.S16(GlyphlessFont::kAdvance); t.S16(GlyphlessFont::kAscent);
    t.U16(1);                                  // endPtsOfContours: points 0 and 1
    t.U16(0);                                  // no instructions
    t.U8(0x01); t.U8(0x01);                    // flags: on the curve, coordinates as 16-bit deltas
    t.S16(0); t.S16(GlyphlessFont::kAdvance);  // x: 0, then 500
    t.S16(GlyphlessFont::kDescent); t.S16(GlyphlessFont::kAscent - GlyphlessFont::kDescent);  // y: -200, then 800
    return t.data;
}

std::vector<std::uint8_t> LocaTable() {
    // Short offsets (half the byte offset): glyph 0 is empty, glyph 1 is the whole glyf table.
    Bytes t;
    t.U16(0);
    t.U16(0);
    t.U16(static_cast<unsigned>(GlyfTable().size() / 2));
    return t.data;
}

std::vector<std::uint8_t> MaxpTable() {
    Bytes t;
    t.U32(0x00010000);
    t.U16(kGlyphs);
    t.U16(2); t.U16(1); t.U16(0); t.U16(0);    // points, contours, composite points and contours
    t.U16(2);                                  // maxZones
    t.Zeros(18);                               // twilight points .. component depth
    return t.data;
}

std::vector<std::uint8_t> NameTable() {
    const std::array<std::pair<int, std::string>, 6> names{{{1, kFontName},
                                                            {2, "Regular"},
                                                            {3, kFontName},
                                                            {4, kFontName},
                                                            {5, "Version 1.0"},
                                                            {6, kFontName}}};
    Bytes t;
    t.U16(0);
    t.U16(static_cast<unsigned>(names.size()));
    t.U16(static_cast<unsigned>(6 + 12 * names.size()));
    Bytes strings;
    for (const auto& [id, text] : names) {
        t.U16(3); t.U16(1); t.U16(0x409); t.U16(static_cast<unsigned>(id));
        t.U16(static_cast<unsigned>(2 * text.size()));
        t.U16(static_cast<unsigned>(strings.data.size()));
        for (char c : text) strings.U16(static_cast<unsigned char>(c));  // UTF-16BE of ASCII
    }
    t.data.insert(t.data.end(), strings.data.begin(), strings.data.end());
    return t.data;
}

std::vector<std::uint8_t> PostTable() {
    Bytes t;
    t.U32(0x00030000);                         // no glyph names
    t.U32(0);                                  // italicAngle
    t.S16(-100); t.S16(50);                    // underline position and thickness
    t.U32(1);                                  // isFixedPitch: every glyph is as wide
    t.Zeros(16);
    return t.data;
}

std::string Hex16(unsigned value) { return Format("%04X", value & 0xFFFF); }

// UTF-16BE hex of a character (a surrogate pair beyond the BMP).
std::string Utf16Hex(char32_t c) {
    if (c < 0x10000) return Hex16(static_cast<unsigned>(c));
    const char32_t v = c - 0x10000;
    return Hex16(0xD800 + static_cast<unsigned>(v >> 10)) + Hex16(0xDC00 + static_cast<unsigned>(v & 0x3FF));
}

// What a character is copied as: the letters of a Latin ligature, else itself.
std::string UnicodeOf(char32_t c) {
    static const char* const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};  // U+FB00..FB06
    if (c >= 0xFB00 && c <= 0xFB06) {
        std::string hex;
        for (const char* p = ligatures[c - 0xFB00]; *p; ++p) hex += Hex16(static_cast<unsigned char>(*p));
        return hex;
    }
    return Utf16Hex(c);
}

std::vector<std::uint8_t> Compress(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace

std::uint16_t GlyphlessFont::CodeOf(char32_t character) {
    const auto found = codes_.find(character);
    if (found != codes_.end()) return found->second;
    if (characters_.size() >= kMaxCodes) return 0;
    characters_.push_back(character);
    const auto code = static_cast<std::uint16_t>(characters_.size());
    codes_.emplace(character, code);
    return code;
}

std::vector<std::uint8_t> GlyphlessFont::FontProgram() {
    struct Table {
        const char* tag;
        std::vector<std::uint8_t> data;
    };
    // In tag order, as the table directory lists them.
    std::vector<Table> tables{{"OS/2", OS2Table()}, {"cmap", CmapTable()}, {"glyf", GlyfTable()},
                              {"head", HeadTable()}, {"hhea", HheaTable()}, {"hmtx", HmtxTable()},
                              {"loca", LocaTable()}, {"maxp", MaxpTable()}, {"name", NameTable()},
                              {"post", PostTable()}};
    const unsigned count = static_cast<unsigned>(tables.size());
    unsigned power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    Bytes font;
    font.U32(0x00010000);
    font.U16(count);
    font.U16(power * 16);
    font.U16(log);
    font.U16(count * 16 - power * 16);
    std::size_t offset = 12 + 16 * tables.size();
    std::size_t headOffset = 0;
    for (const Table& table : tables) {
        font.Tag(table.tag);
        font.U32(TableChecksum(table.data));
        font.U32(static_cast<std::uint32_t>(offset));
        font.U32(static_cast<std::uint32_t>(table.data.size()));
        if (std::strcmp(table.tag, "head") == 0) headOffset = offset;
        offset += (table.data.size() + 3) & ~std::size_t{3};
    }
    for (const Table& table : tables) {
        font.data.insert(font.data.end(), table.data.begin(), table.data.end());
        font.Zeros(((table.data.size() + 3) & ~std::size_t{3}) - table.data.size());
    }
    const std::uint32_t adjustment = 0xB1B0AFBAu - TableChecksum(font.data);
    for (int k = 0; k < 4; ++k) font.data[headOffset + 8 + k] = static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    return font.data;
}

std::string GlyphlessFont::ToUnicodeCMap() const {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::size_t n = characters_.size();
    for (std::size_t first = 0; first < n; first += 100) {
        const std::size_t last = std::min(n, first + 100);
        cmap += Format("%zu beginbfchar\n", last - first);
        for (std::size_t k = first; k < last; ++k) {
            cmap += "<" + Hex16(static_cast<unsigned>(k + 1)) + "> <" + UnicodeOf(characters_[k]) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CIDInit defineresource pop\nend\nend\n";
    return cmap;
}

void GlyphlessFont::WriteObjects(PdfDocument& document, std::int32_t fontObject) const {
    PdfOutputStream& out = document.Stream();
    const std::int32_t cidFont = document.NextObjectNumber();
    const std::int32_t descriptor = document.NextObjectNumber();
    const std::int32_t program = document.NextObjectNumber();
    const std::int32_t cidToGid = document.NextObjectNumber();
    const std::int32_t toUnicode = document.NextObjectNumber();
    const unsigned last = std::max<unsigned>(Count(), 1);

    document.RecordOffset(fontObject);
    out.Write(Format("%d 0 obj\n<</Type/Font/Subtype/Type0/BaseFont/%s/Encoding/Identity-H\n"
                     "/DescendantFonts[%d 0 R]/ToUnicode %d 0 R>>\nendobj\n",
                     fontObject, kFontName, cidFont, toUnicode));
    document.RecordOffset(cidFont);
    out.Write(Format("%d 0 obj\n<</Type/Font/Subtype/CIDFontType2/BaseFont/%s\n"
                     "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>\n"
                     "/FontDescriptor %d 0 R/DW %d/W[1 %u %d]/CIDToGIDMap %d 0 R>>\nendobj\n",
                     cidFont, kFontName, descriptor, kAdvance, last, kAdvance, cidToGid));
    document.RecordOffset(descriptor);
    out.Write(Format("%d 0 obj\n<</Type/FontDescriptor/FontName/%s/Flags 4/FontBBox[0 %d %d %d]\n"
                     "/ItalicAngle 0/Ascent %d/Descent %d/CapHeight 700/StemV 80/FontFile2 %d 0 R>>\nendobj\n",
                     descriptor, kFontName, kDescent, kAdvance, kAscent, kAscent, kDescent, program));

    const auto writeStream = [&](std::int32_t number, const std::string& extra, const std::vector<std::uint8_t>& data) {
        document.RecordOffset(number);
        out.Write(Format("%d 0 obj\n<</Length %zu/Filter/FlateDecode%s>>\nstream\n", number, data.size(), extra.c_str()));
        out.Write(data.data(), data.size());
        out.Write("\nendstream\nendobj\n");
    };
    const std::vector<std::uint8_t> font = FontProgram();
    writeStream(program, Format("/Length1 %zu", font.size()), Compress(std::string(font.begin(), font.end())));
    // Code 0 to glyph 0, every other code to glyph 1: two bytes per code, big-endian.
    std::string map(2 * (static_cast<std::size_t>(last) + 1), '\0');
    for (std::size_t code = 1; code <= last; ++code) map[2 * code + 1] = 1;
    writeStream(cidToGid, "", Compress(map));
    writeStream(toUnicode, "", Compress(ToUnicodeCMap()));
}

}  // namespace quorvel
