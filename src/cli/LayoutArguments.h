#pragma once
// The page layout options of quorvel-cli (--page-size, --portrait, --landscape, --auto-orient,
// --fit, --margin, --dpi, --force-dpi), read one argument at a time and turned into a checked
// PageLayout. Every wrong value is a usage error naming the option and what it takes.
#include <functional>
#include <string>

#include "pdf/PageLayout.h"

namespace quorvel {

class LayoutArguments {
public:
    enum class Result { NotLayout, Taken, Error };

    // The help lines of these options.
    static const char* const kUsage;

    // Takes `arg` when it is a layout option; `value` fetches the option's value (false when
    // the arguments end first). Error: `error` says why.
    Result Take(const std::string& arg, const std::function<bool(std::string&)>& value, std::string& error);

    // Checks the options together and gives the layout; false with a reason otherwise.
    bool Finish(PageLayout& layout, std::string& error) const;

private:
    PageLayout layout_;
    std::string orientationOption_;  // the orientation option given, if any
    bool fitGiven_ = false;
};

}  // namespace quorvel
