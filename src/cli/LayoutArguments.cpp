/*
 * Collects the page layout options one argument at a time and hands over a finished PageLayout at
 * the end. Take is offered each argument, stores what it recognises in layout_ and tells the
 * caller whether the argument was its own. Rules that involve two options wait for Finish, which
 * must be called after the last Take, since the options may come in any order.
 */
#include "cli/LayoutArguments.h"

#include "pdf/PageLayoutText.h"

namespace quorvel {

const char* const LayoutArguments::kUsage =
    "Page layout (default: each page is the image's own size, as its resolution gives it):\n"
    "      --page-size SIZE    A3, A4, A5, Letter, Legal, or WxH with a unit: 210x297mm, 8.5x11in,\n"
    "                          595x842pt\n"
    "      --portrait          turn the page upright, --landscape across; --auto-orient turns each\n"
    "      --landscape         page to its image's orientation\n"
    "      --auto-orient\n"
    "      --fit MODE          into (default): the whole image, as large as fits; fill: covers the\n"
    "                          page, cut at the edge; exact: stretched; shrink: only made smaller\n"
    "      --margin M          empty border: one length, or top,right,bottom,left (10mm, 0.5in, 12pt);\n"
    "                          without --page-size it is added around the image\n"
    "      --dpi N             resolution of images whose file gives none (default: one point per\n"
    "                          pixel); the file's own resolution still wins\n"
    "      --force-dpi         use --dpi for every image\n"
    "The image data is never resampled: only the page size and the image's place change.\n";

LayoutArguments::Result LayoutArguments::Take(const std::string& arg,
                                              const std::function<bool(std::string&)>& value,
                                              std::string& error) {
    std::string text;
    // Builds the message for a missing value and gives the result to return, so each option needs
    // a single line for that case.
    const auto needs = [&](const char* what) {
        error = arg + " needs " + what;
        return Result::Error;
    };
    if (arg == "--page-size") {
        if (!value(text)) return needs("a size (A4, Letter, 210x297mm, ...)");
        if (!PageLayoutText::ReadPageSize(text, layout_.pageWidth, layout_.pageHeight, error)) {
            // The reader's own message is kept and the option's name put in front, so the user
            // sees which argument it is about.
            error = arg + ": " + error;
            return Result::Error;
        }
    } else if (arg == "--portrait" || arg == "--landscape" || arg == "--auto-orient") {
        // Repeating the same option is harmless; two different ones are refused, because neither
        // should silently win. The stored name also serves Finish for its message.
        if (!orientationOption_.empty() && orientationOption_ != arg) {
            error = orientationOption_ + " and " + arg + " cannot be given together";
            return Result::Error;
        }
        orientationOption_ = arg;
        layout_.orientation = arg == "--portrait"    ? PageOrientation::Portrait
                              : arg == "--landscape" ? PageOrientation::Landscape
                                                     : PageOrientation::Auto;
    } else if (arg == "--fit") {
        if (!value(text)) return needs("into, fill, exact or shrink");
        if (!PageLayoutText::ReadFit(text, layout_.fit)) {
            error = "unknown fit '" + text + "' (into, fill, exact or shrink)";
            return Result::Error;
        }
        // Remembered separately because "--fit into" asks for the default, which the fit value
        // alone could not tell from no option at all.
        fitGiven_ = true;
    } else if (arg == "--margin") {
        if (!value(text)) return needs("a length (10mm) or four (top,right,bottom,left)");
        if (!PageLayoutText::ReadMargins(text, layout_.margins, error)) {
            error = arg + ": " + error;
            return Result::Error;
        }
    } else if (arg == "--dpi") {
        if (!value(text)) return needs("a resolution in dots per inch");
        // Zero is refused here, which leaves 0 free to mean "no --dpi given" in Finish.
        if (!PageLayoutText::ReadNumber(text, layout_.defaultDpi) || layout_.defaultDpi <= 0) {
            error = "--dpi needs a positive number, not '" + text + "'";
            return Result::Error;
        }
    } else if (arg == "--force-dpi") {
        layout_.forceDpi = true;
    } else {
        // No error is set: the argument is left for the caller to interpret.
        return Result::NotLayout;
    }
    return Result::Taken;
}

bool LayoutArguments::Finish(PageLayout& layout, std::string& error) const {
    // Orientation and fit relate an image to a page of given size, so they mean nothing without
    // one. Margins and resolution are accepted either way.
    if (!layout_.HasPageSize()) {
        if (!orientationOption_.empty()) {
            error = orientationOption_ + " needs --page-size";
            return false;
        }
        if (fitGiven_) {
            error = "--fit needs --page-size";
            return false;
        }
    }
    if (layout_.forceDpi && layout_.defaultDpi == 0) {
        error = "--force-dpi needs --dpi";
        return false;
    }
    if (!layout_.Check(error)) return false;
    // Copied only after the checks have passed, so on failure the caller's layout is unchanged and
    // error holds the reason.
    layout = layout_;
    return true;
}

}  // namespace quorvel
