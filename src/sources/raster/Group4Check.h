#pragma once
// Whether a CCITT Group 4 strip can be copied into a PDF as it is: the Group 4 decoder
// (Group4Decoder.h) run over the strip without making pixels, so a strip passes exactly when a
// PDF reader's CCITTFaxDecode filter given /K -1 /Columns width /Rows height draws every row of
// it as the page says. A strip that fails is decoded by libtiff and coded anew.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sources/raster/Group4Decoder.h"

namespace quorvel {

struct Group4Verdict {
    bool copyable = false;
    std::string reason;  // why not, when not: "row 12 runs past the page width (2453)"
};

Group4Verdict CheckGroup4Strip(const Group4ByteSource& read, std::uint32_t width, std::uint32_t height);
Group4Verdict CheckGroup4Strip(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                               std::uint32_t height);

}  // namespace quorvel
