#include "pdf/PdfPage.h"

namespace quorvel {

// Placeholder until the BMP source is built: such files get no page, with a reason.
bool PdfPage::AddBmp(const std::string&) { return Fail("BMP files are not supported yet"); }

}  // namespace quorvel
