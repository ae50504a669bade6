#pragma once
// Where a page's image goes: the page size (MediaBox) and the rectangle the image is drawn into
// (the content stream's matrix), from the image's size and what the run asks for.
//
// The default layout asks for nothing: each page is the image's own size in points, as the
// image's resolution gives it, and the image covers it whole. A chosen page size (A4, Letter, a
// width and height) turns pages as asked, leaves the margins empty and fits the image into the
// area between them; the image data is never touched, only the numbers placed around it.
//
// Every number is rounded to 0.0001 pt exactly as the page writer prints it ("%.4f"), so what
// Place returns is what the PDF says. The class is a value with pure functions; the CLI, the
// window and every image route share it.
#include <cstdint>
#include <string>

namespace quorvel {

// How the image meets the area inside the margins.
enum class PageFit : int {
    Into = 0,    // as large as fits whole, aspect kept
    Fill = 1,    // covers the area, aspect kept; what sticks out is cut by the area's edge
    Exact = 2,   // stretched to the area
    Shrink = 3,  // like Into, but never larger than the image's own size
};

enum class PageOrientation : int {
    AsGiven = 0,    // the page size as given
    Portrait = 1,   // the longer side upright
    Landscape = 2,  // the longer side across
    Auto = 3,       // as the image: a landscape image on a landscape page
};

struct PageMargins {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
};

// An image as its file describes it: pixels, and the resolution the file gives per axis in dots
// per inch (0 when the file gives none, or none that is usable), both of the stored pixels; and
// how the stored pixels are turned to be seen upright (see ImageOrientation; 1 as stored).
struct ImageExtent {
    std::uint32_t widthPixels = 0;
    std::uint32_t heightPixels = 0;
    double xDpi = 0;
    double yDpi = 0;
    int orientation = 1;
};

// The page as written: MediaBox [0 0 pageWidth pageHeight], the image drawn into the rectangle
// (imageX, imageY, imageWidth, imageHeight), and, when `clip` is set, cut to the clip rectangle.
struct PagePlacement {
    double pageWidth = 0;
    double pageHeight = 0;
    double imageX = 0;
    double imageY = 0;
    double imageWidth = 0;
    double imageHeight = 0;
    bool clip = false;
    double clipX = 0;
    double clipY = 0;
    double clipWidth = 0;
    double clipHeight = 0;
};

class PageLayout {
public:
    // Page size in points; both 0: each page is the image's own size (margins, when given, are
    // added around it; fit and orientation then have nothing to do).
    double pageWidth = 0;
    double pageHeight = 0;
    PageOrientation orientation = PageOrientation::AsGiven;
    PageFit fit = PageFit::Into;
    PageMargins margins;
    // Resolution for images whose file gives none; 0: one point per pixel.
    double defaultDpi = 0;
    // defaultDpi for every image, whatever its file says.
    bool forceDpi = false;

    bool HasPageSize() const { return pageWidth != 0 || pageHeight != 0; }

    // Pages larger than this (200 inches) are refused by common readers.
    static constexpr double kLargestPageSide = 14400;
    static constexpr double kLargestDpi = 1000000;

    // False, with a sentence saying which value is wrong, when the layout cannot be used for
    // every image: a page side that is not between 1 pt and kLargestPageSide, a margin that is
    // negative or leaves no room on the page (in either orientation when pages turn with the
    // image), a resolution that is not positive or too large.
    bool Check(std::string& reason) const;

    // The image's own size in points, per axis pixels x 72 / resolution, where the resolution is
    // the file's (unless forced) or else defaultDpi; with neither, one point per pixel. Computed
    // in extended precision and kept as a float, as the page size has always been kept.
    void ImageSizeInPoints(const ImageExtent& image, float& width, float& height) const;

    // Places an image whose own size is width x height points. False, with a reason, when the
    // size is not a positive finite number, the layout fails Check, or a page side comes out 0
    // once rounded as written.
    bool Place(float width, float height, PagePlacement& placement, std::string& reason) const;

    // A value as the page writer prints it with "%.4f": rounded to 0.0001, halves to even, never
    // negative zero.
    static double AsWritten(double value);
};

}  // namespace quorvel
