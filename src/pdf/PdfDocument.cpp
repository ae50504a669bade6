#include "pdf/PdfDocument.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "pdf/ArchivalMetadata.h"
#include "pdf/IccProfiles.h"
#include "pdf/PdfFormat.h"
#include "pdf/TemporaryFiles.h"
#include "sources/jbig2/Jbig2SymbolCoder.h"
#include "platform/Reporter.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

// Follows `path` through symbolic links to the file they finally name (which need not exist
// yet): the PDF is written there, and the links stay links. False with errno set (ELOOP for a
// cycle) when a link cannot be read.
bool ResolveLinks(const std::string& path, std::string& resolved) {
    resolved = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status {};
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(resolved.c_str(), target.data(), target.size());
        if (length < 0) return false;
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = resolved.find_last_of('/');
        if (target.empty() || target[0] == '/' || slash == std::string::npos) {
            resolved = target;
        } else {
            resolved = resolved.substr(0, slash + 1) + target;
        }
    }
    errno = ELOOP;
    return false;
}

// Why an existing output of this kind is refused; empty for a regular file (or none).
std::string RefusedKind(const struct stat& status) {
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return ": it is a device, not a regular file";
    if (S_ISFIFO(status.st_mode)) return ": it is a FIFO, not a regular file";
    if (S_ISSOCK(status.st_mode)) return ": it is a socket, not a regular file";
    return {};
}

// Creates a new, unused file beside `target` (same folder, so the final rename is atomic) with
// the permissions a plain create would give; an existing target's mode is kept. Returns the
// open file and its name, or null when the target cannot be created (`why` then may say why).
// The temporary is registered for removal should a signal end the program.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string& tempPath, int& slot, std::string& why) {
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        why = RefusedKind(existing);
        if (!why.empty() || S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0) return nullptr;
    }

    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return nullptr;

    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        tempPath = folder + "." + name + suffix;
        // Registered before it exists: a signal between the two finds nothing to remove.
        slot = TemporaryFiles::Register(tempPath);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            TemporaryFiles::Release(slot);
            slot = -1;
            if (errno == EEXIST) continue;
            return nullptr;
        }
        if (exists) ::fchmod(fd, existing.st_mode & 07777);
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            ::unlink(tempPath.c_str());
            TemporaryFiles::Release(slot);
            slot = -1;
            return nullptr;
        }
        return file;
    }
    return nullptr;
}

// A nameless file for a document bound for standard output: it is copied there only once it is
// complete, so a page that fails half-way can still be taken back, and a run with no page sends
// nothing. It disappears by itself when closed, whatever ends the program.
std::FILE* CreateAnonymousTemporary() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = std::string(folder) + "/.quorvel-stdout.XXXXXX";
        fd = ::mkstemp(name.data());
        if (fd < 0) return nullptr;
        ::unlink(name.c_str());
    }
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) ::close(fd);
    return file;
}

// Copies the whole of `file` to standard output. False when a read or write fails.
bool CopyToStandardOutput(std::FILE* file) {
    if (std::fflush(file) != 0 || ::lseek(fileno(file), 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fileno(file), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

}  // namespace

PdfDocument::PdfDocument(const std::string& path, bool ccittForBilevel, Reporter& reporter, Trace& trace)
    : ccittForBilevel_(ccittForBilevel), path_(path), reporter_(reporter), trace_(trace) {
    std::string why;
    if (path == kStandardOutput) {
        toStandardOutput_ = true;
        file_ = CreateAnonymousTemporary();
    } else if (ResolveLinks(path, target_)) {
        file_ = CreateTemporaryBeside(target_, tempPath_, tempSlot_, why);
    }
    if (!file_) {
        tempPath_.clear();
        reporter_.ShowError("Cannot create file " + path + why, "Error");
        opened_ = false;
        return;
    }
    opened_ = true;
    stream_ = std::make_unique<PdfOutputStream>(trace_);
    stream_->Attach(file_);
    WriteHeader();
    bookmarkMode = BookmarkMode::None;
}

PdfDocument::~PdfDocument() { Discard(); }

void PdfDocument::Discard() {
    stream_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    TemporaryFiles::Release(tempSlot_);
    tempSlot_ = -1;
}

void PdfDocument::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    stream_->Write(VFormat(format, args));
    va_end(args);
}

void PdfDocument::RecordOffset(std::int32_t objectNumber) {
    xrefEntries_.push_back(XrefEntry{objectNumber, stream_->Offset()});
}

bool PdfDocument::Fail(std::string reason) {
    failureReason_ = std::move(reason);
    return false;
}

void PdfDocument::ReportSkippedPages(const std::string& path, bool anyPage,
                                     const std::vector<std::pair<int, std::string>>& skipped) {
    if (anyPage) {
        for (const auto& [index, reason] : skipped) reporter_.PageSkipped(path, index, reason);
    } else if (!skipped.empty()) {
        Fail(skipped.front().second);
    }
}

void PdfDocument::AddBookmark(const std::string& path, std::int32_t pageObjectNumber) {
    // Pages of one file follow each other; the same file added again starts afresh.
    const bool sameFile = bookmarks_.size() > fileFirstBookmark_ && bookmarks_.back().path == path;
    bookmarks_.push_back(BookmarkEntry{path, pageObjectNumber, sameFile ? bookmarks_.back().pageInFile + 1 : 0});
}

void PdfDocument::AddPage(std::unique_ptr<PdfPage> page, const std::string& path) {
    const auto number = static_cast<std::int32_t>(page->objectNumber);
    pages_.push_back(std::move(page));
    AddBookmark(path, number);
    ++imageCount_;
}

PdfDocument::Mark PdfDocument::TakeMark() const {
    return Mark{stream_->Offset(), objectCounter_, xrefEntries_.size(), leafPagesNodes_.size()};
}

void PdfDocument::RollBack(const Mark& mark) {
    // A font number taken by the page taken back is free again.
    if (textFontObject_ > mark.objectCounter) textFontObject_ = 0;
    stream_->Truncate(mark.offset);
    objectCounter_ = mark.objectCounter;
    xrefEntries_.resize(mark.xrefCount);
    leafPagesNodes_.resize(mark.leafCount);
    // A profile first asked for by the page taken back is asked for again by the next that needs it.
    if (cmykProfile_ > objectCounter_) cmykProfile_ = 0;
    // Likewise the JBIG2 globals (symbols the page brought stay in the dictionary: unused, harmless).
    if (jbig2Globals_ > objectCounter_) jbig2Globals_ = 0;
}

void PdfDocument::WriteHeader() {
    static const unsigned char header[15] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n',
                                             '%', 0x96, 0x97, 0x87, 0x89, '\n'};
    stream_->Write(header, sizeof header);
}

std::string PdfDocument::FormatCreationDate(const std::tm& local, long utcOffsetSeconds) {
    // The bias is minutes west of UTC, as the time-zone runtime states it.
    const long bias = -utcOffsetSeconds / 60;
    const char sign = bias > 0 ? '-' : bias < 0 ? '+' : 'Z';
    const long magnitude = bias < 0 ? -bias : bias;
    char text[100];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 60, magnitude % 60);
    return text;
}

std::string PdfDocument::PdfTextString(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string out;
    auto put = [&out](unsigned char byte) {
        if (byte == '(' || byte == ')' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            out += octal;
        } else {
            out += static_cast<char>(byte);
        }
    };
    if (ascii) {
        for (char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            // Line ends inside a literal string are legal; everything else stays as typed.
            if (byte == '(' || byte == ')' || byte == '\\') put(byte);
            else out += c;
        }
        return out;
    }
    put(0xFE);
    put(0xFF);
    for (char32_t cp : DecodeUtf8(utf8)) {
        auto unit = [&put](char32_t u) {
            put(static_cast<unsigned char>(u >> 8));
            put(static_cast<unsigned char>(u & 0xFF));
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

void PdfDocument::WriteInfo() {
    producer_ = "Quorvel \\(https://quorvel.org\\)";
    infoObject_ = NextObjectNumber();
    RecordOffset(infoObject_);
    Printf("%ld 0 obj\n<<", static_cast<long>(infoObject_));
    // An empty field is left out, not written as an empty string.
    const std::pair<const char*, const std::string*> fields[] = {
        {"Title", &title}, {"Subject", &subject}, {"Creator", &creator}, {"Author", &author}};
    for (const auto& [key, value] : fields) {
        if (!value->empty()) Printf("/%s (%s)\n", key, PdfTextString(*value).c_str());
    }
    Printf("/Producer (%s)\n", producer_.c_str());
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &created_);
    createdOffset_ = created_.tm_gmtoff;
    createdText_ = FormatCreationDate(created_, createdOffset_);
    // An archival document states when it was last changed too: the same instant.
    if (pdfa) Printf("/ModDate (%s)\n", createdText_.c_str());
    Printf("/CreationDate (%s)\n>>\nendobj\n", createdText_.c_str());
}

void PdfDocument::WriteXref() {
    xrefOffset_ = stream_->Offset();
    std::sort(xrefEntries_.begin(), xrefEntries_.end(),
              [](const XrefEntry& a, const XrefEntry& b) { return a.objectNumber < b.objectNumber; });
    const long n = static_cast<long>(xrefEntries_.size());
    Printf("xref\n0 %ld\n", n + 1);
    stream_->Write("0000000000 65535 f \n");
    for (const XrefEntry& entry : xrefEntries_) {
        Printf("%010lld 00000 n \n", static_cast<long long>(entry.offset));
    }
}

void PdfDocument::WriteTrailer() {
    const long n = static_cast<long>(xrefEntries_.size());
    Printf("trailer\n<</Size %ld\n", n + 1);
    Printf("/Root %ld 0 R\n", static_cast<long>(catalogObject_));
    Printf("/Info %ld 0 R\n", static_cast<long>(infoObject_));
    if (pdfa) {
        // The same identifier twice: the file as first written is the file as it is.
        const std::string id = ArchivalMetadata::FileIdentifier(
            createdText_ + '\n' + path_ + '\n' + title + '\n' + std::to_string(xrefEntries_.size()) + '\n' +
            std::to_string(xrefOffset_));
        Printf("/ID [<%s><%s>]\n", id.c_str(), id.c_str());
    }
    stream_->Write(">>\n");
    Printf("startxref\n%ld\n", static_cast<long>(xrefOffset_));
    stream_->Write("%%EOF\n");
}

const PageReading& PdfDocument::PageTextReading() {
    if (!pageRead_) {
        pageRead_ = true;
        pageReading_ = readText ? readText(pagePath_, listIndex_, pageIndex_) : PageReading{};
    }
    return pageReading_;
}

std::int32_t PdfDocument::TextFontObject() {
    if (textFontObject_ == 0) textFontObject_ = NextObjectNumber();
    return textFontObject_;
}

void PdfDocument::PageTextWritten(const std::string& path) {
    if (!readText) return;
    if (!pageRead_) pageReading_ = PageReading{};
    if (pagesWithText_++ > 0) recognisedText_ += '\f';
    if (pageReading_.text) recognisedText_ += pageReading_.text->PlainText();
    if (!pageReading_.failure.empty()) reporter_.PageWithoutText(path, pageIndex_, pageReading_.failure);
    pageReading_ = PageReading{};
}

bool PdfDocument::Finish() {
    if (!opened_ || !stream_) return false;
    if (textFontObject_ != 0) textFont_.WriteObjects(*this, textFontObject_);
    if (jbig2Globals_ != 0) WriteJbig2Globals();
    if (pdfa) {
        std::string why;
        if (IccProfiles::Srgb(&why).empty() || (cmykProfile_ != 0 && IccProfiles::Cmyk(&why).empty())) {
            reporter_.ShowError("Cannot write file " + path_ + ": " + why, "Error");
            Discard();
            return false;
        }
        PrepareArchivalInfo();
    }
    WriteInfo();
    std::vector<std::int64_t> counts;
    const std::vector<std::int32_t> upper = WriteLeafPagesNodes(counts);
    WritePagesLevel(leafPagesNodes_, counts, upper);
    if (pdfa) WriteArchivalObjects();
    WriteXref();
    WriteTrailer();
    return Commit();
}

void PdfDocument::PrepareArchivalInfo() {
    title = ArchivalMetadata::ArchivalText(title);
    subject = ArchivalMetadata::ArchivalText(subject);
    author = ArchivalMetadata::ArchivalText(author);
    creator = ArchivalMetadata::ArchivalText(creator);
}

std::int32_t PdfDocument::DefaultCmykProfile() {
    if (cmykProfile_ == 0) cmykProfile_ = NextObjectNumber();
    return cmykProfile_;
}

void PdfDocument::WriteIccProfile(std::int32_t number, const std::vector<std::uint8_t>& profile, int components) {
    RecordOffset(number);
    Printf("%ld 0 obj\n<</N %d\n/Length %lu\n>>\nstream\n", static_cast<long>(number), components,
           static_cast<unsigned long>(profile.size()));
    stream_->Write(profile.data(), profile.size());
    stream_->Write("\nendstream\nendobj\n");
}

void PdfDocument::WriteArchivalCatalogEntries() {
    metadataObject_ = NextObjectNumber();
    srgbProfile_ = NextObjectNumber();
    Printf("/Metadata %ld 0 R\n", static_cast<long>(metadataObject_));
    Printf("/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)\n"
           "/RegistryName(http://www.color.org)/Info(sRGB IEC61966-2.1)/DestOutputProfile %ld 0 R>>]\n",
           static_cast<long>(srgbProfile_));
}

void PdfDocument::WriteArchivalObjects() {
    ArchivalInfo info;
    info.title = title;
    info.subject = subject;
    info.author = author;
    info.creator = creator;
    info.producer = "Quorvel (https://quorvel.org)";
    info.xmpDate = ArchivalMetadata::XmpDate(created_, createdOffset_);
    info.conformance = HasTextLayer() ? 'U' : 'B';
    const std::string xmp = ArchivalMetadata::XmpPacket(info);
    RecordOffset(metadataObject_);
    Printf("%ld 0 obj\n<</Type/Metadata/Subtype/XML/Length %lu>>\nstream\n", static_cast<long>(metadataObject_),
           static_cast<unsigned long>(xmp.size()));
    stream_->Write(xmp);
    stream_->Write("\nendstream\nendobj\n");
    WriteIccProfile(srgbProfile_, IccProfiles::Srgb(), 3);
    if (cmykProfile_ != 0) WriteIccProfile(cmykProfile_, IccProfiles::Cmyk(), 4);
}

// The header is written before any page, as PDF 1.4. A document holding a page that needs a
// later version gets the digit changed in place (same length, so no offset moves).
bool PdfDocument::RaiseHeaderVersion() {
    int minor = 4;
    for (const auto& page : pages_) minor = std::max(minor, page->pdfMinorVersion);
    if (minor == 4) return true;
    const char digit = static_cast<char>('0' + minor);
    return ::pwrite(::fileno(file_), &digit, 1, 7) == 1;
}

bool PdfDocument::Commit() {
    stream_->Flush();
    bool ok = !stream_->Failed() && RaiseHeaderVersion();
    stream_.reset();
    if (ok && toStandardOutput_) ok = CopyToStandardOutput(file_);
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (ok && !toStandardOutput_ && std::rename(tempPath_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    TemporaryFiles::Release(tempSlot_);
    tempSlot_ = -1;
    if (!ok) {
        reporter_.ShowError("Cannot write file " + path_, "Error");
        return false;
    }
    return true;
}

}  // namespace quorvel
