#include "sources/jpx/Jp2Boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

constexpr std::uint32_t Tag(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

std::uint64_t Be(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

// A box header at `at` inside [at, end): its type and where its body starts and ends.
struct Box {
    std::uint32_t type = 0;
    std::uint64_t body = 0;
    std::uint64_t end = 0;
};

bool ReadBox(std::FILE* file, std::uint64_t at, std::uint64_t end, Box& box) {
    std::uint8_t head[16];
    if (end - at < 8 || !ReadAt(file, at, head, 8)) return false;
    std::uint64_t length = Be(head, 4);
    box.type = static_cast<std::uint32_t>(Be(head + 4, 4));
    box.body = at + 8;
    if (length == 1) {
        if (end - at < 16 || !ReadAt(file, at + 8, head + 8, 8)) return false;
        length = Be(head + 8, 8);
        box.body = at + 16;
        if (length < 16) return false;
    } else if (length == 0) {
        length = end - at;  // the box runs to the end of what holds it
    } else if (length < 8) {
        return false;
    }
    if (length > end - at) return false;
    box.end = at + length;
    return true;
}

// The code stream's box whose length runs past the end of the file: decoders read its code stream
// to the end of the file (it ends with its own marker), so it is taken to end there.
bool CodeStreamToTheEnd(std::FILE* file, std::uint64_t at, std::uint64_t size, Box& box,
                        Jp2Boxes::LengthRepair& lengthRepair) {
    std::uint8_t head[16];
    if (size - at < 8 || !ReadAt(file, at, head, 8) || Be(head + 4, 4) != Tag("jp2c")) return false;
    const bool extended = Be(head, 4) == 1;
    if (extended && (size - at < 16 || !ReadAt(file, at + 8, head + 8, 8))) return false;
    // Only a length that claims too much; one that is too small for the box's own header is damage.
    if ((extended ? Be(head + 8, 8) : Be(head, 4)) <= size - at) return false;
    box.type = Tag("jp2c");
    box.body = at + (extended ? 16 : 8);
    box.end = size;
    lengthRepair.offset = extended ? at + 8 : at;
    lengthRepair.bytes.assign(extended ? 8 : 4, '\0');
    if (extended) {
        for (int i = 0; i < 8; ++i) lengthRepair.bytes[i] = static_cast<char>(((size - at) >> (56 - 8 * i)) & 0xFF);
    }
    return true;
}

// One resolution box body: vertical and horizontal numerator, denominator (2 bytes each), then
// the two decimal exponents (signed bytes); the result in pixels per metre.
bool ResolutionDpi(const std::uint8_t* p, double& xDpi, double& yDpi) {
    const double vn = static_cast<double>(Be(p, 2)), vd = static_cast<double>(Be(p + 2, 2));
    const double hn = static_cast<double>(Be(p + 4, 2)), hd = static_cast<double>(Be(p + 6, 2));
    const int ve = static_cast<std::int8_t>(p[8]), he = static_cast<std::int8_t>(p[9]);
    if (vn == 0 || vd == 0 || hn == 0 || hd == 0) return false;
    const double y = vn / vd * std::pow(10.0, ve) * 0.0254;
    const double x = hn / hd * std::pow(10.0, he) * 0.0254;
    // Anything outside a plausible range is not a resolution a page size can come from.
    if (!(x >= 1 && x <= 1e6 && y >= 1 && y <= 1e6)) return false;
    xDpi = x;
    yDpi = y;
    return true;
}

}  // namespace

bool Jp2Boxes::Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

bool Jp2Boxes::Read(std::FILE* file, std::uint64_t size) {
    std::uint8_t start[12];
    if (size < 12 || !ReadAt(file, 0, start, sizeof start)) return Fail("not a JPEG 2000 file (too short)");
    if (start[0] == 0xFF && start[1] == 0x4F && start[2] == 0xFF && start[3] == 0x51) {
        kind = Kind::CodeStream;
        return ReadSize(file, 0, size);
    }
    static const std::uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (std::memcmp(start, kSignature, sizeof kSignature) != 0) {
        return Fail("not a JPEG 2000 file (no JP2 signature and no code stream)");
    }
    kind = Kind::FileFormat;
    bool header = false;
    bool codeStream = false;
    for (std::uint64_t at = 12; at < size && !codeStream;) {
        Box box;
        if (!ReadBox(file, at, size, box) && !CodeStreamToTheEnd(file, at, size, box, lengthRepair)) {
            return Fail("damaged JPEG 2000 file (a box runs past the end of the file)");
        }
        if (box.type == Tag("jp2h") && !header) {
            if (!ReadHeaderBox(file, box.body, box.end)) return false;
            header = true;
        } else if (box.type == Tag("jp2c")) {
            if (!ReadSize(file, box.body, box.end)) return false;
            codeStream = true;
        }
        at = box.end;
    }
    if (!header) return Fail("damaged JPEG 2000 file (no header box)");
    if (!codeStream) return Fail("damaged JPEG 2000 file (no code stream)");
    return true;
}

bool Jp2Boxes::ReadSize(std::FILE* file, std::uint64_t start, std::uint64_t end) {
    // SOC, then SIZ: length, capabilities, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz,
    // Csiz.
    std::uint8_t siz[42];
    if (end - start < sizeof siz || !ReadAt(file, start, siz, sizeof siz) || Be(siz, 4) != 0xFF4FFF51) {
        return Fail("damaged JPEG 2000 file (the code stream does not start with its size)");
    }
    const std::uint64_t x = Be(siz + 8, 4), y = Be(siz + 12, 4), x0 = Be(siz + 16, 4), y0 = Be(siz + 20, 4);
    const std::uint64_t tw = Be(siz + 24, 4), th = Be(siz + 28, 4), tx0 = Be(siz + 32, 4), ty0 = Be(siz + 36, 4);
    components = static_cast<std::uint32_t>(Be(siz + 40, 2));
    if (x <= x0 || y <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0 || components == 0) {
        return Fail("damaged JPEG 2000 file (impossible image or tile size)");
    }
    width = x - x0;
    height = y - y0;
    tileWidth = std::min(tw, width);
    tileHeight = std::min(th, height);
    tiles = ((x - tx0 + tw - 1) / tw) * ((y - ty0 + th - 1) / th);
    return true;
}

bool Jp2Boxes::ReadHeaderBox(std::FILE* file, std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t at = start; at < end;) {
        Box box;
        if (!ReadBox(file, at, end, box)) return Fail("damaged JPEG 2000 file (a header box runs past its end)");
        if (box.type == Tag("res ")) {
            if (!ReadResolutionBox(file, box.body, box.end)) return false;
        }
        at = box.end;
    }
    return true;
}

bool Jp2Boxes::ReadResolutionBox(std::FILE* file, std::uint64_t start, std::uint64_t end) {
    bool display = false;
    for (std::uint64_t at = start; at < end;) {
        Box box;
        if (!ReadBox(file, at, end, box)) return Fail("damaged JPEG 2000 file (a resolution box runs past its end)");
        const bool isDisplay = box.type == Tag("resd");
        if ((isDisplay || (box.type == Tag("resc") && !display)) && box.end - box.body >= 10) {
            std::uint8_t body[10];
            if (!ReadAt(file, box.body, body, sizeof body)) return Fail("damaged JPEG 2000 file");
            if (ResolutionDpi(body, xDpi, yDpi) && isDisplay) display = true;
        }
        at = box.end;
    }
    return true;
}

}  // namespace quorvel
