#pragma once
// CMYK TIFF pages in archival (PDF/A) documents. Elsewhere a CMYK page is decoded to RGB by the
// plain ink-to-light rule; an archival document keeps the inks instead: the samples go into a
// Flate image (lossless) in an ICC-based CMYK colour space whose profile is the file's own (the
// ICC profile tag) when it holds a CMYK profile, else the package's CMYK profile.
//
// Taken this way: 8-bit pages of exactly four contiguous samples (no alpha), CMYK inks, upright
// (Orientation 1 or none), stored in strips or tiles. Other CMYK pages keep the RGB route, which
// the sRGB output intent covers.
#include "pdf/PreparedPage.h"

namespace quorvel {

class CtImageTIF;

class TiffArchivalCmyk {
public:
    // Whether page `page` of the reader's open file is taken this way (the page becomes the
    // file's current directory).
    static bool Applies(CtImageTIF& reader, int page);
    // Reads and codes the page; its write step writes the profile (when the file has one), the
    // image and the page.
    static PreparedPage Prepare(CtImageTIF& reader, int page, const PageOptions& options);
};

}  // namespace quorvel
