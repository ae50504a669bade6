#pragma once
// The public Options in the core's own terms: what the command line would have set for the same
// choices. Every option the library offers passes through here, one line each.
#include "job/ConversionOptions.h"
#include "pdf/PageLayout.h"
#include "quorvel/Options.h"

namespace quorvel {

// The most processors a run takes, as the command line's --jobs.
inline constexpr unsigned kMostJobs = 256;

PageLayout ToPageLayout(const Options& options);
ConversionOptions ToConversionOptions(const Options& options);

}  // namespace quorvel
