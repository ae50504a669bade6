/*
 * Builds small PDFs through PdfDocument for tests, recording failures as gtest expectations, so a
 * failed step fails the test while the function still runs on to its return value.
 */
#include "support/ConvertSupport.h"

#include <gtest/gtest.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfPage.h"

namespace quorvel::test {

PdfFile Convert(const TempDir& dir, const std::vector<std::string>& inputs, Reporter& reporter, Trace& trace,
                bool group4) {
    const std::string pdf = dir.File("out.pdf");
    PdfDocument document(pdf, group4, reporter, trace);
    EXPECT_TRUE(document.IsOpen());
    for (const std::string& input : inputs) document.AddImageFile(input);
    EXPECT_TRUE(document.Finish());
    std::string qpdf;
    EXPECT_TRUE(QpdfCheck(pdf, &qpdf)) << qpdf;
    return PdfFile::Load(pdf);
}

bool TinyPage(PdfPage& page) {
    const std::uint32_t image = page.BeginImageObject();
    // Length 1 counts just the sample byte \x80; the line feed before endstream lies outside the
    // data.
    page.document.Stream().Write(
        Format("%u 0 obj\n<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray"
               "/BitsPerComponent 8/Length 1>>\nstream\n\x80\nendstream\nendobj\n",
               image));
    return page.WritePage(10, 10);
}

}  // namespace quorvel::test
