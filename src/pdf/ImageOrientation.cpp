#include "pdf/ImageOrientation.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

struct Point {
    double x;
    double y;
};

// The page turn that does the quarter and half turns of each orientation; what is left after
// it is a mirror, which the image matrix does.
int PageRotation(int orientation) {
    switch (orientation) {
        case 3: return 180;
        case 5:
        case 6:
        case 7: return 90;
        case 8: return 270;
        default: return 0;
    }
}

// Where a point of the stored picture appears in the upright one. Both in fractions of the
// picture's sides, s from the left edge and t from the top edge.
Point Shown(int orientation, double s, double t) {
    switch (orientation) {
        case 2: return {1 - s, t};
        case 3: return {1 - s, 1 - t};
        case 4: return {s, 1 - t};
        case 5: return {t, s};
        case 6: return {1 - t, s};
        case 7: return {1 - t, 1 - s};
        case 8: return {t, 1 - s};
        default: return {s, t};
    }
}

// The point of the page before turning that is shown at `seen` on a page of shownWidth x
// shownHeight points turned clockwise by `rotate`.
Point BeforeTurning(int rotate, double shownWidth, double shownHeight, Point seen) {
    switch (rotate) {
        case 90: return {shownHeight - seen.y, seen.x};
        case 180: return {shownWidth - seen.x, shownHeight - seen.y};
        case 270: return {seen.y, shownWidth - seen.x};
        default: return seen;
    }
}

}  // namespace

int ImageOrientation::Usable(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

bool ImageOrientation::SwapsSides(int orientation) { return Usable(orientation) >= 5; }

ImageExtent ImageOrientation::Upright(const ImageExtent& stored) {
    ImageExtent upright = stored;
    upright.orientation = 1;
    if (SwapsSides(stored.orientation)) {
        std::swap(upright.widthPixels, upright.heightPixels);
        std::swap(upright.xDpi, upright.yDpi);
    }
    return upright;
}

OrientedPage ImageOrientation::Orient(const PagePlacement& p, int orientation) {
    orientation = Usable(orientation);
    OrientedPage page;
    page.rotate = PageRotation(orientation);
    const bool across = page.rotate == 90 || page.rotate == 270;
    page.mediaWidth = across ? p.pageHeight : p.pageWidth;
    page.mediaHeight = across ? p.pageWidth : p.pageHeight;

    // The image's unit square (u to the right, v up; the stored top row at v = 1) onto the
    // upright picture's rectangle, then back onto the page before turning.
    const auto drawn = [&](double u, double v) {
        const Point shown = Shown(orientation, u, 1 - v);
        const Point seen{p.imageX + shown.x * p.imageWidth, p.imageY + (1 - shown.y) * p.imageHeight};
        return BeforeTurning(page.rotate, p.pageWidth, p.pageHeight, seen);
    };
    const Point origin = drawn(0, 0), right = drawn(1, 0), up = drawn(0, 1);
    ImageMatrix& m = page.matrix;
    m.a = PageLayout::AsWritten(right.x - origin.x);
    m.b = PageLayout::AsWritten(right.y - origin.y);
    m.c = PageLayout::AsWritten(up.x - origin.x);
    m.d = PageLayout::AsWritten(up.y - origin.y);
    m.e = PageLayout::AsWritten(origin.x);
    m.f = PageLayout::AsWritten(origin.y);

    if (p.clip) {
        const Point one = BeforeTurning(page.rotate, p.pageWidth, p.pageHeight, {p.clipX, p.clipY});
        const Point two = BeforeTurning(page.rotate, p.pageWidth, p.pageHeight,
                                        {p.clipX + p.clipWidth, p.clipY + p.clipHeight});
        page.clip = true;
        page.clipX = PageLayout::AsWritten(std::min(one.x, two.x));
        page.clipY = PageLayout::AsWritten(std::min(one.y, two.y));
        page.clipWidth = PageLayout::AsWritten(std::max(one.x, two.x) - std::min(one.x, two.x));
        page.clipHeight = PageLayout::AsWritten(std::max(one.y, two.y) - std::min(one.y, two.y));
    }
    return page;
}

ImageMatrix ImageOrientation::UprightMatrix(const PagePlacement& p, int orientation) {
    const int rotate = PageRotation(Usable(orientation));
    const auto drawn = [&](double u, double v) {
        return BeforeTurning(rotate, p.pageWidth, p.pageHeight,
                             {p.imageX + u * p.imageWidth, p.imageY + v * p.imageHeight});
    };
    const Point origin = drawn(0, 0), right = drawn(1, 0), up = drawn(0, 1);
    return ImageMatrix{right.x - origin.x, right.y - origin.y, up.x - origin.x, up.y - origin.y, origin.x, origin.y};
}

}  // namespace quorvel
