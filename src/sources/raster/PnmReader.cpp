/*
 * Reads a file of one or more PBM, PGM or PPM images in sequence, a row at a time, through one
 * buffer. NextImage parses a header, checks the size against the file and sets up the row buffers;
 * ReadRow then gives one row per call, bitmaps at 1 bit a pixel and everything else scaled to 8
 * bits a sample. All rows must be taken, by ReadRow or SkipRows, before NextImage is called again,
 * since it goes on from wherever reading stopped. Failures leave their reason in `error_`.
 */
#include "sources/raster/PnmReader.h"

#include <algorithm>
#include <cstring>

#include "pdf/PdfFormat.h"

namespace quorvel {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

// Takes an int so that the -1 Get returns at the end can be passed in; it counts as no space.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

unsigned Channels(PnmKind kind) { return kind == PnmKind::Colour ? 3 : 1; }

}  // namespace

PnmReader::PnmReader(std::FILE* file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize), buffer_(kBufferBytes) {}

bool PnmReader::Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

// Makes sure that `buffer_[at_]` is an unread byte, which is what every peek at the next character
// relies on. The buffer is refilled only once it is used up, so no unread byte is lost. False at
// the end of the file and also when reading fails.
bool PnmReader::Fill() {
    if (at_ < end_) return true;
    at_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
}

int PnmReader::Get() {
    if (!Fill()) return -1;
    // Counts the bytes handed out, not those read ahead into the buffer.
    ++consumed_;
    return buffer_[at_++];
}

bool PnmReader::ReadRaw(std::uint8_t* out, std::size_t count) {
    // A row may be longer than what is buffered, so it is copied in pieces, with a refill between
    // them.
    while (count > 0) {
        if (!Fill()) return Fail(Format("the image data of image %d end early", imageIndex_ + 1));
        const std::size_t take = std::min(count, end_ - at_);
        std::memcpy(out, buffer_.data() + at_, take);
        at_ += take;
        consumed_ += take;
        out += take;
        count -= take;
    }
    return true;
}

// White space and comments ("#" to the end of the line) between header values and plain samples.
bool PnmReader::SkipSpaceAndComments() {
    for (;;) {
        if (!Fill()) return false;
        // Only looked at, not taken: the first character that is neither space nor comment must
        // stay for the caller.
        const int c = buffer_[at_];
        if (IsSpace(c)) {
            Get();
        } else if (c == '#') {
            int d;
            do d = Get();
            while (d != -1 && d != '\n' && d != '\r');
        } else {
            return true;
        }
    }
}

bool PnmReader::ReadNumber(const char* what, std::uint32_t& value) {
    if (!SkipSpaceAndComments()) return Fail(Format("the header ends before its %s", what));
    value = 0;
    int digits = 0;
    while (Fill() && buffer_[at_] >= '0' && buffer_[at_] <= '9') {
        // Worked out in 64 bits, so the limit is tested before anything can wrap. The character
        // after the last digit stays unread, which NextImage needs for its separator check.
        const std::uint64_t next = std::uint64_t{value} * 10 + static_cast<unsigned>(Get() - '0');
        if (next > 0x7FFFFFFF) return Fail(Format("the %s is too large", what));
        value = static_cast<std::uint32_t>(next);
        ++digits;
    }
    if (digits == 0) return Fail(Format("the %s is not a number", what));
    return true;
}

bool PnmReader::NextImage() {
    // The rows of the image before have been read; what follows it is white space, the next
    // image, or the end of the file.
    if (started_) {
        ++imageIndex_;
        while (Fill() && IsSpace(buffer_[at_])) Get();
    }
    started_ = true;
    error_.clear();
    // A normal end after the last image returns false with `error_` empty, which tells it from a
    // failure. A file without a single byte sets `atEnd_` as well, but with a reason.
    if (!Fill()) {
        atEnd_ = true;
        return imageIndex_ == 0 ? Fail("the file is empty") : false;
    }
    const int p = Get();
    const int digit = Get();
    if (p != 'P' || digit < '1' || digit > '6') {
        if (p == 'P' && digit == '7') return Fail("PAM images (P7) are not supported");
        return Fail(imageIndex_ == 0 ? "not a PBM, PGM or PPM file (wrong signature)"
                                     : Format("the data after image %d are not an image", imageIndex_));
    }
    plain_ = digit <= '3';
    kind_ = (digit == '1' || digit == '4') ? PnmKind::Bitmap : (digit == '2' || digit == '5') ? PnmKind::Gray : PnmKind::Colour;
    if (!ReadNumber("width", width_) || !ReadNumber("height", height_)) return false;
    if (width_ == 0 || height_ == 0) return Fail(Format("the image has no pixels (%u x %u)", width_, height_));
    maxValue_ = 1;
    if (kind_ != PnmKind::Bitmap) {
        if (!ReadNumber("maximum value", maxValue_)) return false;
        if (maxValue_ == 0 || maxValue_ > 65535) {
            return Fail(Format("the maximum value %u is outside 1 to 65535", maxValue_));
        }
    }
    // One white-space character ends the header.
    const int separator = Get();
    // Just one character is taken, because the first raw sample may itself have the value of a
    // white-space character, such as 10.
    if (!IsSpace(separator)) return Fail("the header does not end with white space");

    // What the samples need of the file at the least, checked before any buffer is made.
    const std::uint64_t channels = Channels(kind_);
    std::uint64_t rowBytes = 0;
    std::uint64_t needed = 0;
    if (plain_) {
        std::uint64_t samples = 0;
        // On overflow the count becomes the largest value instead of wrapping to a small one that
        // would pass the size check. The same holds for the two computations below. Three plain
        // numbers need 5 bytes, as in "1 2 3".
        if (__builtin_mul_overflow(std::uint64_t{width_} * channels, std::uint64_t{height_}, &samples)) samples = ~0ull;
        // A plain bit may stand alone ("0101"); plain numbers need white space between them.
        needed = kind_ == PnmKind::Bitmap ? samples : (samples > ~0ull / 2 ? ~0ull : 2 * samples - 1);
    } else {
        const std::uint64_t sampleBytes = maxValue_ > 255 ? 2 : 1;
        // Bitmap rows are padded to whole bytes, so 10 pixels take 2. A colour row of 10 pixels
        // takes 30 bytes, or 60 when the maximum value is above 255.
        rowBytes = kind_ == PnmKind::Bitmap ? (std::uint64_t{width_} + 7) / 8 : std::uint64_t{width_} * channels * sampleBytes;
        if (__builtin_mul_overflow(rowBytes, std::uint64_t{height_}, &needed)) needed = ~0ull;
    }
    if (needed > Remaining()) {
        return Fail(Format("the file is too short for a %u x %u image", width_, height_));
    }
    // Empty for plain images, whose samples are parsed straight from the read buffer.
    raw_.assign(static_cast<std::size_t>(rowBytes), 0);
    const std::uint64_t outBytes = kind_ == PnmKind::Bitmap ? (std::uint64_t{width_} + 7) / 8 : std::uint64_t{width_} * channels;
    row_.assign(static_cast<std::size_t>(outBytes), 0);
    rowsRead_ = 0;
    return true;
}

// Scales a sample from 0..`maxValue_` to 0..255, rounding to the nearest. With a maximum of 15, a
// raw 7 gives (7 * 255 + 7) / 15 = 119. The range check comes first because a larger value would
// not fit the byte.
bool PnmReader::Sample(std::uint32_t raw, std::uint8_t& value) {
    if (raw > maxValue_) {
        return Fail(Format("a sample of image %d (%u) is above the maximum value %u", imageIndex_ + 1, raw, maxValue_));
    }
    value = maxValue_ == 255 ? static_cast<std::uint8_t>(raw)
                             : static_cast<std::uint8_t>((std::uint64_t{raw} * 255 + maxValue_ / 2) / maxValue_);
    return true;
}

bool PnmReader::ReadPlainSample(std::uint32_t& value) {
    if (!SkipSpaceAndComments()) return Fail(Format("the image data of image %d end early", imageIndex_ + 1));
    if (kind_ == PnmKind::Bitmap) {
        // Takes one character and asks for no space after it, so "0101" is four samples.
        const int c = Get();
        if (c != '0' && c != '1') return Fail(Format("image %d holds a character other than 0 and 1", imageIndex_ + 1));
        value = static_cast<std::uint32_t>(c - '0');
        return true;
    }
    value = 0;
    int digits = 0;
    while (Fill() && buffer_[at_] >= '0' && buffer_[at_] <= '9') {
        // Held at 1000000 so that a long run of digits cannot overflow. That is above every
        // allowed maximum value, so Sample still refuses it, though its message then shows
        // 1000000.
        value = std::min<std::uint32_t>(value * 10 + static_cast<unsigned>(Get() - '0'), 1000000);
        ++digits;
    }
    if (digits == 0) return Fail(Format("image %d holds something that is not a number", imageIndex_ + 1));
    // A number must end at white space, a comment or the end of the file.
    if (Fill() && !IsSpace(buffer_[at_]) && buffer_[at_] != '#') {
        return Fail(Format("image %d holds something that is not a number", imageIndex_ + 1));
    }
    return true;
}

// The pointer leads into `row_`, which the next ReadRow or NextImage overwrites, so the caller
// must use or copy the row before that. Null means failure, including a call after the last row.
const std::uint8_t* PnmReader::ReadRow() {
    if (rowsRead_ >= height_) {
        Fail("every row has been read");
        return nullptr;
    }
    const std::size_t samples = static_cast<std::size_t>(width_) * Channels(kind_);
    if (kind_ == PnmKind::Bitmap) {
        if (plain_) {
            // Bits are only ever set below, so those of the previous row must be cleared first.
            // The padding bits of a plain row therefore stay 0, while a raw row keeps the padding
            // found in the file.
            std::fill(row_.begin(), row_.end(), 0);
            for (std::uint32_t x = 0; x < width_; ++x) {
                std::uint32_t bit = 0;
                if (!ReadPlainSample(bit)) return nullptr;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (bit) row_[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        } else if (!ReadRaw(row_.data(), row_.size())) {
            return nullptr;
        }
    } else {
        const bool wide = maxValue_ > 255;
        if (!plain_ && !ReadRaw(raw_.data(), raw_.size())) return nullptr;
        for (std::size_t i = 0; i < samples; ++i) {
            std::uint32_t raw = 0;
            if (plain_) {
                if (!ReadPlainSample(raw)) return nullptr;
            } else {
                // Two-byte samples have their high byte first, so 01 02 is 258.
                raw = wide ? (std::uint32_t{raw_[2 * i]} << 8 | raw_[2 * i + 1]) : raw_[i];
            }
            // Colour samples come red, green, blue and leave blue, green, red.
            const std::size_t at = kind_ == PnmKind::Colour ? i - i % 3 + (2 - i % 3) : i;
            // For the second colour pixel, `i` of 3, 4 and 5 gives `at` of 5, 4 and 3.
            if (!Sample(raw, row_[at])) return nullptr;
        }
    }
    ++rowsRead_;
    return row_.data();
}

// Goes through ReadRow, so skipped rows are checked like any others and a bad sample in them
// fails. On success the file stands just after the image, where NextImage has to begin.
bool PnmReader::SkipRows() {
    while (rowsRead_ < height_) {
        if (!ReadRow()) return false;
    }
    return true;
}

}  // namespace quorvel
