#include "pdf/PdfPage.h"

namespace quorvel {

// Placeholder until the PNG source is built: such files get no page, with a reason.
bool PdfPage::AddPng(const std::string&) { return Fail("PNG files are not supported yet"); }

}  // namespace quorvel
