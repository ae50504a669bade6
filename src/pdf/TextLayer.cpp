#include "pdf/TextLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pdf/GlyphlessFont.h"
#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

struct Point {
    double x;
    double y;
};

// Where a point of a picture (fractions of its sides from its left and top edges) lies once the
// picture is turned clockwise by `turn` degrees.
Point Turned(int turn, double s, double t) {
    switch (turn) {
        case 90: return {1 - t, s};
        case 180: return {1 - s, 1 - t};
        case 270: return {t, 1 - s};
        default: return {s, t};
    }
}

// The code points of UTF-8 text; bytes that do not form a character are left out.
std::u32string Characters(const std::string& utf8) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        const int extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n) {
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF) out.push_back(cp);
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

}  // namespace

ImageMatrix TextLayer::RasterMatrix(const PageText& text, const ImageMatrix& m) {
    const double w = text.width;
    const double h = text.height;
    const int back = (360 - text.turn) % 360;
    // A raster point (x right, y up from the bottom) on the page.
    const auto onPage = [&](double x, double y) {
        const Point upright = Turned(back, x / w, 1 - y / h);
        const double u = upright.x;
        const double v = 1 - upright.y;
        return Point{m.a * u + m.c * v + m.e, m.b * u + m.d * v + m.f};
    };
    const Point origin = onPage(0, 0), right = onPage(w, 0), up = onPage(0, h);
    return ImageMatrix{(right.x - origin.x) / w, (right.y - origin.y) / w, (up.x - origin.x) / h,
                       (up.y - origin.y) / h, origin.x, origin.y};
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// Lines turned by at most this much from the page's axes are written along the axis.
constexpr double kMostSnappedDegrees = 6;
// How far a line written upright may drift across the line from its start to its end and still
// be written on one baseline, in the line's text size.
constexpr double kMostDrift = 0.45;

// A raster point on the page, and the arithmetic the layout needs.
struct Vec {
    double x;
    double y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// A word of a line as it lies on the page: from `start` to `end` along the baseline, its
// characters' codes.
struct PlacedWord {
    double start;
    double end;
    std::string codes;
    std::size_t glyphs;
};

}  // namespace

std::string TextLayer::LineOperators(const PageText& text, const TextLine& line, const ImageMatrix& t,
                                     GlyphlessFont& font, const char* fontName) {
    // Raster pixels (y down) to the page.
    const auto onPage = [&](double x, double y) {
        const double up = text.height - y;
        return Vec{t.a * x + t.c * up + t.e, t.b * x + t.d * up + t.f};
    };
    const Vec b0 = onPage(line.x0, line.y0);
    Vec along = onPage(line.x1, line.y1) - b0;
    double length = std::hypot(along.x, along.y);
    if (!(length > 1e-6)) {
        // A line of one point: it reads the way the raster's rows do.
        along = onPage(1, 0) - onPage(0, 0);
        length = std::hypot(along.x, along.y);
        if (!(length > 1e-9)) return {};
    }
    const Vec u = (1 / length) * along;  // the reading direction on the page
    const Vec n{-u.y, u.x};               // the line's "up"

    // Every word's extent along the baseline and how far its box reaches above and below it.
    std::vector<PlacedWord> words;
    double above = 0, below = 0;
    for (const TextWord& word : line.words) {
        double start = 0, end = 0, top = 0, bottom = 0;
        bool first = true;
        for (const Vec corner : {onPage(word.left, word.top), onPage(word.right, word.top), onPage(word.left, word.bottom),
                                 onPage(word.right, word.bottom)}) {
            const double s = Dot(corner - b0, u), h = Dot(corner - b0, n);
            start = first ? s : std::min(start, s);
            end = first ? s : std::max(end, s);
            top = first ? h : std::max(top, h);
            bottom = first ? h : std::min(bottom, h);
            first = false;
        }
        std::string codes;
        std::size_t glyphs = 0;
        for (char32_t c : Characters(word.text)) {
            const std::uint16_t code = font.CodeOf(c);
            if (code == 0) continue;
            codes += Format("%04X", code);
            ++glyphs;
        }
        if (glyphs == 0 || !(end - start > 1e-3)) continue;
        above = std::max(above, top);
        below = std::max(below, -bottom);
        words.push_back(PlacedWord{start, end, std::move(codes), glyphs});
    }
    if (words.empty()) return {};
    // One size for the line, so extractors keep its words together: the glyphs' box (the font's
    // ascent over its descent) reaches from the tallest letters down to half the descenders,
    // which lies well on short words ("on", "a") and on words that reach down ("you") alike.
    const double ascent = GlyphlessFont::kAscent / 1000.0;
    const double size = above + below / 2;
    if (!(size > 1e-3)) return {};
    const double rise = above - ascent * size;  // the glyphs' baseline above the printed one
    // Extractors that look at gaps rather than at space characters join words less than about a
    // fifth of the text's size apart: a word printed that close to the next ends a little early.
    const double minGap = 0.25 * size;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        PlacedWord& word = words[i];
        const double next = words[i + 1].start;
        if (next - word.end < minGap) word.end = std::max(word.start + (word.end - word.start) / 2, next - minGap);
    }

    // Glyphs turned by a small angle make extractors break words into letters (they take each
    // letter that does not sit on its word's baseline for one of its own). A line within a few
    // degrees of the page's axes is therefore written upright along that axis, each word set
    // where its own part of the sloping baseline lies; only a line turned further, which
    // extractors read as turned text, is written at its own angle.
    Vec axis = u;
    if (std::max(std::fabs(u.x), std::fabs(u.y)) >= std::cos(kMostSnappedDegrees * kPi / 180)) {
        axis = std::fabs(u.x) >= std::fabs(u.y) ? Vec{u.x > 0 ? 1.0 : -1.0, 0} : Vec{0, u.y > 0 ? 1.0 : -1.0};
    }
    const Vec up{-axis.y, axis.x};
    const double advance = GlyphlessFont::kAdvance / 1000.0 * size;
    // Extractors keep words on one line only while their baselines stay within about half the
    // text's size of each other: a line that drifts less than that from its start to its end is
    // written on one baseline, through its middle, and keeps its words in order; one that drifts
    // more keeps each word on its own printed baseline instead.
    const double drift = Dot(u, up) * (words.back().end - words.front().start);
    const double flatAt = std::fabs(drift) <= kMostDrift * size ? Dot(b0 + rise * n + words.front().start * u, up) + drift / 2
                                                                 : std::nan("");
    const auto originOf = [&](const PlacedWord& word) {
        const Vec origin = b0 + rise * n + word.start * u;
        return std::isnan(flatAt) ? origin : origin + (flatAt - Dot(origin, up)) * up;
    };
    Vec at = originOf(words.front());
    std::string out = "BT\n3 Tr\n";
    out += Format("/%s %.2f Tf\n%.5f %.5f %.5f %.5f %.2f %.2f Tm\n", fontName, size, axis.x, axis.y, up.x, up.y, at.x, at.y);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const PlacedWord& word = words[i];
        if (i > 0) {
            const Vec origin = originOf(word);
            out += Format("%.2f %.2f Td\n", Dot(origin - at, axis), Dot(origin - at, up));
            at = origin;
        }
        out += Format("%.2f Tz\n<%s> Tj\n", 100 * (word.end - word.start) / (static_cast<double>(word.glyphs) * advance),
                      word.codes.c_str());
        // The space fills the gap up to the next word, so extractors see both the space and the gap.
        if (i + 1 < words.size()) {
            const std::uint16_t space = font.CodeOf(U' ');
            if (space != 0) {
                out += Format("%.2f Tz\n<%04X> Tj\n", 100 * std::max(words[i + 1].start - word.end, minGap) / advance, space);
            }
        }
    }
    return out + "ET\n";
}

std::string TextLayer::Operators(const PageText& text, const ImageMatrix& upright, const std::string& clip,
                                 GlyphlessFont& font, const char* fontName) {
    if (text.lines.empty() || text.width == 0 || text.height == 0) return {};
    const ImageMatrix t = RasterMatrix(text, upright);
    std::string body;
    for (const TextLine& line : text.lines) body += LineOperators(text, line, t, font, fontName);
    if (body.empty()) return {};
    return "q\n" + clip + body + "Q\n";
}

}  // namespace quorvel
