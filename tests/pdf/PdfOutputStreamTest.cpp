// The output buffer: when bytes reach the file, that Offset() is exact at every moment, and that
// cutting back (the roll-back of a failed page) works on both sides of a flush.
#include <gtest/gtest.h>

#include <cstdio>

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
