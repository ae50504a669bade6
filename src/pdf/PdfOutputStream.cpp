#include "pdf/PdfOutputStream.h"

#include <cstring>
#include <unistd.h>

#include "platform/Trace.h"

namespace quorvel {

PdfOutputStream::PdfOutputStream(Trace& trace)
    : trace_(trace), buffer_(new std::uint8_t[kInitialCapacity]()), capacity_(kInitialCapacity) {
    start_ = pos_ = buffer_.get();
    end_ = start_ + capacity_;
}

PdfOutputStream::~PdfOutputStream() {
    if (deflating_) deflateEnd(&zstream_);
    Flush();
}

void PdfOutputStream::Attach(std::FILE* file) {
    file_ = file;
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
}

void PdfOutputStream::Write(const void* bytes, std::size_t count) {
    if (count > capacity_) {
        Flush();
        if (!file_) return;
        if (std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
        fileBytes_ += static_cast<std::int64_t>(count);
        return;
    }
    if (static_cast<std::size_t>(end_ - pos_) < count) Flush();
    std::memcpy(pos_, bytes, count);
    pos_ += count;
}

void PdfOutputStream::Flush() {
    if (pos_ == start_) return;
    const std::size_t count = static_cast<std::size_t>(pos_ - start_);
    if (file_) {
        if (std::fwrite(start_, 1, count, file_) != count || std::fflush(file_) != 0) failed_ = true;
    }
    fileBytes_ += static_cast<std::int64_t>(count);
    pos_ = start_;
}

void PdfOutputStream::Reserve(std::size_t count) {
    while (pos_ + count >= end_) {
        const std::size_t used = static_cast<std::size_t>(pos_ - start_);
        const std::size_t newCapacity = capacity_ * 2;
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[newCapacity]);
        std::memcpy(grown.get(), start_, used);
        buffer_ = std::move(grown);
        capacity_ = newCapacity;
        start_ = buffer_.get();
        pos_ = start_ + used;
        end_ = start_ + capacity_;
    }
}

void PdfOutputStream::BeginDeflate() {
    zstream_ = z_stream{};
    zstream_.zalloc = Z_NULL;
    zstream_.zfree = Z_NULL;
    zstream_.opaque = Z_NULL;
    if (deflateInit(&zstream_, 8) != Z_OK) {
        trace_.Write("deflate init fail!\n");
        return;
    }
    deflating_ = true;
}

void PdfOutputStream::Deflate(const void* bytes, std::size_t count) {
    if (count == 0) return;
    if (!deflating_) {
        trace_.Write("deflate fail!\n");
        return;
    }
    // zlib counts input in 32-bit units; feed very large inputs in slices.
    const auto* input = static_cast<const Bytef*>(bytes);
    while (count > 0) {
        const std::size_t slice = count > (1u << 30) ? (1u << 30) : count;
        zstream_.next_in = const_cast<Bytef*>(input);
        zstream_.avail_in = static_cast<uInt>(slice);
        zstream_.avail_out = 0;
        while (zstream_.avail_in > 0) {
            if (zstream_.avail_out == 0) {
                Reserve(zstream_.avail_in / 4 + 16);
                zstream_.next_out = pos_;
                const std::size_t room = static_cast<std::size_t>(end_ - pos_);
                zstream_.avail_out = static_cast<uInt>(room > (1u << 30) ? (1u << 30) : room);
            }
            if (deflate(&zstream_, Z_NO_FLUSH) != Z_OK) {
                trace_.Write("deflate fail!\n");
                pos_ = zstream_.next_out;
                return;
            }
            pos_ = zstream_.next_out;
        }
        input += slice;
        count -= slice;
    }
}

void PdfOutputStream::EndDeflate() {
    if (!deflating_) return;
    for (;;) {
        Reserve(128);
        zstream_.next_in = nullptr;
        zstream_.avail_in = 0;
        zstream_.next_out = pos_;
        const std::size_t room = static_cast<std::size_t>(end_ - pos_);
        zstream_.avail_out = static_cast<uInt>(room > (1u << 30) ? (1u << 30) : room);
        const int result = deflate(&zstream_, Z_FINISH);
        pos_ = zstream_.next_out;
        if (result == Z_STREAM_END) break;
        if (result != Z_OK) {
            trace_.Write("Failed on Z_FINISH\n");
            break;
        }
    }
    deflateEnd(&zstream_);
    deflating_ = false;
}

void PdfOutputStream::Truncate(std::int64_t offset) {
    if (deflating_) {
        deflateEnd(&zstream_);
        deflating_ = false;
    }
    if (offset >= fileBytes_) {
        pos_ = start_ + (offset - fileBytes_);
        return;
    }
    pos_ = start_;
    fileBytes_ = offset;
    if (!file_) return;
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), offset) != 0 ||
        fseeko(file_, offset, SEEK_SET) != 0) {
        failed_ = true;
    }
}

}  // namespace quorvel
