/*
 * Gathers PDF bytes in one growable buffer and passes them on to a stdio file, or keeps them all
 * when the stream is in memory. Plain writes, copied file ranges and Flate output meet at the same
 * write position, so their order in the file is the order of the calls. Flate input is first
 * collected and compressed in one go by libdeflate; once it outgrows the limit, zlib takes over
 * for the rest of that stream. File errors are not returned by the writing calls but set a flag
 * that stays set.
 */
#include "pdf/PdfOutputStream.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/sendfile.h>
#include <unistd.h>

#include <libdeflate.h>

#include "platform/Trace.h"

namespace quorvel {

PdfOutputStream::PdfOutputStream(Trace& trace)
    : trace_(trace), buffer_(AllocateLargeBytes(kInitialCapacity)), capacity_(kInitialCapacity) {
    if (!buffer_) throw std::bad_alloc();
    std::memset(buffer_.get(), 0, kInitialCapacity);
    start_ = pos_ = buffer_.get();
    end_ = start_ + capacity_;
}

PdfOutputStream::PdfOutputStream(Trace& trace, InMemory) : PdfOutputStream(trace) { inMemory_ = true; }

// The buffer keeps its grown capacity for the next use; only the write position goes back, which
// for an in-memory stream brings Offset() back to 0.
std::vector<std::uint8_t> PdfOutputStream::TakeBytes() {
    std::vector<std::uint8_t> bytes(start_, pos_);
    pos_ = start_;
    return bytes;
}

PdfOutputStream::~PdfOutputStream() {
    if (deflating_) deflateEnd(&zstream_);
    if (compressor_) libdeflate_free_compressor(compressor_);
    // Bytes still buffered are written here, so the attached file must still be open. A caller
    // that wants to know whether this last write worked has to flush earlier and ask Failed().
    Flush();
}

void PdfOutputStream::Attach(std::FILE* file) {
    file_ = file;
    // With no stdio buffer in between, what fwrite took has reached the descriptor, to which
    // CopyFrom writes directly.
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
}

void PdfOutputStream::Write(const void* bytes, std::size_t count) {
    if (inMemory_) {
        Reserve(count);
        std::memcpy(pos_, bytes, count);
        pos_ += count;
        return;
    }
    // Measured against the present capacity, which Reserve may have raised above 64 KiB. A write
    // of exactly the capacity still goes through the buffer, since it fits once that is flushed.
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
    if (pos_ == start_ || inMemory_) return;
    const std::size_t count = static_cast<std::size_t>(pos_ - start_);
    if (file_) {
        if (std::fwrite(start_, 1, count, file_) != count || std::fflush(file_) != 0) failed_ = true;
    }
    // The count advances even after a failed write, so offsets stay consistent with what was asked
    // for and the failure shows only in failed_.
    fileBytes_ += static_cast<std::int64_t>(count);
    pos_ = start_;
}

bool PdfOutputStream::CopyFrom(int fd, std::int64_t offset, std::uint64_t count) {
    // The system calls below write at the descriptor's position, past the buffer, so earlier bytes
    // have to be in the file first.
    Flush();
    std::uint64_t left = count;
    // Moved on by the system calls and by the pread loop alike, so each route resumes where the
    // one before it stopped.
    off_t from = static_cast<off_t>(offset);
    // In the system: from file to file, or to a pipe. Either may be refused (files on different
    // kinds of file system, an old kernel); what is left then goes through the buffer.
    const int out = file_ && !inMemory_ ? fileno(file_) : -1;
    bool inKernel = out >= 0;
    bool fileToFile = true;
    while (left > 0 && inKernel && !failed_) {
        const std::size_t want = left > (std::uint64_t{1} << 30) ? (std::size_t{1} << 30) : static_cast<std::size_t>(left);
        const ssize_t n = fileToFile ? ::copy_file_range(fd, &from, out, nullptr, want, 0) : ::sendfile(out, fd, &from, want);
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            fileBytes_ += n;
        } else if (n == 0) {
            return false;  // the file ended first
        } else if (errno == EINTR || errno == EAGAIN) {
            continue;
        } else if (fileToFile && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                                  errno == EBADF || errno == EPERM)) {
            fileToFile = false;
        } else if (!fileToFile && (errno == EINVAL || errno == ENOSYS)) {
            inKernel = false;
        } else if (errno == EIO || errno == EISDIR) {
            return false;  // the input cannot be read
        } else {
            failed_ = true;  // the output refused the bytes (a full disk, say)
            // True although the copy is incomplete: false is kept for input that ends early or
            // cannot be read, and a failed output is learned from Failed().
            return true;
        }
    }
    // Through the buffer, in pieces as large as it is.
    while (left > 0) {
        if (pos_ == end_) Flush();
        if (pos_ == end_) Reserve(1);  // an in-memory stream grows instead
        std::size_t room = static_cast<std::size_t>(end_ - pos_);
        if (room > left) room = static_cast<std::size_t>(left);
        const ssize_t n = ::pread(fd, pos_, room, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pos_ += n;
        from += n;
        left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// Growing moves the buffer, so pointers taken from it earlier are dead afterwards; the coders set
// next_out from pos_ only after calling this. Example: 60000 bytes used of 65536 and 10000 asked
// for gives 131072. An exact fit grows too, so at least one byte beyond count is free.
void PdfOutputStream::Reserve(std::size_t count) {
    if (pos_ + count < end_) return;
    const std::size_t used = static_cast<std::size_t>(pos_ - start_);
    std::size_t newCapacity = capacity_;
    while (used + count >= newCapacity) newCapacity *= 2;  // the doubled size, reached in one step
    LargeBytes grown = AllocateLargeBytes(newCapacity);
    if (!grown) throw std::bad_alloc();
    std::memcpy(grown.get(), start_, used);
    buffer_ = std::move(grown);
    capacity_ = newCapacity;
    start_ = buffer_.get();
    pos_ = start_ + used;
    end_ = start_ + capacity_;
}

void PdfOutputStream::BeginDeflate(std::size_t expectedBytes) {
    // A stream left open by an earlier BeginDeflate is dropped, so its zlib state does not leak.
    if (deflating_) {
        deflateEnd(&zstream_);
        deflating_ = false;
    }
    pending_.clear();
    if (expectedBytes <= kWholeDeflateLimit) pending_.reserve(expectedBytes);
    collecting_ = true;
}

void PdfOutputStream::Deflate(const void* bytes, std::size_t count) {
    if (count == 0) return;
    if (collecting_) {
        if (pending_.size() + count <= kWholeDeflateLimit) {
            const auto* input = static_cast<const std::uint8_t*>(bytes);
            pending_.insert(pending_.end(), input, input + count);
            return;
        }
        // Too large to hold twice: what was collected goes first, then zlib takes the rest.
        collecting_ = false;
        zstream_ = z_stream{};
        if (deflateInit(&zstream_, 8) != Z_OK) {
            trace_.Write("deflate init fail!\n");
            return;
        }
        deflating_ = true;
        // Swapping into a local frees the collected input at the end of this block, before the
        // rest is compressed; clear() would keep up to 64 MiB allocated.
        decltype(pending_) collected;
        collected.swap(pending_);
        StreamThroughZlib(collected.data(), collected.size());
    }
    if (!deflating_) {
        trace_.Write("deflate fail!\n");
        return;
    }
    StreamThroughZlib(bytes, count);
}

void PdfOutputStream::StreamThroughZlib(const void* bytes, std::size_t count) {
    // zlib counts input in 32-bit units; feed very large inputs in slices.
    const auto* input = static_cast<const Bytef*>(bytes);
    while (count > 0 && deflating_) {
        const std::size_t slice = count > (1u << 30) ? (1u << 30) : count;
        zstream_.next_in = const_cast<Bytef*>(input);
        zstream_.avail_in = static_cast<uInt>(slice);
        // Zero makes the first round of each slice reserve room and take a fresh next_out.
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
            // Kept up to date after each call because Reserve carries over only the bytes before
            // pos_.
            pos_ = zstream_.next_out;
        }
        input += slice;
        count -= slice;
    }
}

void PdfOutputStream::EndDeflate() {
    if (collecting_) {
        collecting_ = false;
        if (pending_.empty()) {
            // zlib's own empty stream at level 8 (libdeflate would spend a stored block on it).
            static constexpr std::uint8_t kEmpty[] = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
            Reserve(sizeof kEmpty);
            std::memcpy(pos_, kEmpty, sizeof kEmpty);
            pos_ += sizeof kEmpty;
            return;
        }
        CompressWhole(pending_.data(), pending_.size());
        pending_.clear();
        return;
    }
    if (deflating_) EndZlib();
}

void PdfOutputStream::CompressWhole(const std::uint8_t* bytes, std::size_t count) {
    // Made on first use and kept for later streams; the destructor frees it.
    if (!compressor_) compressor_ = libdeflate_alloc_compressor(8);
    if (!compressor_) {
        trace_.Write("deflate init fail!\n");
        return;
    }
    // With the worst-case size reserved, libdeflate cannot run out of room, and only the bytes
    // really produced are then counted.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, count);
    Reserve(bound);
    const std::size_t written = libdeflate_zlib_compress(compressor_, bytes, count, pos_, bound);
    if (written == 0) trace_.Write("Failed on Z_FINISH\n");
    pos_ += written;
}

void PdfOutputStream::DeflateWhole(const void* bytes, std::size_t count) {
    // Empty input takes the collecting route to get the fixed empty stream, and oversized input
    // takes it to reach zlib.
    if (count == 0 || count > kWholeDeflateLimit) {
        BeginDeflate();
        Deflate(bytes, count);
        EndDeflate();
        return;
    }
    if (deflating_) {
        deflateEnd(&zstream_);
        deflating_ = false;
    }
    collecting_ = false;
    pending_.clear();
    CompressWhole(static_cast<const std::uint8_t*>(bytes), count);
}

void PdfOutputStream::EndZlib() {
    // The input was already consumed by StreamThroughZlib, so this only drains what zlib holds.
    // Z_OK means the output room ran out before the end, and the next round reserves more.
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
    collecting_ = false;
    pending_.clear();
    if (deflating_) {
        deflateEnd(&zstream_);
        deflating_ = false;
    }
    // The cut lies within the buffer, so the file is untouched: with 70000 bytes in the file,
    // offset 70500 keeps 500 buffered bytes. In-memory streams end here too, as their fileBytes_
    // stays 0.
    if (offset >= fileBytes_) {
        pos_ = start_ + (offset - fileBytes_);
        return;
    }
    pos_ = start_;
    fileBytes_ = offset;
    if (!file_) return;
    // ftruncate does not move the file position; without the seek the next write would land at the
    // old end and leave a gap of zeros.
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), offset) != 0 ||
        fseeko(file_, offset, SEEK_SET) != 0) {
        failed_ = true;
    }
}

}  // namespace quorvel
