#pragma once
// A checker of the archival (PDF/A-2) rules our writer promises, read from the bytes of a file
// with a small reader of its own (no validator is packaged for Debian 12). It reads objects
// through the cross-reference table, checks the file's syntax where PDF/A is stricter than PDF,
// and walks the catalog, pages, images, fonts and metadata.
//
// Clause (ISO 19005-2)          How it is checked
// 6.1.2  header                 "%PDF-1.n" (n <= 7) + EOL at byte 0, then "%" and four bytes > 127
// 6.1.3  trailer                /ID of two non-empty strings; no /Encrypt; nothing after %%EOF
//                               but one EOL
// 6.1.4  xref                   "xref" then one EOL then the subsection header
// 6.1.6  hex strings            even count of hex digits, nothing else but white space
// 6.1.7.1 streams               /Length equals the bytes between "stream" + CRLF/LF and the EOL
//                               before "endstream"; no /F, /FFilter, /FDecodeParms
// 6.1.7.2 filters               standard filters only, no LZWDecode, no Crypt
// 6.1.9  indirect objects       "N 0 obj": single spaces, EOL before and after; EOL before and
//                               after "endobj"
// 6.1.13 limits                 integers in 32 bits, names <= 127 bytes, strings <= 32767 bytes,
//                               page boxes 3..14400 units, q nesting <= 28
// 6.2.2  content streams        only operators PDF defines
// 6.2.3  output intent          exactly one /GTS_PDFA1 intent, its DestOutputProfile an ICC
//                               profile of class prtr or mntr, GRAY/RGB/CMYK, version < 5
// 6.2.4.2 ICCBased              profile class scnr/mntr/prtr/spac, space GRAY/RGB/CMYK/LAB,
//                               version < 5, /N equal to the profile's components
// 6.2.4.3 device spaces         DeviceRGB only with an RGB intent, DeviceCMYK only with a CMYK
//                               intent, DeviceGray only with an intent (images, Indexed bases,
//                               content stream colour operators)
// 6.2.8  images                 no /Alternates, /OPI; /Interpolate not true; bits 1,2,4,8,16
// 6.2.8.3 JPEG 2000             1, 3 or 4 colour channels; no bpcc box, depth 1..38; without a
//                               /ColorSpace: one colr box or exactly one with APPROX 1, METH
//                               1-3, no enumerated space 19
// 6.2.10 transparency           soft masks are DeviceGray images; blend modes PDF defines
// 6.2.11 fonts                  font program embedded; CIDFontType2 has CIDToGIDMap; /W widths
//                               equal to the TrueType program's advances; CIDSet absent or
//                               listing every glyph; no .notdef shown (glyph 0)
// 6.2.11.7 Unicode (level U)    every font has a ToUnicode CMap mapping every code shown
// 6.6.2.1 metadata stream       catalog /Metadata: /Type/Metadata /Subtype/XML, no /Filter,
//                               an xpacket without bytes= or encoding=
// 6.6.4  identification         pdfaid:part 2, pdfaid:conformance B, or U when fonts exist
// Info = XMP                    Title, Subject, Author, Creator, Producer equal to dc:title,
//                               dc:description, dc:creator, xmp:CreatorTool, pdf:Producer;
//                               CreationDate and ModDate the same instants as xmp:CreateDate
//                               and xmp:ModifyDate
// JBIG2                         no /JBIG2Globals
#include <string>
#include <vector>

namespace quorvel::test {

struct PdfaFinding {
    std::string clause;   // as in the table above ("6.1.9", "Info = XMP", ...)
    std::string message;
};

// Every rule the file breaks; empty for a file that keeps them all.
std::vector<PdfaFinding> CheckPdfa(const std::string& bytes);
// The findings as lines, for test messages.
std::string Describe(const std::vector<PdfaFinding>& findings);
// True when one of the findings is of `clause`.
bool HasClause(const std::vector<PdfaFinding>& findings, const std::string& clause);

// A copy of `bytes` (a PDF with one xref table) whose xref table and startxref are made anew from
// where the "N 0 obj" lines now stand: for tests that edit a file and need its structure whole.
std::string RebuildXref(const std::string& bytes);

}  // namespace quorvel::test
