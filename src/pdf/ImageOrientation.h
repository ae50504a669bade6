#pragma once
// How a picture stored one way round is shown upright, without touching its data.
//
// The orientation is the one EXIF names (and PNG's eXIf): where the stored rows and columns go
// when the picture is shown. 1 as stored; 2 mirrored left-right; 3 turned half way; 4 mirrored
// top-bottom; 5 mirrored along the diagonal through the top left corner; 6 turned a quarter
// clockwise; 7 mirrored along the other diagonal; 8 turned a quarter counter-clockwise. 5 to 8
// exchange the picture's width and height.
//
// The layout places the upright picture (its size, margins and fit are those of the picture as
// seen). The page then says the same with the stored data: half and quarter turns through the
// page's /Rotate (the MediaBox is the page before turning), mirroring through the image matrix.
// Orientation 1 gives exactly the placement as the layout wrote it, with no /Rotate.
#include "pdf/PageLayout.h"

namespace quorvel {

// The image matrix "a b c d e f cm" that draws the image's unit square.
struct ImageMatrix {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double e = 0;
    double f = 0;
};

// A page as written: MediaBox [0 0 mediaWidth mediaHeight], /Rotate rotate (none when 0), the
// image drawn through `matrix`, cut to the clip rectangle when `clip` is set. Every number is
// rounded as it is printed.
struct OrientedPage {
    double mediaWidth = 0;
    double mediaHeight = 0;
    int rotate = 0;  // 0, 90, 180 or 270: clockwise, as the page is shown
    ImageMatrix matrix;
    bool clip = false;
    double clipX = 0;
    double clipY = 0;
    double clipWidth = 0;
    double clipHeight = 0;
};

class ImageOrientation {
public:
    // The value as given when it is 1 to 8; any other value (absent, damaged) is 1.
    static int Usable(int orientation);
    // True for the orientations whose upright picture is the stored one with sides exchanged.
    static bool SwapsSides(int orientation);
    // The picture as seen: pixels and resolutions exchanged for 5 to 8; orientation 1.
    static ImageExtent Upright(const ImageExtent& stored);
    // The page for a placement of the upright picture.
    static OrientedPage Orient(const PagePlacement& upright, int orientation);
    // The matrix that draws the upright picture's unit square (u to the right, v up) on the page
    // before turning, for the same placement and orientation: what is drawn over the picture as
    // it is seen (its text layer) goes through it. Not rounded.
    static ImageMatrix UprightMatrix(const PagePlacement& upright, int orientation);
};

}  // namespace quorvel
