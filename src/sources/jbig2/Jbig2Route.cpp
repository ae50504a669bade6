#include "sources/jbig2/Jbig2Route.h"

#include "pdf/PdfPage.h"

namespace quorvel {

// Placeholder until the encoder is built: bilevel pages in JBIG2 mode get no page, with a reason.
bool WriteJbig2Image(PdfPage& page, const std::string&, int, int, std::uint32_t, std::uint32_t) {
    return page.Fail("JBIG2 coding is not available yet");
}

}  // namespace quorvel
