/*
 * Turns an image's pixels and resolution into a page size and an image rectangle.
 * ImageSizeInPoints gives the image's own size in points, and Place takes that size, runs Check on
 * the layout's settings, then either grows the page around the image or fits the image into the
 * page's margins. The methods change nothing in the layout, so one layout can serve many images.
 * Coordinates start at the page's bottom left corner, so the bottom margin sets the image's y.
 */
#include "pdf/PageLayout.h"

#include <algorithm>
#include <cmath>

#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

struct Size {
    double width;
    double height;
};

// The page as it stands for an image of the given own size.
Size TurnedPage(const PageLayout& layout, double imageWidth, double imageHeight) {
    // Sorting the sides first makes Portrait and Landscape independent of the order they were
    // given in: 842 x 595 as Portrait becomes 595 x 842.
    const double shorter = std::min(layout.pageWidth, layout.pageHeight);
    const double longer = std::max(layout.pageWidth, layout.pageHeight);
    switch (layout.orientation) {
        case PageOrientation::Portrait: return {shorter, longer};
        case PageOrientation::Landscape: return {longer, shorter};
        case PageOrientation::Auto:
            // A square image meets neither test and keeps the page as given.
            if (imageWidth > imageHeight) return {longer, shorter};
            if (imageWidth < imageHeight) return {shorter, longer};
            break;
        case PageOrientation::AsGiven: break;
    }
    return {layout.pageWidth, layout.pageHeight};
}

// The comparison is strict, so margins that use up a side exactly are refused. Place relies on
// this: its area stays wider and higher than 0.
bool LeavesRoom(const PageMargins& m, Size page) {
    return m.left + m.right < page.width && m.top + m.bottom < page.height;
}

bool UsableLength(double value, double largest) { return std::isfinite(value) && value >= 0 && value <= largest; }

}  // namespace

// Adding 0.0 turns a negative zero into a plain one: -0.00001 rounds to -0, which would otherwise
// print with a minus sign.
double PageLayout::AsWritten(double value) {
    // nearbyint rounds halves to even, as printf does with an exact half; a float times 10000
    // is exact in a double, so a float's own size is rounded exactly as it has always been printed.
    return std::nearbyint(value * 10000.0) / 10000.0 + 0.0;
}

// The first failing test writes `reason` and ends the check; on success `reason` is left alone.
bool PageLayout::Check(std::string& reason) const {
    if (HasPageSize()) {
        for (double side : {pageWidth, pageHeight}) {
            // HasPageSize is true when either side is set, so a size with one side left at 0
            // arrives here and is refused.
            if (!std::isfinite(side) || side < 1 || side > kLargestPageSide) {
                reason = Format("the page size %g x %g pt is not usable: each side must be between 1 pt and %g pt",
                                pageWidth, pageHeight, kLargestPageSide);
                return false;
            }
        }
    }
    const PageMargins& m = margins;
    for (double margin : {m.top, m.right, m.bottom, m.left}) {
        if (!UsableLength(margin, kLargestPageSide)) {
            reason = Format("the margin %g pt is not usable: margins must be between 0 and %g pt", margin,
                            kLargestPageSide);
            return false;
        }
    }
    if (HasPageSize()) {
        // Pages that turn with the image must leave room both ways.
        const bool bothWays = orientation == PageOrientation::Auto;
        // Left and right margins of 300 pt each fit a 595 x 842 page lying across (600 < 842) but
        // not upright (600 > 595), so Auto refuses them.
        const Size asLandscape{std::max(pageWidth, pageHeight), std::min(pageWidth, pageHeight)};
        const Size asPortrait{asLandscape.height, asLandscape.width};
        const Size page = TurnedPage(*this, 0, 0);
        if (bothWays ? !(LeavesRoom(m, asLandscape) && LeavesRoom(m, asPortrait)) : !LeavesRoom(m, page)) {
            reason = Format("the margins (%g, %g, %g, %g pt) leave no room on a %g x %g pt page", m.top, m.right,
                            m.bottom, m.left, page.width, page.height);
            return false;
        }
    }
    // 0 passes as "no default resolution"; other values must lie in the range.
    if (defaultDpi != 0 && !(std::isfinite(defaultDpi) && defaultDpi >= 1 && defaultDpi <= kLargestDpi)) {
        reason = Format("the resolution %g dpi is not usable: it must be between 1 and %g", defaultDpi, kLargestDpi);
        return false;
    }
    if (forceDpi && defaultDpi == 0) {
        reason = "a forced resolution needs a resolution to force";
        return false;
    }
    return true;
}

void PageLayout::ImageSizeInPoints(const ImageExtent& image, float& width, float& height) const {
    // Each axis is worked out alone, so a file that gives only one resolution takes the default
    // for the other. 2480 pixels at 300 dpi give 2480 x 72 / 300 = 595.2 pt.
    const auto extent = [this](std::uint32_t pixels, double fileDpi) {
        const double dpi = (forceDpi || fileDpi <= 0) ? defaultDpi : fileDpi;
        if (dpi <= 0) return static_cast<float>(pixels);
        return static_cast<float>(static_cast<long double>(pixels) * 72 / static_cast<long double>(dpi));
    };
    width = extent(image.widthPixels, image.xDpi);
    height = extent(image.heightPixels, image.yDpi);
}

// `placement` is written only at the very end, so a failed call leaves the caller's value as it
// was.
bool PageLayout::Place(float width, float height, PagePlacement& placement, std::string& reason) const {
    const auto unusable = [&] {
        reason = Format("the page size %g x %g points is not usable", static_cast<double>(width),
                        static_cast<double>(height));
        return false;
    };
    // This must come before the fitting, which divides by both sides.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return unusable();
    if (!Check(reason)) return false;

    const double w = width;
    const double h = height;
    const PageMargins& m = margins;
    PagePlacement p;
    if (!HasPageSize()) {
        // A 100 x 50 pt image with margins of 10 all round gives a 120 x 70 page with the image at
        // (10, 10).
        p.pageWidth = m.left + w + m.right;
        p.pageHeight = m.bottom + h + m.top;
        p.imageX = m.left;
        p.imageY = m.bottom;
        p.imageWidth = w;
        p.imageHeight = h;
    } else {
        const Size page = TurnedPage(*this, w, h);
        p.pageWidth = page.width;
        p.pageHeight = page.height;
        const double areaWidth = page.width - m.left - m.right;
        const double areaHeight = page.height - m.top - m.bottom;
        // The smaller ratio keeps the whole image inside: 1000 x 700 in a 500 x 700 area gives
        // min(0.5, 1) = 0.5, so 500 x 350.
        const double into = std::min(areaWidth / w, areaHeight / h);
        switch (fit) {
            case PageFit::Into:
                p.imageWidth = w * into;
                p.imageHeight = h * into;
                break;
            case PageFit::Shrink:
                p.imageWidth = w * std::min(1.0, into);
                p.imageHeight = h * std::min(1.0, into);
                break;
            case PageFit::Fill: {
                // The larger ratio leaves no gap: the same 1000 x 700 image keeps scale 1 and is
                // 500 pt wider than the area.
                const double cover = std::max(areaWidth / w, areaHeight / h);
                p.imageWidth = w * cover;
                p.imageHeight = h * cover;
                break;
            }
            case PageFit::Exact:
                p.imageWidth = areaWidth;
                p.imageHeight = areaHeight;
                break;
        }
        // Centres the image in the area. Under Fill the difference can be negative, which moves
        // the image out past both edges equally: (500 - 1000) / 2 = -250.
        p.imageX = m.left + (areaWidth - p.imageWidth) / 2;
        p.imageY = m.bottom + (areaHeight - p.imageHeight) / 2;
        // Without margins the page edge does the cutting.
        if (fit == PageFit::Fill && (m.top > 0 || m.right > 0 || m.bottom > 0 || m.left > 0)) {
            p.clip = true;
            p.clipX = AsWritten(m.left);
            p.clipY = AsWritten(m.bottom);
            p.clipWidth = AsWritten(areaWidth);
            p.clipHeight = AsWritten(areaHeight);
        }
    }
    for (double* value : {&p.pageWidth, &p.pageHeight, &p.imageX, &p.imageY, &p.imageWidth, &p.imageHeight}) {
        *value = AsWritten(*value);
    }
    // Tested after rounding, because a positive size such as 0.00004 pt becomes 0 there.
    if (p.pageWidth <= 0 || p.pageHeight <= 0 || p.imageWidth <= 0 || p.imageHeight <= 0) return unusable();
    placement = p;
    return true;
}

}  // namespace quorvel
