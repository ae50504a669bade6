// The compression helpers the image sources share: Flate straight into the output buffer (level
// 8, lengths from offsets), the byte buffer's 4,096-byte capacity steps, and the in-memory JPEG
// encoder (its stream, its JFIF header, its row stride, its failure path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>

#include <jpeglib.h>

#include "pdf/PdfOutputStream.h"
#include "pdf/PdfPage.h"
#include "platform/Trace.h"
#include "sources/ByteBuffer.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

// Collects whatever the stream reports, so a test can require that `written` is still empty after
// a run without errors.
struct RecordingTrace : Trace {
    void Write(std::string_view text) override { written += text; }
    std::string written;
};

// The order of the members matters: `path` is built from `dir`, `file` from `path`, and `stream`
// from `trace`. The destructor body closes the file before `dir`, the first member and so the last
// destroyed, goes away.
struct StreamOnFile {
    test::TempDir dir;
    std::string path = dir.File("stream.bin");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    RecordingTrace trace;
    PdfOutputStream stream{trace};
    StreamOnFile() { stream.Attach(file); }
    ~StreamOnFile() { std::fclose(file); }
    // Everything written so far, as the file holds it after a flush.
    std::string Bytes() {
        stream.Flush();
        return test::ReadFile(path);
    }
    // Measures only what has reached the file. `fflush` empties the C library's buffer, not the
    // one inside `PdfOutputStream`, so bytes the stream still holds are not counted.
    long FileSize() {
        std::fflush(file);
        std::fseek(file, 0, SEEK_END);
        return std::ftell(file);
    }
};

// Each run of 97 bytes shares a base value and adds 0 to 3 at random: at i = 200 the base is 200 /
// 97 = 2, so the byte is 2 to 5. The fixed seed gives the same data on each run.
std::string Compressible(std::size_t count) {
    std::string data(count, '\0');
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>((i / 97) % 31 + (random() % 4));
    return data;
}

// Random bytes hardly compress, so their Flate stream stays about as long as the input. The buffer
// growth test depends on that.
std::string Noise(std::size_t count) {
    std::string data(count, '\0');
    std::mt19937 random(11);
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

TEST(Deflate, AnEmptyStreamIsEightBytesWithTheLevelEightHeader) {
    StreamOnFile s;
    s.stream.Write("head");
    s.stream.BeginDeflate();
    s.stream.Deflate("ignored", 0);
    EXPECT_EQ(s.stream.Offset(), 4) << "a zero-byte Deflate writes nothing";
    s.stream.EndDeflate();
    const std::string bytes = s.Bytes();
    // Four bytes of "head", then a two-byte zlib header, a two-byte empty final block and the
    // four-byte Adler-32 checksum.
    ASSERT_EQ(bytes.size(), 4u + 8u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0x78);
    // zlib writes 0xDA as the second byte for levels 7 to 9; its default level 6 would give 0x9C.
    EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xDA);
    EXPECT_EQ(test::Inflate(bytes.substr(4)), "");
    EXPECT_EQ(s.trace.written, "");
}

TEST(Deflate, OneCallAndManySmallCallsGiveTheSameStream) {
    const std::string data = Compressible(100000);
    StreamOnFile one, many;
    one.stream.BeginDeflate();
    one.stream.Deflate(data.data(), data.size());
    one.stream.EndDeflate();
    many.stream.BeginDeflate();
    // Each call passes a full 1000 bytes, which is right only because 100000 is a multiple of
    // 1000. Another size would need the last piece shortened.
    for (std::size_t at = 0; at < data.size(); at += 1000) many.stream.Deflate(data.data() + at, 1000);
    many.stream.EndDeflate();
    const std::string a = one.Bytes(), b = many.Bytes();
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<unsigned char>(a[1]), 0xDA) << "the header of level 8";
    EXPECT_EQ(test::Inflate(a), data);
}

TEST(Deflate, AStreamLargerThanTheBufferIsHeldWholeAndItsLengthIsExact) {
    const std::string data = Noise(3 * PdfOutputStream::kInitialCapacity);
    StreamOnFile s;
    s.stream.Write("obj head\n");
    // This flush puts the nine header bytes on disk, so `start` is 9 and can be compared with the
    // file size below.
    s.stream.Flush();
    const std::int64_t start = s.stream.Offset();
    s.stream.BeginDeflate();
    s.stream.Deflate(data.data(), data.size());
    s.stream.EndDeflate();
    // The length comes from two offsets, since the compressed bytes are not in the file yet.
    // `Offset` must therefore count buffered bytes too.
    const std::int64_t length = s.stream.Offset() - start;
    EXPECT_GT(length, static_cast<std::int64_t>(PdfOutputStream::kInitialCapacity));
    EXPECT_GT(s.stream.Capacity(), PdfOutputStream::kInitialCapacity);
    EXPECT_EQ(s.FileSize(), start) << "compressed data stay in the buffer until the next flush";
    s.stream.Write("\nendstream\n");
    const std::string bytes = s.Bytes();
    // 11 is the length of the closing line: "endstream" is nine characters, plus a newline on each
    // side.
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), start + length + 11);
    EXPECT_EQ(test::Inflate(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length))), data);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(start + length)), "\nendstream\n");
}

TEST(Deflate, AStreamPastTheWholeStreamLimitGoesOnPieceByPieceAndStaysOneStream) {
    // What was collected before the limit and what follows it must both land, in order.
    const std::size_t size = PdfOutputStream::kWholeDeflateLimit + 300000;
    std::string data(size, '\0');
    // The XOR with `i >> 20` changes the pattern from one megabyte to the next, so pieces that
    // were swapped or written twice would not inflate to the same data.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 / 13) ^ (i >> 20));
    StreamOnFile s;
    s.stream.BeginDeflate();
    const std::size_t piece = 1 << 20;
    // `std::min` keeps the last piece from reading past the end of `data`.
    for (std::size_t at = 0; at < size; at += piece) s.stream.Deflate(data.data() + at, std::min(piece, size - at));
    s.stream.EndDeflate();
    const std::string bytes = s.Bytes();
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xDA);
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not two strings of
    // many megabytes.
    EXPECT_TRUE(test::Inflate(bytes) == data) << "the stream does not inflate to its input";
    EXPECT_EQ(s.trace.written, "");
}

// The buffer grows as soon as it is full, not at the push that would overflow it, so 4096 pushes
// already give 8192. The capacity is (pushes / 4096 + 1) * 4096: for 100000 pushes, 100000 / 4096
// = 24 and 25 * 4096 = 102400.
TEST(ByteBuffer, CapacityGrowsInStepsOf4096AsTheBufferFills) {
    struct Case {
        std::size_t pushes, capacity;
    } cases[] = {{0, 4096}, {1, 4096}, {4095, 4096}, {4096, 8192}, {8191, 8192}, {8192, 12288}, {100000, 102400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushes);
        ByteBuffer buffer;
        for (std::size_t i = 0; i < c.pushes; ++i) buffer.Push(static_cast<std::uint8_t>(i * 7));
        EXPECT_EQ(buffer.Length(), c.pushes);
        EXPECT_EQ(buffer.Capacity(), c.capacity);
        bool same = true;
        for (std::size_t i = 0; i < c.pushes; ++i) same = same && buffer.Data()[i] == static_cast<std::uint8_t>(i * 7);
        EXPECT_TRUE(same);
        // The unused tail must read as zero. ASSERT stops at the first wrong byte, where EXPECT
        // could report thousands.
        for (std::size_t i = c.pushes; i < c.capacity; ++i) ASSERT_EQ(buffer.Data()[i], 0) << i;
    }
}

TEST(ByteBuffer, ReservingAheadChangesNothingThatCanBeSeen) {
    ByteBuffer buffer;
    buffer.Push(1);
    buffer.Reserve(50000);
    // `Capacity` reports the 4,096-byte steps reached by pushing, not the memory set aside by
    // `Reserve`.
    EXPECT_EQ(buffer.Capacity(), 4096u);
    // Starts at 1 because one byte is already in: 4095 more make 4096, which fills the first step
    // and moves the capacity to 8192.
    for (int i = 1; i < 4096; ++i) buffer.Push(2);
    EXPECT_EQ(buffer.Capacity(), 8192u);
    EXPECT_EQ(buffer.Data()[0], 1);
    EXPECT_EQ(buffer.Data()[4095], 2);
    EXPECT_EQ(buffer.Data()[4096], 0);
}

// Reserving is what the decoders do before pushing a whole image: the pushes must then never
// move (copy, and grow again to twice the size) the bytes already collected.
TEST(ByteBuffer, PushesOfWhatWasReservedNeverMoveTheBytes) {
    for (std::size_t count : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                              std::size_t{100000}}) {
        SCOPED_TRACE(count);
        ByteBuffer buffer;
        // One byte goes in before `Reserve`, so the test also shows that the count is room for
        // further bytes, on top of those already held.
        buffer.Push(9);
        buffer.Reserve(count);
        // Taken after `Reserve`, which may itself move the bytes; only the pushes that follow must
        // leave the address alone.
        const std::uint8_t* data = buffer.Data();
        for (std::size_t i = 0; i < count; ++i) buffer.Push(static_cast<std::uint8_t>(i));
        EXPECT_EQ(buffer.Data(), data);
        EXPECT_EQ(buffer.Length(), count + 1);
        // The first byte pushed sits at index 0, so index `count` holds the loop's last value. For
        // a count of 4097 that is 4096 cut to eight bits, which is 0.
        EXPECT_EQ(buffer.Data()[count], static_cast<std::uint8_t>(count - 1));
    }
}

// Decodes a JPEG with libjpeg into RGB; false if libjpeg refuses it.
struct DecodeErrors {
    // Must stay the first member: libjpeg keeps only a pointer to this part, and `DecodeErrorExit`
    // casts it back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// libjpeg requires that `error_exit` does not return. The jump lands in the `setjmp` of
// `GuardedDecode`, which then yields 1 and takes the failure branch.
[[noreturn]] void DecodeErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1); }
// Writes tightly packed RGB rows into the caller's buffer. No local here has a destructor, and
// none may be added between `setjmp` and the library calls: a `longjmp` that skips a destructor is
// undefined behaviour. A picture larger than `capacity` is cut at a whole row and still returns
// true, so callers check width and height as well.
bool GuardedDecode(const std::uint8_t* data, std::size_t size, std::uint8_t* rgb, std::size_t capacity, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    DecodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    // Set after `jpeg_std_error`, which fills in every handler; its default `error_exit` ends the
    // process.
    errors.pub.error_exit = DecodeErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Has to stand between these two calls: reading the header sets a default output colour space,
    // and starting the decoder fixes the choice.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(*width) * 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Decodes a row only if it fits whole. For one pixel the stride is 3 and the capacity 3,
        // so 3 * 1 > 3 is false and the row is read.
        if (stride * (cinfo.output_scanline + 1) > capacity) break;
        JSAMPROW row = rgb + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Abort, not finish: `jpeg_finish_decompress` raises an error when rows are left unread, as
    // they are after the break above.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEST(EncodeJpeg, OnePixelGivesAWholeJpegWithJfifOneDotPerInch) {
    const std::uint8_t pixel[3] = {200, 40, 90};
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(PdfPage::EncodeJpeg(pixel, 3, 1, 1, 90, jpeg));
    ASSERT_GT(jpeg.size(), 200u);  // markers and tables take a few hundred bytes
    EXPECT_LT(jpeg.size(), 2000u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // The end marker FFD9 shows that the last, partly filled block of output was delivered.
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    // The APP0 JFIF segment comes first: FFE0, length 16, "JFIF\0", version, unit, densities.
    const std::vector<std::uint8_t> app0(jpeg.begin() + 2, jpeg.begin() + 20);
    // Version 1.1, unit 1 for dots per inch, both densities 1, and a thumbnail of 0 by 0. The
    // length of 16 counts itself but not the two marker bytes, hence 18 bytes in all.
    const std::vector<std::uint8_t> expected = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(app0, expected);
    std::uint8_t rgb[3] = {};
    int width = 0, height = 0;
    ASSERT_TRUE(GuardedDecode(jpeg.data(), jpeg.size(), rgb, sizeof rgb, &width, &height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], pixel[c], 6) << c;
}

TEST(EncodeJpeg, RowsAreTakenRowStrideApartAndLargeOutputIsComplete) {
    // An odd size, rows padded with bytes that must not matter, and enough detail that the
    // encoded stream spans several of the destination's 4,096-byte blocks.
    const int width = 311, height = 197;
    // 311 * 3 = 933 bytes of pixels in each row, and 938 with the padding.
    const std::size_t tight = width * 3, padded = tight + 5;
    // The 0xEE fill survives only in the padding, as the loop overwrites all the pixels.
    std::vector<std::uint8_t> input(padded * height, 0xEE), packed(tight * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &input[padded * y + x * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            // The waves stay within 28 to 228 here and 38 to 218 below, so the casts never wrap.
            p[1] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 3.0) * std::cos(y / 4.0));
            p[2] = static_cast<std::uint8_t>(128 + 90 * std::sin((x + y) / 5.0));
            std::copy(p, p + 3, &packed[tight * y + x * 3]);
        }
    }
    std::vector<std::uint8_t> jpeg, fromPacked;
    ASSERT_TRUE(PdfPage::EncodeJpeg(input.data(), padded, width, height, 90, jpeg));
    ASSERT_TRUE(PdfPage::EncodeJpeg(packed.data(), tight, width, height, 90, fromPacked));
    // Equal streams show that the padding never reached the encoder; a wrong stride would shear
    // the picture.
    EXPECT_EQ(jpeg, fromPacked);
    EXPECT_GT(jpeg.size(), 3 * 4096u);
    std::vector<std::uint8_t> rgb(packed.size());
    int w = 0, h = 0;
    ASSERT_TRUE(GuardedDecode(jpeg.data(), jpeg.size(), rgb.data(), rgb.size(), &w, &h));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    double sum = 0;
    // Both bytes are promoted to int before the subtraction, so a negative difference is kept for
    // `std::abs`.
    for (std::size_t i = 0; i < rgb.size(); ++i) sum += std::abs(rgb[i] - packed[i]);
    EXPECT_LT(sum / rgb.size(), 3.0);
}

TEST(EncodeJpeg, ALibraryErrorEndsTheImageNotTheProgram) {
    // Wider than the JPEG format allows: the library raises a fatal error at the start.
    const std::uint32_t width = 70000;
    std::vector<std::uint8_t> row(width * 3, 128);
    // Filled beforehand, so the check for an empty vector proves that a failure clears the output.
    std::vector<std::uint8_t> jpeg = {1, 2, 3};
    EXPECT_FALSE(PdfPage::EncodeJpeg(row.data(), row.size(), width, 1, 90, jpeg));
    EXPECT_TRUE(jpeg.empty());
    // And the encoder still works afterwards.
    EXPECT_TRUE(PdfPage::EncodeJpeg(row.data(), row.size(), 100, 1, 90, jpeg));
}

}  // namespace
}  // namespace quorvel
