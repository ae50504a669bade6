/*
 * Checks the bytes of a PDF against a set of PDF/A-2 rules and lists what breaks them; a separate
 * helper rewrites the xref table of bytes whose objects have moved. A lexer turns bytes into
 * generic values and serves the file body, page content and CMaps alike. The checker reads header
 * and xref table, parses the listed objects into a map, cuts out their stream data, then walks
 * from the trailer through output intents, pages, images and fonts to the metadata. Later steps
 * read members that earlier ones set, so their order matters. Most rules record a finding and go
 * on; only an unreadable xref table ends the run early.
 */
#include "pdfa/PdfaChecker.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace quorvel::test {

namespace {

// ---------------------------------------------------------------------------------------------
// Objects and the lexer

struct Obj {
    // One type stands for each sort of value, and kind says which of the fields below count. A
    // default Obj is the PDF null, so Token can return a fresh one for the word null. kKeyword
    // covers operators and structural words such as trailer, and also stray brackets; kEnd is no
    // PDF value but tells the caller that the lexer's range is used up.
    enum Kind { kNull, kBool, kInt, kReal, kName, kString, kArray, kDict, kRef, kKeyword, kEnd };
    Kind kind = kNull;
    // Integers are held as a double too, so that one beyond 32 bits can still be compared with the
    // limit; code that needs an int casts it.
    double number = 0;
    bool flag = false;
    bool hex = false;
    std::string text;  // name (without "/"), string bytes, keyword
    std::vector<Obj> items;
    std::vector<std::pair<std::string, Obj>> entries;
    int ref = 0;

    // Returns the value as written: a reference is not followed, so callers usually pass the
    // result to Resolve or StreamOf. With a duplicate key the first entry wins. Only dictionaries
    // fill entries, so other kinds give nullptr. The pointer leads into this object and lasts only
    // as long as the object stays in place and unchanged.
    const Obj* Get(const std::string& key) const {
        for (const auto& [k, v] : entries) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    // The kind has to be tested as well as the text, because strings and keywords use the same
    // text field: the string (Image) is not the name /Image.
    bool IsName(const char* name) const { return kind == kName && text == name; }
};

// Byte 0 is white space in PDF, so it separates tokens here instead of ending the text.
bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// strchr also finds the terminating zero of its string when asked for 0; without the second test
// byte 0 would count as a delimiter.
bool IsDelimiter(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }
bool IsEol(unsigned char c) { return c == '\r' || c == '\n'; }

// Keeps the findings in the order they were first met. The checker and the lexers it creates share
// one instance, so a token that is read twice, as happens when Lexer::Next steps back, is still
// reported once.
class Findings {
public:
    void Add(const std::string& clause, const std::string& message) {
        // One finding per clause and message is enough to say what is wrong.
        if (seen_.insert(clause + "\x01" + message).second) list.push_back({clause, message});
    }
    std::vector<PdfaFinding> list;

private:
    // Keys are clause and message joined by a control character, which keeps the border between
    // the two parts visible in the key.
    std::set<std::string> seen_;
};

// Reads PDF tokens from a range of a string that it holds by reference, so the string must outlive
// the lexer. Positions are offsets into the whole string, which lets the checker take Pos() and
// compare raw bytes there. A syntax error goes to the findings and reading continues, so one
// damaged token does not hide what comes after it.
class Lexer {
public:
    Lexer(const std::string& bytes, std::size_t pos, std::size_t end, Findings& findings)
        : s_(bytes), pos_(pos), end_(end), findings_(findings) {}

    std::size_t Pos() const { return pos_; }
    // CrossReference needs this to jump over the fixed-width xref entries, which it reads by
    // offset and not as tokens.
    void SetPos(std::size_t pos) { pos_ = pos; }

    // A comment is skipped up to its EOL, and the EOL itself is taken as white space on the next
    // turn. A % inside a string does not come here, because Literal consumes its own bytes.
    void SkipWhite() {
        while (pos_ < end_) {
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (IsWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < end_ && !IsEol(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            } else {
                break;
            }
        }
    }

    // One object; "R" references are folded in. kEnd at the end of the range.
    Obj Next() {
        // An integer may begin a reference, which takes three tokens to tell. For 12 0 R all three
        // are consumed and one kRef with ref 12 comes back. For 12 0 5 the third token is no R, so
        // the position returns to just after 12 and the next call yields 0. Without the step back,
        // operands such as the numbers of a matrix would be lost.
        Obj o = Token();
        if (o.kind == Obj::kInt) {
            const std::size_t save = pos_;
            Obj generation = Token();
            if (generation.kind == Obj::kInt) {
                Obj r = Token();
                if (r.kind == Obj::kKeyword && r.text == "R") {
                    Obj ref;
                    ref.kind = Obj::kRef;
                    // The generation number is dropped; ParseObject accepts objects of generation
                    // 0 alone, so the object number is enough as a key.
                    ref.ref = static_cast<int>(o.number);
                    return ref;
                }
            }
            pos_ = save;
        }
        return o;
    }

private:
    // Chooses by the first byte. Dictionaries and arrays are read by recursion, and their values
    // go through Next so that references inside them are folded in; dictionary keys use Token, as
    // a name cannot start a reference. When the range ends inside a container, the part read so
    // far is returned.
    Obj Token() {
        SkipWhite();
        Obj o;
        if (pos_ >= end_) {
            o.kind = Obj::kEnd;
            return o;
        }
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '/') return Name();
        if (c == '(') return Literal();
        // Two angle brackets open a dictionary and one opens a hexadecimal string, so this test
        // has to come before the call of Hex.
        if (c == '<' && pos_ + 1 < end_ && s_[pos_ + 1] == '<') {
            pos_ += 2;
            o.kind = Obj::kDict;
            for (;;) {
                SkipWhite();
                if (pos_ + 1 < end_ && s_[pos_] == '>' && s_[pos_ + 1] == '>') {
                    pos_ += 2;
                    return o;
                }
                Obj key = Token();
                if (key.kind == Obj::kEnd) return o;
                // Only the offending token is dropped and the next one is tried as a key. A
                // dictionary holding 5 /A 1 therefore reports the 5 and still ends up with A = 1.
                if (key.kind != Obj::kName) {
                    findings_.Add("6.1.7.1", "a dictionary key is not a name");
                    continue;
                }
                Obj value = Next();
                if (value.kind == Obj::kEnd) return o;
                o.entries.emplace_back(key.text, std::move(value));
            }
        }
        if (c == '<') return Hex();
        if (c == '[') {
            ++pos_;
            o.kind = Obj::kArray;
            for (;;) {
                SkipWhite();
                if (pos_ < end_ && s_[pos_] == ']') {
                    ++pos_;
                    return o;
                }
                Obj item = Next();
                if (item.kind == Obj::kEnd) return o;
                o.items.push_back(std::move(item));
            }
        }
        // A bracket with no role at this point becomes a one-character keyword. Stepping over it
        // matters: otherwise the caller would be handed the same byte again and its loop would not
        // end. In a content stream it then shows up as an operator PDF does not define.
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') {
            ++pos_;
            o.kind = Obj::kKeyword;
            o.text = std::string(1, static_cast<char>(c));
            return o;
        }
        const std::size_t start = pos_;
        while (pos_ < end_ && !IsWhite(static_cast<unsigned char>(s_[pos_])) &&
               !IsDelimiter(static_cast<unsigned char>(s_[pos_]))) {
            ++pos_;
        }
        const std::string word = s_.substr(start, pos_ - start);
        char* stop = nullptr;
        const double value = std::strtod(word.c_str(), &stop);
        // strtod must have used up the whole word, so 12 is a number but 12Tf is a keyword. The
        // test of the first character is needed too, because strtod also accepts words such as inf
        // and nan. A decimal point makes the value real: -.5 is kReal, -5 is kInt.
        if (!word.empty() && stop && *stop == '\0' && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                                        word[0] == '-' || word[0] == '+' || word[0] == '.')) {
            o.number = value;
            o.kind = word.find('.') == std::string::npos ? Obj::kInt : Obj::kReal;
            if (o.kind == Obj::kInt && (value > 2147483647.0 || value < -2147483648.0)) {
                findings_.Add("6.1.13", "an integer outside 32 bits: " + word);
            }
            if (o.kind == Obj::kReal && std::fabs(value) > 3.403e38) findings_.Add("6.1.13", "a real out of range");
            return o;
        }
        if (word == "true" || word == "false") {
            o.kind = Obj::kBool;
            o.flag = word == "true";
            return o;
        }
        if (word == "null") return o;
        o.kind = Obj::kKeyword;
        o.text = word;
        if (word.empty()) ++pos_;  // a stray delimiter
        return o;
    }

    // Reads a name without its slash and undoes the #xx escapes. In /A#20B the # is followed by
    // the digits 20, which become byte 32, and i moves past them, so the text is "A B". Names are
    // thus compared in decoded form, however the file spells them.
    Obj Name() {
        Obj o;
        o.kind = Obj::kName;
        ++pos_;
        const std::size_t start = pos_;
        while (pos_ < end_ && !IsWhite(static_cast<unsigned char>(s_[pos_])) &&
               !IsDelimiter(static_cast<unsigned char>(s_[pos_]))) {
            ++pos_;
        }
        const std::string raw = s_.substr(start, pos_ - start);
        if (raw.size() > 127) findings_.Add("6.1.13", "a name longer than 127 bytes");
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size()) {
                o.text += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                o.text += raw[i];
            }
        }
        return o;
    }

    // Parentheses may nest inside a string, and depth counts them: (a(b)c) gives a(b)c, since only
    // the bracket that brings depth to 0 ends the string. Escaped parentheses take the backslash
    // branch and leave depth alone.
    Obj Literal() {
        Obj o;
        o.kind = Obj::kString;
        ++pos_;
        int depth = 1;
        while (pos_ < end_) {
            const char c = s_[pos_++];
            if (c == '\\' && pos_ < end_) {
                const char e = s_[pos_++];
                switch (e) {
                    case 'n': o.text += '\n'; break;
                    case 'r': o.text += '\r'; break;
                    case 't': o.text += '\t'; break;
                    case 'b': o.text += '\b'; break;
                    case 'f': o.text += '\f'; break;
                    // A backslash before a line end continues the string on the next line and adds
                    // nothing to it. CR LF counts as one line end, so its LF must be consumed here
                    // or it would land in the text.
                    case '\r':
                        if (pos_ < end_ && s_[pos_] == '\n') ++pos_;
                        break;
                    case '\n': break;
                    default:
                        if (e >= '0' && e <= '7') {
                            int v = e - '0';
                            // One digit is already in v and up to two more follow, ending early at
                            // a character that is not octal. \101 gives 1, then 8, then 65, the
                            // letter A; \53x gives 43, a plus sign, and leaves the x for the next
                            // turn.
                            for (int k = 0; k < 2 && pos_ < end_ && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k) {
                                v = v * 8 + (s_[pos_++] - '0');
                            }
                            o.text += static_cast<char>(v & 0xFF);
                        } else {
                            o.text += e;
                        }
                }
            } else if (c == '(') {
                ++depth;
                o.text += c;
            } else if (c == ')') {
                if (--depth == 0) break;
                o.text += c;
            } else {
                o.text += c;
            }
        }
        if (o.text.size() > 32767) findings_.Add("6.1.13", "a string longer than 32767 bytes");
        return o;
    }

    // White space between digits is allowed and skipped. The digits are collected first and paired
    // afterwards, so a pair may straddle a space or a line end. An odd count is reported and the
    // last digit is padded with 0: 48 6 yields the bytes 0x48 and 0x60.
    Obj Hex() {
        Obj o;
        o.kind = Obj::kString;
        o.hex = true;
        ++pos_;
        std::string digits;
        while (pos_ < end_ && s_[pos_] != '>') {
            const auto c = static_cast<unsigned char>(s_[pos_++]);
            if (IsWhite(c)) continue;
            if (!std::isxdigit(c)) findings_.Add("6.1.6", "a hexadecimal string holds a character that is not a hex digit");
            digits += static_cast<char>(c);
        }
        ++pos_;
        if (digits.size() % 2 != 0) findings_.Add("6.1.6", "a hexadecimal string of an odd number of digits");
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const std::string pair = digits.substr(i, 2) + (i + 1 < digits.size() ? "" : "0");
            o.text += static_cast<char>(std::strtol(pair.c_str(), nullptr, 16));
        }
        return o;
    }

    const std::string& s_;
    std::size_t pos_;
    std::size_t end_;
    Findings& findings_;
};

// Unpacks zlib data. The whole input is handed over at once and the output is drawn in pieces of
// 64 KiB until inflate returns something other than Z_OK. Input that stops short ends the loop
// with an error code, so ok is false while the returned string still holds what could be unpacked.
std::string Inflated(const std::string& data, bool& ok) {
    std::string out;
    z_stream z{};
    ok = inflateInit(&z) == Z_OK;
    if (!ok) return out;
    // zlib declares its input pointer without const in its default build, hence the cast; inflate
    // reads these bytes but does not write them.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    ok = rc == Z_STREAM_END;
    inflateEnd(&z);
    return out;
}

// Big-endian, as ICC profiles, JP2 boxes and TrueType tables store their numbers. Reading past the
// end gives 0, so callers can follow offsets taken from damaged data, but they cannot tell that 0
// from a stored one. The casts to unsigned char stop bytes above 127 from being sign-extended into
// the upper bits.
std::uint32_t Big32(const std::string& s, std::size_t at) {
    if (at + 4 > s.size()) return 0;
    return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}
// Follows the rules of Big32 for two bytes: 03 E8 gives 1000, and 0 comes back when fewer than two
// bytes are left.
unsigned Big16(const std::string& s, std::size_t at) {
    if (at + 2 > s.size()) return 0;
    return (unsigned{static_cast<unsigned char>(s[at])} << 8) | static_cast<unsigned char>(s[at + 1]);
}

// Every operator PDF defines for content streams.
const std::set<std::string>& Operators() {
    // Built on the first call and shared afterwards, because Content looks up each operator it
    // meets.
    static const std::set<std::string> ops = {
        "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0", "d1", "Do",
        "DP", "EI", "EMC", "ET", "EX", "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",  "ID", "j",  "J",  "K",
        "k",  "l",  "m",  "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg", "ri", "s",  "S",  "SC", "sc", "SCN",
        "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ", "TL", "Tm", "Tr", "Ts", "Tw", "Tz", "v",  "w",
        "W",  "W*", "y",  "'",  "\""};
    return ops;
}

// ---------------------------------------------------------------------------------------------
// The document

struct Parsed {
    // The object's value; for a stream this is its dictionary.
    Obj value;
    bool stream = false;
    std::size_t dataStart = 0;   // first byte of the stream data
    std::size_t afterKeyword = 0;  // just past "stream"
    // Empty until StreamLayout has run, and it stays empty when /Length cannot be used. The
    // filters are still applied to these bytes; Decoded takes them off.
    std::string data;            // the stream's bytes as /Length gives them
};

// Holds the file by reference and gathers its state during one Run, so an instance serves one file
// and one call. Once the objects are parsed, their values no longer change, which is what keeps
// the pointers handed out by Resolve, StreamOf and Get valid for the rest of the run.
class Checker {
public:
    explicit Checker(const std::string& bytes) : s_(bytes) {}

    std::vector<PdfaFinding> Run() {
        Header();
        // Without offsets there is nothing to parse, so the checks below would only repeat the
        // same trouble in other words.
        if (!CrossReference()) return findings_.list;
        for (const auto& [number, offset] : offsets_) ParseObject(number, offset);
        // Stream data are cut out in a second pass because /Length may be a reference to an object
        // with a higher number, which the first pass would not have parsed yet.
        for (auto& [number, parsed] : objects_) {
            if (parsed.stream) StreamLayout(number, parsed);
        }
        for (const auto& [number, parsed] : objects_) {
            if (parsed.stream) StreamDictionary(parsed);
        }
        Trailer();
        // The catalog comes last, since the profiles, page contents, fonts and metadata below it
        // are read from the stream data that StreamLayout has filled in.
        Catalog();
        return findings_.list;
    }

private:
    void Add(const std::string& clause, const std::string& message) { findings_.Add(clause, message); }

    // Follows references until a direct value is reached. A reference to an object that was not
    // parsed gives nullptr. The limit of 8 steps ends a cycle of references; what comes back then
    // is still a kRef, which fails the kind tests of the callers. A null value in the file is not
    // nullptr but an Obj of kind kNull.
    const Obj* Resolve(const Obj* o) const {
        for (int depth = 0; o && o->kind == Obj::kRef && depth < 8; ++depth) {
            auto it = objects_.find(o->ref);
            o = it == objects_.end() ? nullptr : &it->second.value;
        }
        return o;
    }
    // Takes the reference itself and not the resolved value, because the stream data sit in Parsed
    // beside the dictionary, and Resolve would return the dictionary alone. PDF streams are
    // indirect objects, so a direct value gives nullptr.
    const Parsed* StreamOf(const Obj* o) const {
        if (!o || o->kind != Obj::kRef) return nullptr;
        auto it = objects_.find(o->ref);
        return it != objects_.end() && it->second.stream ? &it->second : nullptr;
    }
    // Resolves on both sides: the dictionary may be a reference, and so may the entry found in it.
    const Obj* Entry(const Obj* dict, const char* key) const {
        dict = Resolve(dict);
        return dict && dict->kind == Obj::kDict ? Resolve(dict->Get(key)) : nullptr;
    }

    // The stream's data with its filters undone (Flate only; other filters are left as they are).
    std::string Decoded(const Parsed& p) const {
        const Obj* filter = Resolve(p.value.Get("Filter"));
        std::string data = p.data;
        std::vector<std::string> names;
        if (filter && filter->kind == Obj::kName) names.push_back(filter->text);
        if (filter && filter->kind == Obj::kArray) {
            for (const Obj& f : filter->items) {
                if (f.kind == Obj::kName) names.push_back(f.text);
            }
        }
        // Filters are listed in the order they have to be undone, so the loop must stop at the
        // first one it cannot undo. With FlateDecode followed by DCTDecode the result is the JPEG
        // file; going on to a later Flate entry would unpack bytes that are still encoded.
        for (const std::string& name : names) {
            if (name != "FlateDecode") break;
            bool ok = false;
            data = Inflated(data, ok);
        }
        return data;
    }

    // --- syntax -------------------------------------------------------------------------------

    void Header() {
        // The version takes exactly eight bytes, %PDF-1. and one digit from 0 to 7, so the line
        // end is expected at offset 8. The size test in front makes the later look at bytes 8 and
        // 9 valid.
        const bool version = s_.size() > 9 && s_.compare(0, 7, "%PDF-1.") == 0 && s_[7] >= '0' && s_[7] <= '7';
        std::size_t at = 8;
        if (version && s_[at] == '\r' && s_[at + 1] == '\n') at += 2;
        else if (version && IsEol(static_cast<unsigned char>(s_[at]))) at += 1;
        else {
            Add("6.1.2", "the file does not start with %PDF-1.n (n 0 to 7) and an EOL");
            return;
        }
        // The comment must follow directly after the header's line end: a % and four bytes above
        // 127. The size test covers those five bytes before the loop reads them.
        bool binary = at + 5 <= s_.size() && s_[at] == '%';
        for (int k = 1; binary && k <= 4; ++k) binary = static_cast<unsigned char>(s_[at + k]) > 127;
        if (!binary) Add("6.1.2", "the header is not followed by a comment of four bytes above 127");
    }

    bool CrossReference() {
        // Searches from the back, because the last startxref is the one in force. The number is
        // read 9 bytes further on, the length of the word itself.
        const std::size_t sx = s_.rfind("startxref");
        if (sx == std::string::npos) {
            Add("6.1.3", "no startxref");
            return false;
        }
        const std::size_t xref = static_cast<std::size_t>(std::strtoll(s_.c_str() + sx + 9, nullptr, 10));
        if (xref >= s_.size() || s_.compare(xref, 4, "xref") != 0) {
            Add("6.1.4", "startxref does not point at an xref table");
            return false;
        }
        std::size_t at = xref + 4;
        // One line end is skipped by hand, with CR LF counting as one. What follows must be the
        // first digit of the subsection header, so a blank or a second line end is reported. The
        // lexer alone could not tell, as it skips white space of whatever length.
        if (s_.compare(at, 2, "\r\n") == 0) at += 2;
        else if (IsEol(static_cast<unsigned char>(s_[at]))) at += 1;
        if (!std::isdigit(static_cast<unsigned char>(s_[at]))) {
            Add("6.1.4", "the xref keyword and the subsection header are not separated by a single EOL");
        }
        Lexer lex(s_, at, s_.size(), findings_);
        // One turn per subsection, until the word trailer. A header such as 0 3 gives first = 0
        // and count = 3, for the objects 0 to 2.
        for (;;) {
            Obj first = lex.Next();
            if (first.kind != Obj::kInt) {
                if (first.kind == Obj::kKeyword && first.text == "trailer") break;
                Add("6.1.4", "the xref table cannot be read");
                return false;
            }
            Obj count = lex.Next();
            lex.SkipWhite();
            std::size_t entry = lex.Pos();
            // An entry is 20 bytes wide: ten digits of offset, a space, five digits of generation,
            // a space, the type letter at index 17 and two bytes of line end. From 0000000015
            // 00000 n the object gets offset 15. Free entries, marked f, are left out of offsets_,
            // so ParseObject is not called for them.
            for (int i = 0; i < static_cast<int>(count.number); ++i, entry += 20) {
                if (entry + 18 > s_.size()) return false;
                const long long offset = std::strtoll(s_.c_str() + entry, nullptr, 10);
                if (s_[entry + 17] == 'n') offsets_[static_cast<int>(first.number) + i] = static_cast<std::size_t>(offset);
            }
            // The entries were read by offset behind the lexer's back, so it has to be moved to
            // the next subsection header or the word trailer.
            lex.SetPos(entry);
        }
        trailer_ = lex.Next();
        const std::size_t eof = s_.rfind("%%EOF");
        if (eof == std::string::npos) {
            Add("6.1.3", "no %%EOF marker");
        } else {
            // A single line end may follow the marker; another byte, even a second line end, is a
            // finding.
            const std::string tail = s_.substr(eof + 5);
            if (!(tail.empty() || tail == "\n" || tail == "\r" || tail == "\r\n")) {
                Add("6.1.3", "data follow the last %%EOF marker");
            }
        }
        return true;
    }

    // Checks that the xref offset points exactly at the digits of the object number, then reads
    // the value. An object that is not where the table says is reported and left out of objects_,
    // so references to it resolve to nullptr from then on.
    void ParseObject(int number, std::size_t offset) {
        const std::string head = std::to_string(number) + " 0 obj";
        if (offset >= s_.size() || s_.compare(offset, head.size(), head) != 0) {
            Add("6.1.9", "object " + std::to_string(number) + " is not at its xref offset as \"N 0 obj\"");
            return;
        }
        if (offset == 0 || !IsEol(static_cast<unsigned char>(s_[offset - 1]))) {
            Add("6.1.9", "object " + std::to_string(number) + ": the object number is not preceded by an EOL");
        }
        const std::size_t after = offset + head.size();
        if (after >= s_.size() || !IsEol(static_cast<unsigned char>(s_[after]))) {
            Add("6.1.9", "object " + std::to_string(number) + ": obj is not followed by an EOL");
        }
        Lexer lex(s_, after, s_.size(), findings_);
        Parsed parsed;
        parsed.value = lex.Next();
        lex.SkipWhite();
        const std::size_t at = lex.Pos();
        // For a stream only the place after the keyword is noted, because its length may not be
        // known yet; StreamLayout finishes the job and checks endobj. Other objects have their
        // endobj checked at once.
        if (s_.compare(at, 6, "stream") == 0) {
            parsed.stream = true;
            parsed.afterKeyword = at + 6;
        } else {
            CheckEndobj(number, at);
        }
        objects_[number] = std::move(parsed);
    }

    // The position must be that of the first byte after white space. The byte before it then tells
    // whether endobj stands on a new line: a value followed by a blank and endobj is reported, one
    // followed by LF is not.
    void CheckEndobj(int number, std::size_t at) {
        if (s_.compare(at, 6, "endobj") != 0) {
            Add("6.1.9", "object " + std::to_string(number) + " does not end with endobj");
            return;
        }
        if (!IsEol(static_cast<unsigned char>(s_[at - 1]))) {
            Add("6.1.9", "object " + std::to_string(number) + ": endobj is not preceded by an EOL");
        }
        if (at + 6 >= s_.size() || !IsEol(static_cast<unsigned char>(s_[at + 6]))) {
            Add("6.1.9", "object " + std::to_string(number) + ": endobj is not followed by an EOL");
        }
    }

    // Finds the data through /Length alone and then checks that endstream stands where that leads.
    // Needs objects_ to be complete, as /Length may be a reference. If the length is missing,
    // negative or runs past the file, data stays empty and later checks of this stream see no
    // bytes.
    void StreamLayout(int number, Parsed& p) {
        const std::string name = "object " + std::to_string(number);
        std::size_t start = p.afterKeyword;
        if (s_.compare(start, 2, "\r\n") == 0) {
            start += 2;
        } else if (s_[start] == '\n') {
            start += 1;
        } else {
            // A lone CR after the keyword is a finding, yet it is skipped all the same, so that
            // the length is counted from the likely start of the data and one mistake does not
            // cause more findings.
            Add("6.1.7.1", name + ": stream is not followed by CR LF or LF");
            if (s_[start] == '\r') start += 1;
        }
        p.dataStart = start;
        const Obj* length = Resolve(p.value.Get("Length"));
        if (!length || length->kind != Obj::kInt || length->number < 0 ||
            start + static_cast<std::size_t>(length->number) > s_.size()) {
            Add("6.1.7.1", name + ": no usable /Length");
            return;
        }
        const std::size_t end = start + static_cast<std::size_t>(length->number);
        p.data = s_.substr(start, end - start);
        std::size_t at = end;
        // The line end before endstream does not count towards /Length. A length that is one too
        // small leaves a data byte here, and endstream is then not found at the expected place
        // either.
        if (s_.compare(at, 2, "\r\n") == 0) at += 2;
        else if (at < s_.size() && IsEol(static_cast<unsigned char>(s_[at]))) at += 1;
        else Add("6.1.7.1", name + ": the data are not followed by an EOL (or /Length is wrong)");
        if (s_.compare(at, 9, "endstream") != 0) {
            Add("6.1.7.1", name + ": /Length does not reach the EOL before endstream");
            return;
        }
        Lexer lex(s_, at + 9, s_.size(), findings_);
        lex.SkipWhite();
        CheckEndobj(number, lex.Pos());
    }

    void StreamDictionary(const Parsed& p) {
        const Obj& d = p.value;
        // These keys would move the data into an external file, while the checks here look at what
        // the file itself carries.
        if (d.Get("F") || d.Get("FFilter") || d.Get("FDecodeParms")) {
            Add("6.1.7.1", "a stream dictionary holds /F, /FFilter or /FDecodeParms");
        }
        static const std::set<std::string> standard = {"ASCIIHexDecode", "ASCII85Decode", "FlateDecode",
                                                       "RunLengthDecode", "CCITTFaxDecode", "JBIG2Decode",
                                                       "DCTDecode", "JPXDecode"};
        const Obj* filter = Resolve(d.Get("Filter"));
        std::vector<std::string> names;
        if (filter && filter->kind == Obj::kName) names.push_back(filter->text);
        if (filter && filter->kind == Obj::kArray) {
            for (const Obj& f : filter->items) names.push_back(f.text);
        }
        for (const std::string& n : names) {
            // LZW is tested first to get a finding of its own; other names that are not in the
            // standard set share the second message. The comparison is with full names, so an
            // abbreviated filter name is reported as well.
            if (n == "LZWDecode" || n == "LZW") Add("6.1.7.2", "LZW compression");
            else if (!standard.count(n)) Add("6.1.7.2", "a filter PDF/A does not allow: " + n);
            if (n == "JBIG2Decode") {
                const Obj* parms = Resolve(d.Get("DecodeParms"));
                // With several filters /DecodeParms is an array, and its first element is the one
                // looked at.
                if (parms && parms->kind == Obj::kArray && !parms->items.empty()) parms = Resolve(&parms->items[0]);
                if (parms && parms->kind == Obj::kDict && parms->Get("JBIG2Globals")) {
                    Add("JBIG2", "a JBIG2 stream with /JBIG2Globals");
                }
            }
        }
    }

    // The two /ID strings must be written directly in the array: their kind is tested without
    // following references. The array itself may be an indirect object.
    void Trailer() {
        if (trailer_.kind != Obj::kDict) {
            Add("6.1.3", "no trailer dictionary");
            return;
        }
        const Obj* id = Resolve(trailer_.Get("ID"));
        if (!id || id->kind != Obj::kArray || id->items.size() != 2 || id->items[0].kind != Obj::kString ||
            id->items[1].kind != Obj::kString || id->items[0].text.empty() || id->items[1].text.empty()) {
            Add("6.1.3", "the trailer has no /ID of two non-empty strings");
        }
        if (trailer_.Get("Encrypt")) Add("6.1.3", "the trailer holds /Encrypt");
    }

    // --- colour -------------------------------------------------------------------------------

    // The colour space, checked; returns its component count (0 when unknown).
    int ColourSpace(const Obj* space) {
        // Accepts a name or an array, directly or by reference. A family it does not know gives 0
        // and no finding, so 0 means unknown and not faulty.
        space = Resolve(space);
        if (!space) return 0;
        if (space->kind == Obj::kName) return DeviceSpace(space->text);
        if (space->kind != Obj::kArray || space->items.empty()) return 0;
        const std::string family = space->items[0].text;
        if (family == "ICCBased" && space->items.size() >= 2) return IccBased(&space->items[1]);
        if (family == "Indexed" && space->items.size() >= 2) {
            // An indexed space has one component per pixel, but its base space has to satisfy the
            // rules too. The call is made for its findings, and its result is dropped.
            ColourSpace(&space->items[1]);
            return 1;
        }
        if (family == "CalRGB" || family == "Lab") return 3;
        if (family == "CalGray") return 1;
        return 0;
    }

    // Device colours take their meaning from the output intent, so intentSpace_ must be set before
    // a page is looked at. RGB and CMYK need an intent of their own kind, while gray is content
    // with whichever intent there is. Names such as RGB and G are the short forms for inline
    // images. A name it does not know, for example a resource name given to cs, returns 0 without
    // a finding.
    int DeviceSpace(const std::string& name) {
        if (name == "DeviceRGB" || name == "RGB") {
            if (intentSpace_ != "RGB ") Add("6.2.4.3", "DeviceRGB without an RGB output intent");
            return 3;
        }
        if (name == "DeviceCMYK" || name == "CMYK") {
            if (intentSpace_ != "CMYK") Add("6.2.4.3", "DeviceCMYK without a CMYK output intent");
            return 4;
        }
        if (name == "DeviceGray" || name == "G") {
            if (intentSpace_.empty()) Add("6.2.4.3", "DeviceGray without an output intent");
            return 1;
        }
        if (name == "Pattern") return 0;
        return 0;
    }

    // Header fields of an ICC profile stream: class, colour space, major version.
    struct IccHeader {
        // Four-letter signatures as stored, padded with a blank where shorter: RGB is "RGB " with
        // four characters, and comparisons have to include the blank.
        std::string deviceClass, space;
        int major = 0;
        bool ok = false;
    };
    IccHeader ReadIcc(const Parsed& p) const {
        IccHeader h;
        const std::string data = Decoded(p);
        // An ICC header is 128 bytes, and a tag count of 4 bytes follows, hence 132. The profile
        // states its own size in the first four bytes, so a truncated or wrongly unpacked stream
        // fails here, as does one without the signature at offset 36. In that case ok stays false
        // and the strings stay empty.
        if (data.size() < 132 || Big32(data, 0) != data.size() || data.compare(36, 4, "acsp") != 0) return h;
        h.deviceClass = data.substr(12, 4);
        h.space = data.substr(16, 4);
        h.major = static_cast<unsigned char>(data[8]);
        h.ok = true;
        return h;
    }

    int IccBased(const Obj* ref) {
        const Parsed* p = StreamOf(ref);
        if (!p) {
            Add("6.2.4.2", "an ICCBased colour space without a profile stream");
            return 0;
        }
        const IccHeader h = ReadIcc(*p);
        // Input, display, output and colour space profiles may serve as a source of colour, and
        // Lab is allowed here. OutputIntents is stricter: it wants an output or display profile of
        // gray, RGB or CMYK.
        const std::set<std::string> classes = {"scnr", "mntr", "prtr", "spac"};
        if (!h.ok || !classes.count(h.deviceClass) || h.major >= 5 ||
            !(h.space == "RGB " || h.space == "CMYK" || h.space == "GRAY" || h.space == "Lab ")) {
            Add("6.2.4.2", "an ICCBased profile that is not a usable ICC profile (class " + h.deviceClass + ", space " +
                               h.space + ")");
            return 0;
        }
        // RGB and Lab both have 3 components. /N must agree, since a reader takes the number of
        // colour values from it; a wrong /N is reported, but the count from the profile is what is
        // returned.
        const int components = h.space == "GRAY" ? 1 : h.space == "CMYK" ? 4 : 3;
        const Obj* n = Resolve(p->value.Get("N"));
        if (!n || n->kind != Obj::kInt || static_cast<int>(n->number) != components) {
            Add("6.2.4.2", "an ICCBased /N that differs from the profile's colour space");
        }
        return components;
    }

    // --- document -----------------------------------------------------------------------------

    void Catalog() {
        const Obj* catalog = Resolve(trailer_.Get("Root"));
        if (!catalog || catalog->kind != Obj::kDict) {
            Add("6.1.3", "no catalog");
            return;
        }
        // The order is binding. OutputIntents sets intentSpace_, which the colour checks below
        // Pages compare with, and Pages sets hasFont_, which decides the conformance level
        // Metadata expects.
        OutputIntents(catalog);
        std::set<int> seen;
        Pages(catalog->Get("Pages"), seen, 0);
        Metadata(catalog);
        if (catalog->Get("AA") || catalog->Get("OpenAction")) Add("6.5.2", "the catalog holds actions");
    }

    void OutputIntents(const Obj* catalog) {
        const Obj* intents = Entry(catalog, "OutputIntents");
        int found = 0;
        if (intents && intents->kind == Obj::kArray) {
            for (const Obj& item : intents->items) {
                const Obj* intent = Resolve(&item);
                // Intents of other kinds are passed over without a finding; only those marked
                // GTS_PDFA1 are counted and checked.
                if (!intent || intent->kind != Obj::kDict || !Resolve(intent->Get("S")) ||
                    !Resolve(intent->Get("S"))->IsName("GTS_PDFA1")) {
                    continue;
                }
                ++found;
                const Parsed* p = StreamOf(intent->Get("DestOutputProfile"));
                if (!p) {
                    Add("6.2.3", "the PDF/A output intent has no DestOutputProfile stream");
                    continue;
                }
                const IccHeader h = ReadIcc(*p);
                if (!h.ok || !(h.deviceClass == "prtr" || h.deviceClass == "mntr") || h.major >= 5 ||
                    !(h.space == "RGB " || h.space == "CMYK" || h.space == "GRAY")) {
                    Add("6.2.3", "the output intent's profile is not an output or display profile of GRAY, RGB or CMYK");
                    continue;
                }
                const Obj* n = Resolve(p->value.Get("N"));
                const int components = h.space == "GRAY" ? 1 : h.space == "CMYK" ? 4 : 3;
                if (!n || n->kind != Obj::kInt || static_cast<int>(n->number) != components) {
                    Add("6.2.3", "the output intent's profile /N differs from its colour space");
                }
                // Set only after the profile has passed. When it does not, intentSpace_ keeps its
                // former value, and device colours on the pages may then be reported as well.
                intentSpace_ = h.space;
            }
        }
        if (found != 1) Add("6.2.3", "not exactly one /GTS_PDFA1 output intent (" + std::to_string(found) + ")");
    }

    // Walks the page tree depth first. The set of object numbers keeps a node from being visited
    // twice, which also ends a cycle among references; the depth limit covers kids written
    // directly into the array, which have no number. A dictionary whose type is not Pages is
    // treated as a page.
    void Pages(const Obj* node, std::set<int>& seen, int depth) {
        if (node && node->kind == Obj::kRef && !seen.insert(node->ref).second) return;
        const Obj* d = Resolve(node);
        if (!d || d->kind != Obj::kDict || depth > 64) return;
        const Obj* type = Resolve(d->Get("Type"));
        if (type && type->IsName("Pages")) {
            const Obj* kids = Resolve(d->Get("Kids"));
            if (kids && kids->kind == Obj::kArray) {
                for (const Obj& kid : kids->items) Pages(&kid, seen, depth + 1);
            }
            return;
        }
        Page(*d);
    }

    // Gathers what the page shows from: images are checked at once, while fonts are only collected
    // by name here, because their check needs the codes that Content finds in the text.
    void Page(const Obj& page) {
        const Obj* box = Resolve(page.Get("MediaBox"));
        if (box && box->kind == Obj::kArray && box->items.size() == 4) {
            // The corners may be given in either order, so the absolute difference is taken: 612 0
            // 0 792 is a box of 612 by 792.
            const double w = std::fabs(box->items[2].number - box->items[0].number);
            const double h = std::fabs(box->items[3].number - box->items[1].number);
            if (w < 3 || h < 3 || w > 14400 || h > 14400) Add("6.1.13", "a page box outside 3..14400 units");
        }
        if (page.Get("AA")) Add("6.5.2", "a page holds /AA");
        const Obj* resources = Resolve(page.Get("Resources"));
        const Obj* xobjects = Entry(resources, "XObject");
        if (xobjects && xobjects->kind == Obj::kDict) {
            for (const auto& [name, x] : xobjects->entries) XObject(&x);
        }
        const Obj* fonts = Entry(resources, "Font");
        std::map<std::string, const Obj*> fontByName;
        if (fonts && fonts->kind == Obj::kDict) {
            for (const auto& [name, f] : fonts->entries) fontByName[name] = &f;
        }
        const Obj* contents = page.Get("Contents");
        // /Contents is one stream or an array of streams. The entry is kept in its unresolved
        // form, because StreamOf needs the reference.
        std::vector<const Obj*> parts;
        const Obj* resolved = Resolve(contents);
        if (resolved && resolved->kind == Obj::kArray) {
            for (const Obj& c : resolved->items) parts.push_back(&c);
        } else if (contents) {
            parts.push_back(contents);
        }
        std::string content;
        for (const Obj* part : parts) {
            // The parts form one content stream, yet a token may not run across a border. The
            // added line end makes sure of that: a part ending in q followed by one starting with
            // Q would otherwise read as the unknown operator qQ.
            if (const Parsed* p = StreamOf(part)) content += Decoded(*p) + "\n";
        }
        Content(content, fontByName);
    }

    // An image used on several pages is checked once, by its object number. Forms and other
    // subtypes end here; only images go on to Image.
    void XObject(const Obj* ref) {
        if (ref->kind == Obj::kRef && !checkedImages_.insert(ref->ref).second) return;
        const Parsed* p = StreamOf(ref);
        if (!p) return;
        const Obj& d = p->value;
        const Obj* subtype = Resolve(d.Get("Subtype"));
        if (!subtype || !subtype->IsName("Image")) {
            if (subtype && subtype->IsName("PS")) Add("6.2.9", "a PostScript XObject");
            return;
        }
        Image(*p, false);
    }

    // Also called for the masks of an image, which are images themselves. softMask is true for an
    // /SMask, which must be DeviceGray by name; a reference to that name is accepted.
    void Image(const Parsed& p, bool softMask) {
        const Obj& d = p.value;
        if (d.Get("Alternates")) Add("6.2.8", "an image with /Alternates");
        if (d.Get("OPI")) Add("6.2.8", "an image with /OPI");
        const Obj* interpolate = Resolve(d.Get("Interpolate"));
        if (interpolate && interpolate->kind == Obj::kBool && interpolate->flag) Add("6.2.8", "an image with /Interpolate true");
        const Obj* bits = Resolve(d.Get("BitsPerComponent"));
        if (bits && !(bits->number == 1 || bits->number == 2 || bits->number == 4 || bits->number == 8 ||
                      bits->number == 16)) {
            Add("6.2.8", "an image of " + std::to_string(static_cast<int>(bits->number)) + " bits per component");
        }
        const Obj* space = d.Get("ColorSpace");
        if (softMask) {
            const Obj* s = Resolve(space);
            if (!s || !s->IsName("DeviceGray")) Add("6.2.10", "a soft mask that is not a DeviceGray image");
        }
        ColourSpace(space);
        const Obj* filter = Resolve(d.Get("Filter"));
        // In a filter array the last entry is the image codec, as the ones before it are undone
        // first; so that entry decides whether the data are JPEG 2000.
        const bool jpx = (filter && filter->IsName("JPXDecode")) ||
                         (filter && filter->kind == Obj::kArray && !filter->items.empty() &&
                          filter->items.back().IsName("JPXDecode"));
        if (jpx) Jpeg2000(p.data, space != nullptr);
        if (const Parsed* mask = StreamOf(d.Get("SMask"))) Image(*mask, true);
        // /Mask may also be an array of colour keys. That is no reference to a stream, so StreamOf
        // returns nullptr and nothing is checked.
        if (const Parsed* mask = StreamOf(d.Get("Mask"))) Image(*mask, false);
    }

    // The boxes of a JP2/JPX file, or a bare code stream.
    void Jpeg2000(const std::string& data, bool hasColourSpace) {
        // FF 4F is the start marker of a bare code stream. It has no boxes around it, so the
        // depths of its components are what can be examined.
        if (data.size() >= 4 && static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0x4F) {
            CodeStreamDepths(data, 0);
            return;
        }
        int colourBoxes = 0, approxOne = 0, method = -1, enumerated = -1, components = 0, paletteColumns = 0;
        int opacityChannels = 0;
        bool bpcc = false;
        int depth = 0;
        std::size_t codeStream = std::string::npos;
        // Steps through the boxes between two offsets, each with a 4-byte length and a 4-byte type
        // in front. It calls itself for jp2h, whose content is boxes again, and collects what it
        // finds in the variables above; the rules are applied after the walk. A std::function is
        // used because a plain lambda cannot name itself.
        std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t at, std::size_t end) {
            while (at + 8 <= end) {
                std::uint64_t length = Big32(data, at);
                const std::string type = data.substr(at + 4, 4);
                std::size_t header = 8;
                // Length 1 means that the real length follows as 64 bits, making the header 16
                // bytes; length 0 means that the box reaches to the end of the range.
                if (length == 1) {
                    length = (std::uint64_t{Big32(data, at + 8)} << 32) | Big32(data, at + 12);
                    header = 16;
                }
                if (length == 0) length = end - at;
                // A length smaller than the header would hold up or misplace the next step, and
                // one beyond the range would leave the data, so the walk of this range ends there.
                if (length < header || at + length > end) return;
                const std::size_t body = at + header;
                if (type == "jp2h") walk(body, at + static_cast<std::size_t>(length));
                if (type == "ihdr" && length >= header + 14) {
                    components = static_cast<int>(Big16(data, body + 8));
                    // The low seven bits hold the depth less one, and the top bit marks signed
                    // values: 7 and 0x87 both stand for 8 bits. 255 says that the depths differ
                    // and are listed in a bpcc box.
                    const unsigned bpc = static_cast<unsigned char>(data[body + 10]);
                    if (bpc == 255) bpcc = true;
                    else depth = static_cast<int>(bpc & 0x7F) + 1;
                }
                if (type == "bpcc") bpcc = true;
                if (type == "colr" && length >= header + 3) {
                    ++colourBoxes;
                    const int approx = static_cast<unsigned char>(data[body + 2]);
                    const int meth = static_cast<unsigned char>(data[body]);
                    if (approx == 1) ++approxOne;
                    // The first colr box sets the method, and one with APPROX 1 replaces it. Given
                    // a box of method 2 with APPROX 0 and then one of method 1 with APPROX 1, the
                    // second decides, and enumerated is taken from it as well.
                    if (method < 0 || approx == 1) {
                        method = meth;
                        enumerated = meth == 1 && length >= header + 7 ? static_cast<int>(Big32(data, body + 3)) : -1;
                    }
                }
                if (type == "pclr" && length >= header + 3) paletteColumns = static_cast<unsigned char>(data[body + 2]);
                if (type == "cdef" && length >= header + 2) {
                    const unsigned n = Big16(data, body);
                    // Each definition takes 6 bytes: channel, type and association. Types 1 and 2
                    // are opacity channels, which do not count as colour. The second condition
                    // stops at the end of the data when the stated count is too high.
                    for (unsigned i = 0; i < n && body + 2 + 6 * i + 6 <= data.size(); ++i) {
                        const unsigned kind = Big16(data, body + 2 + 6 * i + 2);
                        if (kind == 1 || kind == 2) ++opacityChannels;
                    }
                }
                if (type == "jp2c" && codeStream == std::string::npos) codeStream = body;
                at += static_cast<std::size_t>(length);
            }
        };
        walk(0, data.size());
        // A palette turns its index component into as many channels as it has columns, so the
        // columns replace the component count. Four components with one opacity channel leave 3
        // and pass. Without an ihdr box components is 0, which is reported.
        const int channels = (paletteColumns > 0 ? paletteColumns : components) - opacityChannels;
        if (channels != 1 && channels != 3 && channels != 4) {
            Add("6.2.8.3", "a JPEG 2000 image of " + std::to_string(channels) + " colour channels");
        }
        if (bpcc) Add("6.2.8.3", "a JPEG 2000 image with a bpcc box (components of different depths)");
        if (!bpcc && (depth < 1 || depth > 38)) Add("6.2.8.3", "a JPEG 2000 image of depth outside 1..38");
        if (codeStream != std::string::npos) CodeStreamDepths(data, codeStream);
        // A /ColorSpace in the image dictionary takes the place of the colour boxes in the file,
        // so the rules below apply only without one. The channel and depth rules above hold in
        // both cases.
        if (hasColourSpace) return;
        if (colourBoxes > 1 && approxOne != 1) {
            Add("6.2.8.3", "several colr boxes without exactly one of APPROX 1");
        }
        if (method < 1 || method > 3) Add("6.2.8.3", "a colr box of method " + std::to_string(method));
        if (enumerated == 19) Add("6.2.8.3", "the enumerated colour space 19 (CIEJab)");
    }

    void CodeStreamDepths(const std::string& data, std::size_t at) {
        // SIZ follows SOC: marker, length, capabilities, sizes (32 bytes), Csiz, then 3 bytes per component.
        if (at + 42 > data.size() || Big16(data, at + 2) != 0xFF51) return;
        const unsigned count = Big16(data, at + 40);
        if (count == 0 || at + 42 + 3 * count > data.size()) return;
        std::set<int> depths;
        // Each component has 3 bytes, of which the first holds the sign bit and the depth less
        // one. The sign bit is masked off, so a signed and an unsigned component of 8 bits count
        // as equal. A set with more than one member means mixed depths.
        for (unsigned i = 0; i < count; ++i) depths.insert((static_cast<unsigned char>(data[at + 42 + 3 * i]) & 0x7F) + 1);
        if (depths.size() != 1) Add("6.2.8.3", "JPEG 2000 components of different depths");
    }

    // Runs through the operators of one page. Operands come before their operator in PDF, so
    // values pile up until a keyword arrives, and the list is emptied after it. Text operators add
    // the codes they show to shownCodes_, which the font checks at the end then read.
    void Content(const std::string& content, const std::map<std::string, const Obj*>& fonts) {
        Lexer lex(content, 0, content.size(), findings_);
        std::vector<Obj> operands;
        int nesting = 0;
        std::string font;
        for (;;) {
            Obj o = lex.Next();
            if (o.kind == Obj::kEnd) break;
            if (o.kind != Obj::kKeyword) {
                operands.push_back(std::move(o));
                continue;
            }
            const std::string& op = o.text;
            if (!Operators().count(op)) Add("6.2.2", "a content stream operator PDF does not define: " + op);
            if (op == "q" && ++nesting > 28) Add("6.1.13", "q nesting deeper than 28");
            if (op == "Q") --nesting;
            if (op == "g" || op == "G") DeviceSpace("DeviceGray");
            if (op == "rg" || op == "RG") DeviceSpace("DeviceRGB");
            if (op == "k" || op == "K") DeviceSpace("DeviceCMYK");
            if ((op == "cs" || op == "CS") && !operands.empty() && operands.back().kind == Obj::kName) {
                DeviceSpace(operands.back().text);
            }
            // Tf takes a font name and a size, so the name is the last operand but one. The name
            // stays in force for the text operators that follow, until another Tf.
            if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].kind == Obj::kName) {
                font = operands[operands.size() - 2].text;
            }
            if ((op == "Tj" || op == "'" || op == "\"" || op == "TJ") && !operands.empty()) {
                auto it = fonts.find(font);
                const Obj* f = it == fonts.end() ? nullptr : it->second;
                std::string codes;
                const Obj& shown = operands.back();
                if (shown.kind == Obj::kString) codes = shown.text;
                // For TJ the operand is an array that mixes strings with numbers for spacing; the
                // numbers are skipped. For the other operators it is a string, whose items are
                // empty, so the loop adds nothing.
                for (const Obj& item : shown.items) {
                    if (item.kind == Obj::kString) codes += item.text;
                }
                if (!f) Add("6.2.11", "text shown without a font resource");
                else shownCodes_[f->kind == Obj::kRef ? f->ref : 0] += codes;
            }
            operands.clear();
        }
        // Must come after the loop, because Font looks up the codes that the loop has just
        // collected.
        for (const auto& [name, f] : fonts) Font(f);
    }

    // --- fonts --------------------------------------------------------------------------------

    // Advances of a TrueType program's glyphs in thousandths of the em (empty if not TrueType).
    static std::vector<double> TrueTypeAdvances(const std::string& program, int& glyphCount) {
        std::vector<double> advances;
        glyphCount = 0;
        if (program.size() < 12) return advances;
        // The table directory starts at byte 12 with 16 bytes per table: tag, checksum, offset and
        // length. The size test in the loop keeps a wrong table count from reading past the end.
        const unsigned tables = Big16(program, 4);
        std::map<std::string, std::pair<std::size_t, std::size_t>> dir;
        for (unsigned i = 0; i < tables && 12 + 16 * i + 16 <= program.size(); ++i) {
            const std::size_t e = 12 + 16 * i;
            dir[program.substr(e, 4)] = {Big32(program, e + 8), Big32(program, e + 12)};
        }
        if (!dir.count("head") || !dir.count("hhea") || !dir.count("hmtx") || !dir.count("maxp")) return advances;
        const unsigned unitsPerEm = Big16(program, dir["head"].first + 18);
        const unsigned metrics = Big16(program, dir["hhea"].first + 34);
        glyphCount = static_cast<int>(Big16(program, dir["maxp"].first + 4));
        if (unitsPerEm == 0) return advances;
        unsigned last = 0;
        for (int g = 0; g < glyphCount; ++g) {
            // hmtx may hold fewer advances than there are glyphs, in which case the last one
            // applies to the rest. With 2 metrics and 4 glyphs, glyphs 2 and 3 repeat the advance
            // of glyph 1.
            if (static_cast<unsigned>(g) < metrics) last = Big16(program, dir["hmtx"].first + 4 * static_cast<unsigned>(g));
            // Scaled to thousandths of the em, the unit of /W: 1139 in a font of 2048 units per em
            // becomes about 556.2.
            advances.push_back(last * 1000.0 / unitsPerEm);
        }
        return advances;
    }

    void Font(const Obj* ref) {
        // Number 0 stands for a font written directly into the resources. It has no identity to
        // remember, so it is checked each time it turns up, and such fonts share one entry of
        // shownCodes_.
        const int number = ref->kind == Obj::kRef ? ref->ref : 0;
        if (number && !checkedFonts_.insert(number).second) return;
        const Obj* font = Resolve(ref);
        if (!font || font->kind != Obj::kDict) return;
        hasFont_ = true;
        const Obj* subtype = Resolve(font->Get("Subtype"));
        const std::string codes = shownCodes_[number];
        if (!font->Get("ToUnicode")) {
            Add("6.2.11.7", "a font without a ToUnicode CMap");
        } else if (const Parsed* cmap = StreamOf(font->Get("ToUnicode"))) {
            ToUnicodeCovers(Decoded(*cmap), codes, subtype && subtype->IsName("Type0"));
        }
        // A Type0 font keeps its subtype, widths and descriptor in its descendant. For simple
        // fonts descendant is the font itself, so the code below serves both. Type3 fonts leave
        // early, as their glyphs are content streams and there is no font program to embed.
        const Obj* descendant = font;
        if (subtype && subtype->IsName("Type0")) {
            const Obj* kids = Resolve(font->Get("DescendantFonts"));
            descendant = kids && kids->kind == Obj::kArray && !kids->items.empty() ? Resolve(&kids->items[0]) : nullptr;
            if (!descendant) {
                Add("6.2.11", "a Type0 font without a descendant font");
                return;
            }
        } else if (subtype && subtype->IsName("Type3")) {
            return;
        }
        const Obj* dsub = Resolve(descendant->Get("Subtype"));
        if (dsub && dsub->IsName("CIDFontType2") && !descendant->Get("CIDToGIDMap")) {
            Add("6.2.11.3", "a CIDFontType2 font without /CIDToGIDMap");
        }
        const Obj* descriptor = Resolve(descendant->Get("FontDescriptor"));
        const Parsed* program = nullptr;
        // The three keys stand for different formats of font program; the first that leads to a
        // stream is taken.
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
            if (descriptor && descriptor->kind == Obj::kDict && !program) program = StreamOf(descriptor->Get(key));
        }
        if (!program) {
            Add("6.2.11.4", "a font whose program is not embedded");
            return;
        }
        int glyphs = 0;
        const std::vector<double> advances = TrueTypeAdvances(Decoded(*program), glyphs);
        // The glyph checks need a CID font with TrueType outlines and a program whose tables could
        // be read. An empty list of advances skips them instead of reporting widths that are
        // unknown.
        if (dsub && dsub->IsName("CIDFontType2") && !advances.empty()) {
            const Obj* map = Resolve(descendant->Get("CIDToGIDMap"));
            const bool identity = map && map->IsName("Identity");
            const Obj* dw = Resolve(descendant->Get("DW"));
            std::map<int, double> widths;
            const Obj* w = Resolve(descendant->Get("W"));
            if (w && w->kind == Obj::kArray) {
                // /W mixes two forms: a first CID with an array of widths, or a first CID, a last
                // CID and one width for both and those between. The array 1 [500 600] 5 7 250
                // gives 500 for CID 1, 600 for CID 2 and 250 for CIDs 5 to 7. i advances by 2 or 3
                // to match, and a form that is cut short ends the loop.
                for (std::size_t i = 0; i + 1 < w->items.size();) {
                    const int first = static_cast<int>(w->items[i].number);
                    const Obj* second = Resolve(&w->items[i + 1]);
                    if (second && second->kind == Obj::kArray) {
                        for (std::size_t k = 0; k < second->items.size(); ++k) widths[first + static_cast<int>(k)] = second->items[k].number;
                        i += 2;
                    } else if (i + 2 < w->items.size()) {
                        // The second condition bounds the work when a damaged range names a huge
                        // last CID.
                        for (int c = first; c <= static_cast<int>(w->items[i + 1].number) && c - first < 65536; ++c) {
                            widths[c] = w->items[i + 2].number;
                        }
                        i += 3;
                    } else {
                        break;
                    }
                }
            }
            // Codes are taken as two bytes and used directly as CIDs. A glyph number is known only
            // when the map is Identity; with another map gid is -1 and the code is passed over.
            for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
                const int cid = static_cast<int>(Big16(codes, i));
                const int gid = identity ? cid : -1;
                if (gid == 0) Add("6.2.11.8", "text shows glyph 0 (.notdef)");
                if (gid < 0 || gid >= glyphs) {
                    if (gid >= glyphs) Add("6.2.11.4", "text shows a glyph the font program lacks");
                    continue;
                }
                // The stated width comes from /W, else from /DW, else it is 1000, the default of
                // PDF. A difference of up to one thousandth of the em is accepted, so 556 passes
                // against an advance of 556.2.
                const double stated = widths.count(cid) ? widths[cid] : dw ? dw->number : 1000.0;
                if (std::fabs(stated - advances[static_cast<std::size_t>(gid)]) > 1.0) {
                    Add("6.2.11.5", "a /W width differs from the font program's advance (CID " + std::to_string(cid) + ")");
                }
            }
            // descriptor cannot be null here, because the font program was found through it. A
            // CIDSet has one bit per glyph, highest bit first: glyph 10 is in byte 1 under the
            // mask 0x80 >> 2, that is 0x20. One finding is enough, so the loop stops at the first
            // gap.
            if (const Parsed* cidSet = StreamOf(descriptor->Get("CIDSet"))) {
                const std::string bits = Decoded(*cidSet);
                for (int g = 0; g < glyphs; ++g) {
                    const std::size_t byte = static_cast<std::size_t>(g) / 8;
                    if (byte >= bits.size() || !(static_cast<unsigned char>(bits[byte]) & (0x80 >> (g % 8)))) {
                        Add("6.2.11.4", "a CIDSet that does not list every glyph of the program");
                        break;
                    }
                }
            }
        }
    }

    // Every code shown has a mapping in the ToUnicode CMap (bfchar or bfrange).
    void ToUnicodeCovers(const std::string& cmap, const std::string& codes, bool twoBytes) {
        // A bfchar entry is stored as a range from a code to itself, so that the search at the end
        // knows just one form.
        std::vector<std::pair<unsigned, unsigned>> ranges;
        Lexer lex(cmap, 0, cmap.size(), findings_);
        std::vector<Obj> operands;
        bool inChar = false, inRange = false;
        for (;;) {
            Obj o = lex.Next();
            if (o.kind == Obj::kEnd) break;
            // Keywords switch between the two kinds of section and clear the operands. That also
            // removes the count in front of beginbfchar and the pairs of a codespace range, which
            // would otherwise be taken for mappings.
            if (o.kind == Obj::kKeyword) {
                if (o.text == "beginbfchar") inChar = true;
                if (o.text == "beginbfrange") inRange = true;
                if (o.text == "endbfchar" || o.text == "endbfrange") inChar = inRange = false;
                operands.clear();
                continue;
            }
            operands.push_back(o);
            // Joins the bytes of a string to a number, highest byte first: the string 65E5 becomes
            // 0x65E5, directly comparable with what Big16 reads from the shown codes.
            auto code = [](const Obj& s) {
                unsigned v = 0;
                for (char c : s.text) v = (v << 8) | static_cast<unsigned char>(c);
                return v;
            };
            if (inChar && operands.size() == 2) {
                ranges.emplace_back(code(operands[0]), code(operands[0]));
                operands.clear();
            } else if (inRange && operands.size() == 3) {
                // The third operand, the target, is a string or an array. An array arrives as one
                // Obj, so three operands complete a range in both forms.
                ranges.emplace_back(code(operands[0]), code(operands[1]));
                operands.clear();
            }
        }
        const std::size_t step = twoBytes ? 2 : 1;
        // Type0 text is read in steps of two bytes and other fonts in steps of one. The condition
        // leaves out a single byte left over at the end of two-byte text.
        for (std::size_t i = 0; i + step <= codes.size(); i += step) {
            const unsigned c = twoBytes ? Big16(codes, i) : static_cast<unsigned char>(codes[i]);
            const bool mapped = std::any_of(ranges.begin(), ranges.end(),
                                            [c](const auto& r) { return c >= r.first && c <= r.second; });
            if (!mapped) {
                Add("6.2.11.7", "a code shown that the ToUnicode CMap does not map");
                return;
            }
        }
    }

    // --- metadata -----------------------------------------------------------------------------

    static std::string Unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&') {
                out += text[i];
                continue;
            }
            // An & without a later semicolon is kept as plain text. Otherwise the part between the
            // two is the entity, and i jumps to the semicolon so that it does not appear in the
            // output.
            const std::size_t semi = text.find(';', i);
            if (semi == std::string::npos) {
                out += text[i];
                continue;
            }
            const std::string entity = text.substr(i + 1, semi - i - 1);
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (!entity.empty() && entity[0] == '#') {
                const long cp = entity.size() > 1 && entity[1] == 'x' ? std::strtol(entity.c_str() + 2, nullptr, 16)
                                                                      : std::strtol(entity.c_str() + 1, nullptr, 10);
                if (cp < 0x80) out += static_cast<char>(cp);
            }
            i = semi;
        }
        return out;
    }

    // The text of the first element `tag` (its rdf:li when it holds a list); `found` says whether
    // there is one.
    static std::string Property(const std::string& xmp, const std::string& tag, bool& found) {
        // Looks for the tag without attributes, as the closing bracket is part of the search text.
        // The value starts after the name and its two brackets, hence the 2. An element that is
        // not closed counts as not found.
        const std::size_t open = xmp.find("<" + tag + ">");
        found = open != std::string::npos;
        if (!found) return {};
        const std::size_t start = open + tag.size() + 2;
        const std::size_t close = xmp.find("</" + tag + ">", start);
        if (close == std::string::npos) {
            found = false;
            return {};
        }
        std::string inner = xmp.substr(start, close - start);
        // Titles, descriptions and creators sit in a list inside the property, and the first item
        // stands for the whole. The item may carry attributes such as xml:lang, so its tag is
        // searched for up to the closing bracket. A broken item gives an empty string while found
        // stays true.
        const std::size_t li = inner.find("<rdf:li");
        if (li != std::string::npos) {
            const std::size_t gt = inner.find('>', li);
            const std::size_t end = inner.find("</rdf:li>", gt);
            inner = gt == std::string::npos || end == std::string::npos ? std::string() : inner.substr(gt + 1, end - gt - 1);
        }
        return Unescape(inner);
    }

    // A PDF text string as UTF-8 (UTF-16BE with its byte-order mark, else Latin-1 as PDFDocEncoding
    // agrees with it for the printable range).
    static std::string TextString(const std::string& s) {
        std::string out;
        // Appends one code point as UTF-8 in one to four bytes: 0xDC becomes C3 9C, and 0x65E5
        // becomes E6 97 A5.
        auto put = [&out](std::uint32_t cp) {
            if (cp < 0x80) out += static_cast<char>(cp);
            else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        };
        if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFE && static_cast<unsigned char>(s[1]) == 0xFF) {
            for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
                std::uint32_t u = Big16(s, i);
                // Two surrogates make one code point. D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. The additional step of i skips the second half, so it is not
                // written as a character of its own.
                if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (Big16(s, i + 2) - 0xDC00);
                    i += 2;
                }
                put(u);
            }
            return out;
        }
        for (unsigned char c : s) put(c);
        return out;
    }

    // Seconds since 1970 in UTC of a PDF date "D:YYYYMMDDHHmmSS+HH'mm'" or an XMP date
    // "YYYY-MM-DDThh:mm:ss+hh:mm"; -1 when it cannot be read.
    static long long Instant(std::string text, bool xmp) {
        // Both forms are brought to 14 digits followed by the zone, so that the arithmetic below
        // is shared. A PDF date has to carry all its fields down to the seconds: 16 characters
        // with the D: in front.
        if (!xmp) {
            if (text.compare(0, 2, "D:") != 0 || text.size() < 16) return -1;
            text = text.substr(2);
        } else {
            // The first 19 characters of an XMP date hold the 14 digits and their separators.
            // 2024-01-02T03:04:05+01:00 becomes 20240102030405+01:00; a date without a time has
            // too few digits and gives -1.
            std::string digits;
            for (std::size_t i = 0; i < text.size() && i < 19; ++i) {
                if (std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i];
            }
            if (digits.size() != 14) return -1;
            text = digits + text.substr(std::min<std::size_t>(19, text.size()));
        }
        auto num = [&text](std::size_t at, std::size_t n) { return std::atoi(text.substr(at, n).c_str()); };
        int y = num(0, 4), mo = num(4, 2), d = num(6, 2), h = num(8, 2), mi = num(10, 2), s = num(12, 2);
        // Days from the civil date (proleptic Gregorian).
        y -= mo <= 2;
        // Years are counted from March, so that a leap day falls at the end, and in eras of 400
        // years with 146097 days. For 1 January 1970 the year is 1969, era 4, yoe 369, doy 306 and
        // doe 135080; 4 * 146097 + 135080 is 719468, which the subtraction brings to day 0.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        long long t = (static_cast<long long>(era) * 146097 + doe - 719468) * 86400 + h * 3600 + mi * 60 + s;
        const std::string zone = text.substr(14);
        if (!zone.empty() && (zone[0] == '+' || zone[0] == '-')) {
            std::string zd;
            for (char c : zone.substr(1)) {
                if (std::isdigit(static_cast<unsigned char>(c))) zd += c;
            }
            if (zd.size() < 4) return -1;
            const int offset = std::atoi(zd.substr(0, 2).c_str()) * 3600 + std::atoi(zd.substr(2, 2).c_str()) * 60;
            // A zone ahead of UTC shows a later clock time, so its offset is subtracted: 12:00 at
            // +01'00' is 11:00 UTC. A date without a zone is taken as UTC, like one ending in Z.
            t += zone[0] == '+' ? -offset : offset;
        } else if (!zone.empty() && zone[0] != 'Z') {
            return -1;
        }
        return t;
    }

    // Checks the XMP packet and then compares it with the Info dictionary, if there is one. Runs
    // after the pages, because the expected conformance depends on hasFont_.
    void Metadata(const Obj* catalog) {
        const Parsed* p = StreamOf(catalog->Get("Metadata"));
        if (!p) {
            Add("6.6.2.1", "the catalog has no /Metadata stream");
            return;
        }
        const Obj* type = Resolve(p->value.Get("Type"));
        const Obj* subtype = Resolve(p->value.Get("Subtype"));
        if (!type || !type->IsName("Metadata") || !subtype || !subtype->IsName("XML")) {
            Add("6.6.2.1", "the metadata stream is not /Type/Metadata /Subtype/XML");
        }
        if (p->value.Get("Filter")) Add("6.6.2.1", "the metadata stream is compressed");
        // The raw bytes are searched, without undoing filters; a compressed stream has its own
        // finding above, and its properties will then not be found either.
        const std::string& xmp = p->data;
        const std::size_t begin = xmp.find("<?xpacket begin=");
        const std::size_t headEnd = xmp.find("?>", begin == std::string::npos ? 0 : begin);
        if (begin == std::string::npos || headEnd == std::string::npos || xmp.find("<?xpacket end=") == std::string::npos) {
            Add("6.6.2.1", "the metadata is not an xpacket");
        } else {
            const std::string head = xmp.substr(begin, headEnd - begin);
            if (head.find("bytes=") != std::string::npos || head.find("encoding=") != std::string::npos) {
                Add("6.6.2.1", "the xpacket header carries bytes= or encoding=");
            }
        }
        bool found = false;
        const std::string part = Property(xmp, "pdfaid:part", found);
        if (!found || part != "2") Add("6.6.4", "pdfaid:part is not 2");
        const std::string conformance = Property(xmp, "pdfaid:conformance", found);
        // Level U adds to level B that text can be mapped to Unicode, so it is expected as soon as
        // a font was checked, and B for a document without one.
        const std::string expected = hasFont_ ? "U" : "B";
        if (!found || conformance != expected) {
            Add("6.6.4", "pdfaid:conformance is '" + conformance + "' where the document asks for " + expected);
        }

        const Obj* info = Resolve(trailer_.Get("Info"));
        if (!info || info->kind != Obj::kDict) return;
        const std::pair<const char*, const char*> pairs[] = {{"Title", "dc:title"},
                                                             {"Subject", "dc:description"},
                                                             {"Author", "dc:creator"},
                                                             {"Creator", "xmp:CreatorTool"},
                                                             {"Producer", "pdf:Producer"}};
        // Keys that Info lacks are skipped: the comparison runs from Info to XMP, and a property
        // that stands in XMP alone is no finding. Both sides are compared as UTF-8, which
        // TextString makes of the Info value.
        for (const auto& [key, property] : pairs) {
            const Obj* value = Resolve(info->Get(key));
            if (!value) continue;
            const std::string xmpValue = Property(xmp, property, found);
            const std::string infoValue = TextString(value->text);
            if (!found || xmpValue != infoValue) {
                Add("Info = XMP", std::string("Info /") + key + " (" + infoValue + ") differs from " + property + " (" +
                                      xmpValue + ")");
            }
        }
        const std::pair<const char*, const char*> dates[] = {{"CreationDate", "xmp:CreateDate"},
                                                             {"ModDate", "xmp:ModifyDate"}};
        for (const auto& [key, property] : dates) {
            const Obj* value = Resolve(info->Get(key));
            if (!value) continue;
            const std::string xmpValue = Property(xmp, property, found);
            // The two notations are compared as instants and not as text, so the same moment
            // written in different zones passes. Missing XMP gives -2 and an unreadable date -1,
            // so a missing property cannot match an unreadable Info date by accident.
            const long long a = Instant(value->text, false);
            const long long b = found ? Instant(xmpValue, true) : -2;
            if (a < 0 || a != b) {
                Add("Info = XMP", std::string("Info /") + key + " (" + value->text + ") is not the instant of " +
                                      property + " (" + xmpValue + ")");
            }
        }
    }

    const std::string& s_;
    Findings findings_;
    std::map<int, std::size_t> offsets_;
    std::map<int, Parsed> objects_;
    Obj trailer_;
    // Colour space signature of the accepted output intent, such as "RGB "; empty as long as there
    // is none.
    std::string intentSpace_;
    std::set<int> checkedImages_;
    std::set<int> checkedFonts_;
    // Bytes shown in text, by the object number of the font; number 0 gathers those of fonts
    // without one.
    std::map<int, std::string> shownCodes_;
    bool hasFont_ = false;
};

}  // namespace

// The checker refers to bytes without copying them, which is fine here because it lives only for
// this call; the findings are returned by value.
std::vector<PdfaFinding> CheckPdfa(const std::string& bytes) { return Checker(bytes).Run(); }

std::string Describe(const std::vector<PdfaFinding>& findings) {
    std::ostringstream out;
    for (const PdfaFinding& f : findings) out << f.clause << ": " << f.message << "\n";
    return out.str();
}

// Compares the whole label, so 6.2 does not match a finding of 6.2.3. Some labels are no clause
// numbers, for example JBIG2 and Info = XMP.
bool HasClause(const std::vector<PdfaFinding>& findings, const std::string& clause) {
    return std::any_of(findings.begin(), findings.end(), [&](const PdfaFinding& f) { return f.clause == clause; });
}

// Lets a caller change the bytes of a PDF and get a table that fits again. The body is kept as it
// is, the objects are located by searching for their headers, and a new table with one subsection
// is written in front of the old trailer. The trailer dictionary is copied unchanged. If the
// table, trailer or startxref is missing, the input comes back as it was.
std::string RebuildXref(const std::string& bytes) {
    // The line end in the search text keeps startxref from matching, since it ends in the same
    // four letters.
    const std::size_t xref = bytes.rfind("\nxref");
    const std::size_t trailer = bytes.find("trailer", xref == std::string::npos ? 0 : xref);
    const std::size_t sx = bytes.rfind("startxref");
    if (xref == std::string::npos || trailer == std::string::npos || sx == std::string::npos) return bytes;
    std::map<int, std::size_t> offsets;
    for (std::size_t at = 0; at < xref;) {
        const std::size_t obj = bytes.find(" 0 obj", at);
        if (obj == std::string::npos || obj >= xref) break;
        std::size_t start = obj;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(bytes[start - 1]))) --start;
        // The digits must start at the beginning of a line, of the file, or right after a closing
        // angle bracket. The last case keeps an object whose preceding line end is gone in the
        // table, so that ParseObject can reach it and report the missing EOL. emplace keeps the
        // first place found for a number.
        if (start < obj && (start == 0 || IsEol(static_cast<unsigned char>(bytes[start - 1])) ||
                            bytes[start - 1] == '>')) {
            offsets.emplace(std::atoi(bytes.substr(start, obj - start).c_str()), start);
        }
        at = obj + 6;
    }
    // The line end before the old table stays with the body, so newXref is the offset of the x
    // itself, as CrossReference expects it.
    std::string out = bytes.substr(0, xref + 1);
    const std::size_t newXref = out.size();
    // The table runs from 0 to the highest number found, so with objects 1, 2 and 5 there are 6
    // entries. Numbers 3 and 4 have no object and are written as free, which CrossReference skips.
    const int count = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
    out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    for (int n = 1; n < count; ++n) {
        char line[32];
        const auto it = offsets.find(n);
        // The format gives exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter, a
        // space and LF. Readers step through the table by that width, so a byte more or less would
        // shift the entries after it.
        std::snprintf(line, sizeof line, "%010zu 00000 %c \n", it == offsets.end() ? std::size_t{0} : it->second,
                      it == offsets.end() ? 'f' : 'n');
        out += line;
    }
    out += bytes.substr(trailer, sx - trailer);
    out += "startxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    return out;
}

}  // namespace quorvel::test
