/*
 * Turns the library's Options into the settings the conversion job works from. ToConversionOptions
 * does the whole set and calls ToPageLayout for the page geometry; Options::Check calls
 * ToPageLayout by itself to judge a layout before a run starts. The output mode, file and folder
 * keep their defaults here: Converter's Run fills them in afterwards, and reads jobs and overwrite
 * straight from the Options.
 */
#include "api/CoreOptions.h"

namespace quorvel {

// The public enumerations list their values in the core's order; these keep it so.
static_assert(static_cast<int>(PageFit::Shrink) == static_cast<int>(Options::Fit::Shrink));
static_assert(static_cast<int>(PageOrientation::Auto) == static_cast<int>(Options::Orientation::Auto));
static_assert(static_cast<int>(CompactMode::Mrc) == static_cast<int>(Options::Compact::Mrc));

PageLayout ToPageLayout(const Options& options) {
    PageLayout layout;
    layout.pageWidth = options.pageWidth;
    layout.pageHeight = options.pageHeight;
    layout.orientation = static_cast<PageOrientation>(static_cast<int>(options.orientation));
    layout.fit = static_cast<PageFit>(static_cast<int>(options.fit));
    // Filled by position, so the order must stay top, right, bottom, left.
    layout.margins = {options.margins.top, options.margins.right, options.margins.bottom, options.margins.left};
    layout.defaultDpi = options.dpi;
    layout.forceDpi = options.forceDpi;
    return layout;
}

ConversionOptions ToConversionOptions(const Options& options) {
    ConversionOptions core;
    core.title = options.title;
    core.subject = options.subject;
    core.author = options.author;
    core.creator = options.creator;
    // Mapped by name, since no assertion above ties the numbers of these two enumerations
    // together.
    switch (options.bookmarks) {
    case Options::Bookmarks::None: core.bookmarkMode = BookmarkMode::None; break;
    case Options::Bookmarks::PageNumber: core.bookmarkMode = BookmarkMode::PageNumber; break;
    case Options::Bookmarks::FileName: core.bookmarkMode = BookmarkMode::FileName; break;
    }
    core.useJbig2 = options.bilevel == Options::Bilevel::Jbig2;
    core.verifyJpeg = options.verify;
    // The sense is inverted: autoOrient on means the orientation is not ignored.
    core.ignoreOrientation = !options.autoOrient;
    core.pdfa = options.pdfa;
    core.compact = static_cast<CompactMode>(static_cast<int>(options.compact));
    core.ocrLanguages = options.ocrLanguages;
    core.turnPagesUpright = options.turnPagesUpright;
    core.sidecarPath = options.sidecarPath;
    core.pageLayout = ToPageLayout(options);
    return core;
}

}  // namespace quorvel
