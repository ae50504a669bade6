/*
 * Reads page sizes, lengths, margins and fit names from text into the points and values that
 * PageLayout holds. Sizes and lengths go through the same steps: the text is lower-cased,
 * LeadingNumber splits off the number, and what remains must be a unit UnitScale knows. Only the
 * form is judged here; ranges are left to PageLayout::Check, so "-10mm" reads as a length and
 * Check refuses it as a margin.
 */
#include "pdf/PageLayoutText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace quorvel {

namespace {

// An inch is 72 points and 25.4 mm, so 210 mm comes to about 595.28 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Points per unit, 0 for an unknown unit.
double UnitScale(const std::string& unit) {
    if (unit == "mm") return kPointsPerMm;
    if (unit == "cm") return 10 * kPointsPerMm;
    if (unit == "in") return 72;
    if (unit == "pt") return 1;
    return 0;
}

// Reads a leading number of `text`; the rest goes to `rest`.
bool LeadingNumber(const std::string& text, double& value, std::string& rest) {
    // from_chars ignores the locale and skips no white space, so the decimal sign is always a
    // point and " 10mm" fails.
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
    // The fixed format takes no exponent: "1e3" reads as 1 with "e3" left over, which is then no
    // unit. Words such as "inf" and "nan" do parse, hence the isfinite test.
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return false;
    rest.assign(stop, end);
    return true;
}

// A number with a unit (`unit` empty when none was written).
bool NumberAndUnit(const std::string& text, double& value, std::string& unit) {
    return LeadingNumber(text, value, unit) && (unit.empty() || UnitScale(unit) != 0);
}

}  // namespace

const std::vector<PageLayoutText::PaperSize>& PageLayoutText::PaperSizes() {
    static const std::vector<PaperSize> sizes = {
        {"A3", 297 * kPointsPerMm, 420 * kPointsPerMm}, {"A4", 210 * kPointsPerMm, 297 * kPointsPerMm},
        {"A5", 148 * kPointsPerMm, 210 * kPointsPerMm}, {"Letter", 612, 792},
        {"Legal", 612, 1008},
    };
    return sizes;
}

// `value` may already be overwritten when this returns false: "12abc" stores 12 before the
// leftover text is noticed.
bool PageLayoutText::ReadNumber(const std::string& text, double& value) {
    std::string rest;
    return LeadingNumber(text, value, rest) && rest.empty();
}

bool PageLayoutText::ReadPageSize(const std::string& text, double& width, double& height, std::string& error) {
    const std::string lower = Lower(text);
    for (const PaperSize& paper : PaperSizes()) {
        if (lower == Lower(paper.name)) {
            width = paper.width;
            height = paper.height;
            return true;
        }
    }
    // Set ahead of the parsing so that both failing returns below carry it; success clears it
    // again.
    error = "\"" + text + "\" is not a page size: use A3, A4, A5, Letter, Legal or WxH with a unit (210x297mm, "
            "8.5x11in, 595x842pt)";
    const std::size_t cross = lower.find('x');
    if (cross == std::string::npos) return false;
    double w = 0, h = 0;
    std::string widthUnit, heightUnit;
    // The height must have a unit, and the width borrows it when it has none: "8.5x11in" gives 612
    // x 792 pt, while "210mmx297" is refused.
    if (!NumberAndUnit(lower.substr(0, cross), w, widthUnit) ||
        !NumberAndUnit(lower.substr(cross + 1), h, heightUnit) || heightUnit.empty()) {
        return false;
    }
    if (widthUnit.empty()) widthUnit = heightUnit;
    width = w * UnitScale(widthUnit);
    height = h * UnitScale(heightUnit);
    error.clear();
    return true;
}

bool PageLayoutText::ReadLength(const std::string& text, double& points, std::string& error) {
    double value = 0;
    std::string unit;
    // A number without a unit is ambiguous unless it is 0, so "0" is taken and "10" is not.
    if (NumberAndUnit(Lower(text), value, unit) && (!unit.empty() || value == 0)) {
        points = unit.empty() ? 0 : value * UnitScale(unit);
        return true;
    }
    error = "\"" + text + "\" is not a length: use a number with mm, cm, in or pt (10mm, 0.5in)";
    return false;
}

// Splits at the commas and reads each piece as a length. An empty piece, as after a trailing
// comma, fails in ReadLength, whose error quotes that piece alone. `margins` changes only on
// success.
bool PageLayoutText::ReadMargins(const std::string& text, PageMargins& margins, std::string& error) {
    std::vector<double> sides;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        double points = 0;
        if (!ReadLength(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), points,
                        error)) {
            return false;
        }
        sides.push_back(points);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (sides.size() == 1) {
        margins = {sides[0], sides[0], sides[0], sides[0]};
        return true;
    }
    if (sides.size() == 4) {
        // The order of the text is the order of PageMargins' fields: top, right, bottom, left.
        margins = {sides[0], sides[1], sides[2], sides[3]};
        return true;
    }
    error = "\"" + text + "\" gives " + std::to_string(sides.size()) +
            " margins: give one for every side, or four (top,right,bottom,left)";
    return false;
}

bool PageLayoutText::ReadFit(const std::string& text, PageFit& fit) {
    const std::string lower = Lower(text);
    // Comparing with FitName keeps reading and writing in step; a new PageFit value has to be
    // added both to this list and to that switch.
    for (PageFit f : {PageFit::Into, PageFit::Fill, PageFit::Exact, PageFit::Shrink}) {
        if (lower == FitName(f)) {
            fit = f;
            return true;
        }
    }
    return false;
}

const char* PageLayoutText::FitName(PageFit fit) {
    switch (fit) {
        case PageFit::Into: return "into";
        case PageFit::Fill: return "fill";
        case PageFit::Exact: return "exact";
        case PageFit::Shrink: return "shrink";
    }
    // Reached only by a value outside the enumerators, such as a number cast to PageFit.
    return "into";
}

}  // namespace quorvel
