#pragma once
// The document-level text of an archival (PDF/A-2) document: its XMP metadata packet, the date
// notations and the file identifier. The packet states the same Title, Subject, Author, Creator,
// Producer and dates as the Info dictionary, so both are made from one set of values.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quorvel {

// Decodes UTF-8 into code points; a byte that does not start a valid sequence is taken as
// Latin-1, so no input is lost.
std::vector<char32_t> DecodeUtf8(const std::string& text);

struct ArchivalInfo {
    std::string title;     // UTF-8, as the Info dictionary states them
    std::string subject;
    std::string author;
    std::string creator;
    std::string producer;
    std::string xmpDate;   // creation and modification date, "YYYY-MM-DDThh:mm:ss+hh:mm"
    char conformance = 'B';  // 'B', or 'U' when the pages carry text
};

class ArchivalMetadata {
public:
    // Text that both the Info dictionary (UTF-16 when not ASCII) and XML can carry alike: valid
    // UTF-8 (bytes that are not are taken as Latin-1 characters, as the Info dictionary takes
    // them), without the control characters and non-characters XML cannot hold (tab, line feed
    // and carriage return stay).
    static std::string ArchivalText(const std::string& utf8);
    // "YYYY-MM-DDThh:mm:ss" + "+hh:mm", "-hh:mm" or "Z": the instant PdfDocument's
    // FormatCreationDate writes for the same local time and offset.
    static std::string XmpDate(const std::tm& local, long utcOffsetSeconds);
    // The whole packet, from "<?xpacket begin" to "<?xpacket end=\"w\"?>", UTF-8.
    static std::string XmpPacket(const ArchivalInfo& info);
    // Characters XML gives a meaning to, written as references ("&amp;", "&#13;", ...).
    static std::string XmlEscape(const std::string& text);
    // Sixteen bytes naming the file, as 32 hexadecimal digits, made from what the document says.
    static std::string FileIdentifier(const std::string& seed);
};

}  // namespace quorvel
