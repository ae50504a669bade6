#include "pdf/TextLayer.h"

#include <cmath>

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

std::string TextLayer::Operators(const PageText& text, const ImageMatrix& upright, const std::string& clip,
                                 GlyphlessFont& font, const char* fontName) {
    if (text.words.empty() || text.width == 0 || text.height == 0) return {};
    std::string body;
    bool inLine = false;
    double size = -1;
    const std::uint16_t space = font.CodeOf(U' ');
    for (const TextWord& word : text.words) {
        const std::u32string characters = Characters(word.text);
        const double x0 = word.x0, y0 = text.height - word.y0;
        const double dx = word.x1 - word.x0, dy = -(word.y1 - word.y0);
        const double length = std::hypot(dx, dy);
        if (characters.empty() || !(length > 0.01) || !(word.size > 0.01)) continue;
        std::string codes;
        for (char32_t c : characters) {
            const std::uint16_t code = font.CodeOf(c);
            if (code != 0) codes += Format("%04X", code);
        }
        if (codes.empty()) continue;
        const std::size_t glyphs = codes.size() / 4;
        if (!word.lineEnd && space != 0) codes += Format("%04X", space);
        if (!inLine) {
            body += "BT\n3 Tr\n";
            inLine = true;
            size = -1;
        }
        if (word.size != size) {
            size = word.size;
            body += Format("/%s %.2f Tf\n", fontName, size);
        }
        const double scale = 100 * length / (static_cast<double>(glyphs) * GlyphlessFont::kAdvance / 1000.0 * size);
        body += Format("%.5f %.5f %.5f %.5f %.2f %.2f Tm\n%.2f Tz\n<%s> Tj\n", dx / length, dy / length,
                       -dy / length, dx / length, x0, y0, scale, codes.c_str());
        if (word.lineEnd) {
            body += "ET\n";
            inLine = false;
        }
    }
    if (inLine) body += "ET\n";
    if (body.empty()) return {};
    const ImageMatrix t = RasterMatrix(text, upright);
    std::string out = "q\n" + clip;
    out += Format("%.6f %.6f %.6f %.6f %.4f %.4f cm\n", t.a, t.b, t.c, t.d, t.e, t.f);
    return out + body + "Q\n";
}

}  // namespace quorvel
