// The output buffer: when bytes reach the file, that Offset() is exact at every moment, and that
// cutting back (the roll-back of a failed page) works on both sides of a flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "pdf/PdfOutputStream.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

struct StreamOnFile {
    test::TempDir dir;
    std::string path = dir.File("stream.bin");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    NullTrace trace;
    PdfOutputStream stream{trace};
    StreamOnFile() { stream.Attach(file); }
    ~StreamOnFile() {
        stream.Flush();
        std::fclose(file);
    }
    long FileSize() {
        std::fflush(file);
        std::fseek(file, 0, SEEK_END);
        return std::ftell(file);
    }
};

TEST(PdfOutputStream, BytesReachTheFileOnlyWhenAWriteDoesNotFit) {
    const std::size_t capacity = PdfOutputStream::kInitialCapacity;
    struct Case {
        std::size_t first, second;
        long fileSizeAfter;  // bytes handed to the file after both writes
    } cases[] = {
        {100, capacity - 100, 0},            // exactly the free space: buffered
        {100, capacity - 99, 100},           // one byte more: the first 100 go out first
        {0, capacity, 0},                    // a write of exactly the capacity is buffered
        {10, capacity + 1, static_cast<long>(capacity) + 11},  // larger: flushed, then straight through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        StreamOnFile s;
        const std::string a(c.first, 'a'), b(c.second, 'b');
        s.stream.Write(a);
        s.stream.Write(b);
        EXPECT_EQ(s.FileSize(), c.fileSizeAfter);
        EXPECT_EQ(s.stream.Offset(), static_cast<std::int64_t>(c.first + c.second));
        s.stream.Flush();
        EXPECT_EQ(test::ReadFile(s.path), a + b);
        EXPECT_EQ(s.stream.Offset(), s.FileSize());
    }
}

TEST(PdfOutputStream, AfterTheBufferGrewLargerWritesAreBuffered) {
    StreamOnFile s;
    s.stream.Reserve(PdfOutputStream::kInitialCapacity);
    EXPECT_EQ(s.stream.Capacity(), 2 * PdfOutputStream::kInitialCapacity);
    s.stream.Write(std::string(PdfOutputStream::kInitialCapacity + 10, 'x'));
    EXPECT_EQ(s.FileSize(), 0);
}

TEST(PdfOutputStream, TruncateCutsBackOnEitherSideOfAFlush) {
    struct Case {
        std::int64_t mark;  // where to cut back to, after "head" (100 bytes) was flushed
    } cases[] = {{150}, {100}, {40}, {0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        StreamOnFile s;
        s.stream.Write(std::string(100, 'h'));
        s.stream.Flush();
        s.stream.Write(std::string(100, 't'));
        s.stream.Truncate(c.mark);
        EXPECT_EQ(s.stream.Offset(), c.mark);
        s.stream.Write("END");
        s.stream.Flush();
        const std::string expected = std::string(static_cast<std::size_t>(std::min<std::int64_t>(c.mark, 100)), 'h') +
                                     std::string(static_cast<std::size_t>(std::max<std::int64_t>(c.mark - 100, 0)), 't') +
                                     "END";
        EXPECT_EQ(test::ReadFile(s.path), expected);
        EXPECT_FALSE(s.stream.Failed());
    }
}

// Pages are coded into in-memory streams ahead of the document and copied in later: the bytes
// must be those the file stream makes, however the input arrives.
TEST(PdfOutputStream, InMemoryStreamsKeepEveryByteAndMakeTheFileStreamsFlate) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        std::string input(size, '\0');
        for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<char>((i * 7919) % 251 * (i % 3));
        NullTrace trace;

        StreamOnFile onFile;
        onFile.stream.BeginDeflate();
        onFile.stream.Deflate(input.data(), input.size());
        onFile.stream.EndDeflate();
        onFile.stream.Flush();
        const std::string fromFile = test::ReadFile(onFile.path);

        PdfOutputStream pieces(trace, PdfOutputStream::InMemory{});
        pieces.BeginDeflate(size);
        for (std::size_t at = 0; at < size; at += 1000) pieces.Deflate(input.data() + at, std::min<std::size_t>(1000, size - at));
        pieces.EndDeflate();
        const std::vector<std::uint8_t> fromPieces = pieces.TakeBytes();

        PdfOutputStream whole(trace, PdfOutputStream::InMemory{});
        whole.DeflateWhole(input.data(), input.size());
        const std::vector<std::uint8_t> fromWhole = whole.TakeBytes();

        EXPECT_EQ(std::string(fromPieces.begin(), fromPieces.end()), fromFile);
        EXPECT_EQ(std::string(fromWhole.begin(), fromWhole.end()), fromFile);
        EXPECT_EQ(test::Inflate(fromFile), input);
    }
    // Writes larger than the buffer stay in memory too, and TakeBytes empties the stream.
    NullTrace trace;
    PdfOutputStream memory(trace, PdfOutputStream::InMemory{});
    const std::string big(3 * PdfOutputStream::kInitialCapacity + 5, 'x');
    memory.Write("head");
    memory.Write(big);
    memory.Flush();
    const std::vector<std::uint8_t> bytes = memory.TakeBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "head" + big);
    EXPECT_TRUE(memory.TakeBytes().empty());
}

TEST(PdfOutputStream, AFailedWriteIsRemembered) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    NullTrace trace;
    {
        PdfOutputStream stream(trace);
        stream.Attach(full);
        stream.Write("some bytes");
        EXPECT_FALSE(stream.Failed());
        stream.Flush();
        EXPECT_TRUE(stream.Failed());
    }
    std::fclose(full);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Copying part of another file into the stream: file to file, into a pipe (the output of
// `-o -`) and into an in-memory stream take different ways; each gives the file's bytes at the
// stream's offset, and a file that ends before the count is refused.
TEST(PdfOutputStream, CopyFromPutsTheFilesBytesWhereverTheStreamGoes) {
    test::TempDir dir;
    std::string source(3 * PdfOutputStream::kInitialCapacity + 17, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    test::WriteFile(dir.File("source.bin"), source);
    const int fd = ::open(dir.File("source.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    enum class Target { File, Pipe, Memory };
    struct Case {
        Target target;
        std::int64_t offset;
        std::uint64_t count;
        bool ok;
    } cases[] = {
        {Target::File, 5, source.size() - 5, true},
        {Target::Pipe, 5, source.size() - 5, true},
        {Target::Memory, 5, source.size() - 5, true},
        {Target::File, 100, source.size(), false},   // the file ends first
        {Target::Memory, 100, source.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.target) * 10 + c.ok);
        NullTrace trace;
        const std::string out = dir.File("out.bin");
        std::FILE* file = nullptr;
        std::FILE* reader = nullptr;
        std::unique_ptr<PdfOutputStream> stream;
        if (c.target == Target::Memory) {
            stream = std::make_unique<PdfOutputStream>(trace, PdfOutputStream::InMemory{});
        } else {
            stream = std::make_unique<PdfOutputStream>(trace);
            if (c.target == Target::File) {
                file = std::fopen(out.c_str(), "w+b");
            } else {
                // A reader that empties the pipe while the copy fills it.
                reader = ::popen(("cat > " + test::ShellQuote(out)).c_str(), "w");
                file = reader;
            }
            ASSERT_NE(file, nullptr);
            stream->Attach(file);
        }
        stream->Write("head");
        EXPECT_EQ(stream->CopyFrom(fd, c.offset, c.count), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(stream->Offset(), static_cast<std::int64_t>(4 + c.count));
        stream->Write("tail");
        EXPECT_FALSE(stream->Failed());
        const std::string expected = "head" + source.substr(static_cast<std::size_t>(c.offset), c.count) + "tail";
        if (c.target == Target::Memory) {
            const std::vector<std::uint8_t> bytes = stream->TakeBytes();
            EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected);
            continue;
        }
        stream->Flush();
        stream.reset();
        if (reader) {
            EXPECT_EQ(::pclose(reader), 0);
        } else {
            std::fclose(file);
        }
        EXPECT_TRUE(test::ReadFile(out) == expected);
    }
    ::close(fd);
}

}  // namespace
}  // namespace quorvel
