#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"

namespace quorvel {

// Placeholders until the TIFF source is built: such files get no page, with a reason.
bool PdfDocument::AddTiffFile(const std::string&) { return Fail("TIFF files are not supported yet"); }
bool PdfPage::AddTiffPage(CtImageTIF&, int) { return Fail("TIFF files are not supported yet"); }

}  // namespace quorvel
