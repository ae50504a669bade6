#pragma once
// The words and numbers people type for a page layout, read into PageLayout values: paper names
// (A4, Letter, ...), a width and height with a unit ("210x297mm", "8.5x11in"), lengths ("10mm",
// "0.5in", "12pt", "1cm"), margins (one length, or four: top,right,bottom,left) and fit names.
//
// Numbers are read the same whatever the process locale ("8.5", never "8,5"). Reading only
// checks the form; whether the values make a usable page is PageLayout::Check's call. The CLI
// and the window both read through here, so they accept the same words.
#include <string>
#include <vector>

#include "pdf/PageLayout.h"

namespace quorvel {

class PageLayoutText {
public:
    struct PaperSize {
        const char* name;  // as shown; matched without regard to letter case
        double width;      // portrait, in points
        double height;
    };
    // A3, A4, A5, Letter, Legal.
    static const std::vector<PaperSize>& PaperSizes();

    // A paper name or "WxH" with a unit after the height (and optionally after the width too).
    // False, with what was expected in `error`, when the text is neither.
    static bool ReadPageSize(const std::string& text, double& width, double& height, std::string& error);
    // A number followed by mm, cm, in or pt; a plain 0 needs no unit.
    static bool ReadLength(const std::string& text, double& points, std::string& error);
    // One length for every side, or four separated by commas: top,right,bottom,left.
    static bool ReadMargins(const std::string& text, PageMargins& margins, std::string& error);
    // into, fill, exact or shrink.
    static bool ReadFit(const std::string& text, PageFit& fit);
    static const char* FitName(PageFit fit);
    // A plain positive number ("300", "96.5").
    static bool ReadNumber(const std::string& text, double& value);
};

}  // namespace quorvel
