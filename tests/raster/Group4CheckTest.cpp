// The Group 4 decoder and the check made of it: every strip libtiff codes passes (any width, run
// lengths past the make-up codes, every 2D mode, with or without the end-of-block) and decodes to
// the rows it was made of, and strips a PDF reader cannot draw as the page says fail: rows past
// the width, too few rows, cut short, a strip that ends in a long run of V0 codes; the check
// reads in chunks of any size with the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "raster/TiffFixtures.h"
#include "sources/raster/Group4Check.h"
#include "sources/raster/Group4Decoder.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::TiffSpec;

// Bilevel rows (1 = black) of `width` x `height`: edges that wander a few pixels from row to row
// (vertical modes), now and then all new (horizontal mode), with runs from 1 pixel to most of
// the row (make-up codes, the extended ones past 1728 included).
std::vector<std::uint8_t> WanderingRows(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](std::uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    const std::size_t rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * height, 0);
    std::vector<std::uint32_t> edges;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (y % 9 == 0 || edges.empty()) {
            edges.clear();
            for (std::uint32_t x = next(40); x < width; x += 1 + next(next(4) == 0 ? width : 60)) edges.push_back(x);
        } else {
            for (std::uint32_t& e : edges) e = std::min<std::uint32_t>(width, e + next(7) - std::min<std::uint32_t>(e, 3));
            std::sort(edges.begin(), edges.end());
        }
        bool black = false;
        std::uint32_t x = 0;
        for (std::size_t i = 0; i <= edges.size(); ++i) {
            const std::uint32_t end = i < edges.size() ? edges[i] : width;
            for (; x < end; ++x) {
                if (black) rows[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            black = !black;
        }
    }
    return rows;
}

// libtiff's Group 4 code of the rows (its strip, end-of-block included).
std::string Group4Code(const std::vector<std::uint8_t>& rows, std::uint32_t width, std::uint32_t height,
                       const test::TempDir& dir) {
    TiffSpec page;
    page.width = width, page.height = height, page.bits = 1, page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    page.data = rows;
    const std::string path = dir.File("code.tif");
    test::WriteTiff(path, {page});
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return {};
    std::string code(TIFFGetStrileByteCount(tif, 0), '\0');
    const tmsize_t n = TIFFReadRawStrip(tif, 0, code.data(), static_cast<tmsize_t>(code.size()));
    TIFFClose(tif);
    code.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return code;
}

Group4Verdict Check(const std::string& code, std::uint32_t width, std::uint32_t height) {
    return CheckGroup4Strip(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), width, height);
}

TEST(Group4Check, EveryStripLibtiffCodesPasses) {
    struct Case {
        std::uint32_t width, height;
    } cases[] = {{1, 1}, {7, 3}, {35, 39}, {75, 41}, {640, 50}, {1728, 30}, {2561, 20}, {6000, 24}};
    test::TempDir dir;
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " seed " + std::to_string(seed));
            const std::string code = Group4Code(WanderingRows(c.width, c.height, seed), c.width, c.height, dir);
            ASSERT_FALSE(code.empty());
            const Group4Verdict verdict = Check(code, c.width, c.height);
            EXPECT_TRUE(verdict.copyable) << verdict.reason;
            // Without the end-of-block, and with fill bytes after it.
            const std::string bare = test::WithoutEndOfBlock(code);
            ASSERT_FALSE(bare.empty());
            EXPECT_TRUE(Check(bare, c.width, c.height).copyable);
            EXPECT_TRUE(Check(code + std::string(9, '\0'), c.width, c.height).copyable);
        }
    }
    // Plain pages: all white, all black.
    for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> rows(13 * 20, fill);
        EXPECT_TRUE(Check(Group4Code(rows, 100, 20, dir), 100, 20).copyable) << int{fill};
    }
}

TEST(Group4Check, StripsAReaderCannotDrawAsThePageSaysFail) {
    test::TempDir dir;
    const std::uint32_t width = 75, height = 41;
    const std::string code = Group4Code(WanderingRows(width, height, 5), width, height, dir);
    const std::string wider = Group4Code(WanderingRows(width + 9, height, 5), width + 9, height, dir);
    const std::string bits = test::CodeBits(test::WithoutEndOfBlock(code));
    struct Case {
        const char* name;
        std::string code;
        const char* reason;  // a part of the reason given
    } cases[] = {
        {"rows coded wider than the page", wider, "past the page width"},
        {"fewer rows than the page has", code, "before the last row"},  // checked as one row taller
        {"cut short", test::CodeBytes(bits.substr(0, bits.size() / 2)), "ends before the page does"},
        {"an extension code", test::CodeBytes("0000001111" + bits), "does not take"},
        {"empty", "", "ends before the page does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t checkedHeight = std::string(c.name) == "fewer rows than the page has" ? height + 1 : height;
        const Group4Verdict verdict = Check(c.code, width, checkedHeight);
        EXPECT_FALSE(verdict.copyable);
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
    }
}

TEST(Group4Check, ReadsInChunksOfAnySize) {
    test::TempDir dir;
    const std::uint32_t width = 2561, height = 60;
    const std::string good = Group4Code(WanderingRows(width, height, 9), width, height, dir);
    const std::string bad = Group4Code(WanderingRows(width + 1, height, 9), width + 1, height, dir);
    for (const std::string* code : {&good, &bad}) {
        const Group4Verdict whole = Check(*code, width, height);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{4096}}) {
            std::size_t done = 0;
            const Group4Verdict piecewise = CheckGroup4Strip(
                [&](std::uint8_t* buffer, std::size_t capacity) {
                    const std::size_t n = std::min({chunk, capacity, code->size() - done});
                    std::copy_n(code->data() + done, n, reinterpret_cast<char*>(buffer));
                    done += n;
                    return n;
                },
                width, height);
            EXPECT_EQ(piecewise.copyable, whole.copyable) << chunk;
            EXPECT_EQ(piecewise.reason, whole.reason) << chunk;
        }
    }
    EXPECT_TRUE(Check(good, width, height).copyable);
    EXPECT_FALSE(Check(bad, width, height).copyable);
}

TEST(Group4Check, RowsPastThePageHeightAreNotRead) {
    // A tile taller than the page, say: the reader stops at /Rows, so what follows the page's last
    // row does not matter.
    test::TempDir dir;
    const std::string taller = Group4Code(WanderingRows(75, 44, 5), 75, 44, dir);
    EXPECT_TRUE(Check(taller, 75, 41).copyable);
    EXPECT_TRUE(Check(taller + "\xFF\xFF", 75, 44).copyable);
}

TEST(Group4Check, LibtiffsFaxTestPageHasARowPastItsWidth) {
    // libtiff reads it (clipping the row); PDF readers stop drawing there.
    const std::string path = test::TestData("corpus/tiff/libtiff-testfax4.tiff");
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::string code(TIFFGetStrileByteCount(tif, 0), '\0');
    TIFFReadRawStrip(tif, 0, code.data(), static_cast<tmsize_t>(code.size()));
    TIFFClose(tif);
    const Group4Verdict verdict = Check(code, width, height);
    EXPECT_FALSE(verdict.copyable);
    EXPECT_NE(verdict.reason.find("row 237 of 3369: a run reaches past the page width"), std::string::npos)
        << verdict.reason;
}

TEST(Group4Decoder, DecodesToTheRowsTheCodeWasMadeOf) {
    struct Case {
        std::uint32_t width, height;
    } cases[] = {{1, 1}, {7, 3}, {35, 39}, {75, 41}, {1728, 30}, {2561, 20}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<std::uint8_t> rows = WanderingRows(c.width, c.height, 4);
        const std::string code = Group4Code(rows, c.width, c.height, dir);
        const std::size_t rowBytes = (c.width + 7) / 8;
        // Rows wider than the page: the bytes past each row's end are left as they were.
        const std::size_t stride = rowBytes + 3;
        std::vector<std::uint8_t> decoded(stride * c.height, 0xA5);
        ASSERT_TRUE(DecodeGroup4(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), c.width, c.height,
                                 decoded.data(), stride));
        for (std::uint32_t y = 0; y < c.height; ++y) {
            const std::uint8_t* got = decoded.data() + y * stride;
            ASSERT_TRUE(std::equal(got, got + rowBytes, rows.data() + y * rowBytes)) << "row " << y;
            ASSERT_TRUE(std::all_of(got + rowBytes, got + stride, [](std::uint8_t b) { return b == 0xA5; })) << y;
        }
    }
    // All white and all black pages: rows equal to the one above are copied, not decoded anew.
    for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> rows(2 * 12, fill);
        for (std::size_t i = 1; i < rows.size(); i += 2) rows[i] = fill & 0xF0;  // 12 pixels wide
        const std::string code = Group4Code(rows, 12, 12, dir);
        std::vector<std::uint8_t> decoded(rows.size(), 0x5A);
        ASSERT_TRUE(DecodeGroup4(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), 12, 12,
                                 decoded.data(), 2));
        EXPECT_EQ(decoded, rows) << int{fill};
    }
}

TEST(Group4Decoder, RefusesWhatTheCheckRefuses) {
    test::TempDir dir;
    const std::uint32_t width = 75, height = 41;
    const std::string code = Group4Code(WanderingRows(width, height, 5), width, height, dir);
    const std::string wider = Group4Code(WanderingRows(width + 9, height, 5), width + 9, height, dir);
    const std::string bits = test::CodeBits(test::WithoutEndOfBlock(code));
    std::vector<std::uint8_t> rows(10 * (height + 1));
    auto decode = [&](const std::string& data, std::uint32_t h, std::size_t stride) {
        return DecodeGroup4(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), width, h, rows.data(),
                            stride);
    };
    EXPECT_TRUE(decode(code, height, 10));
    EXPECT_FALSE(decode(wider, height, 10));
    EXPECT_FALSE(decode(code, height + 1, 10));
    EXPECT_FALSE(decode(test::CodeBytes(bits.substr(0, bits.size() / 2)), height, 10));
    EXPECT_FALSE(decode(code, height, 9));  // rows narrower than the page
    EXPECT_FALSE(DecodeGroup4(reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), width, height, nullptr, 10));
}

TEST(Group4Check, AStripEndingInALongRunOfV0CodesFails) {
    // A row of 142 changes, then 64 one bits (V0 codes) at the strip's end, which the check once
    // took in one step (a shift by the accumulator's width) and then read for ever; the strip
    // ends in the last row.
    const std::string path = test::TestData("../fuzz-regressions/tiff/loop-group4-strip-ending-in-64-one-bits");
    const std::vector<std::string> strips = test::RawStriles(path);
    ASSERT_EQ(strips.size(), 1u);
    const std::string& code = strips[0];
    ASSERT_EQ(code.substr(code.size() - 8), std::string(8, '\xFF'));
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{8}, std::size_t{4096}}) {
        SCOPED_TRACE(chunk);
        std::size_t done = 0;
        const Group4Verdict verdict = CheckGroup4Strip(
            [&](std::uint8_t* buffer, std::size_t capacity) {
                const std::size_t n = std::min({chunk, capacity, code.size() - done});
                std::copy_n(code.data() + done, n, reinterpret_cast<char*>(buffer));
                done += n;
                return n;
            },
            143, 4);
        EXPECT_FALSE(verdict.copyable);
        EXPECT_EQ(verdict.reason, "row 4 of 4: the strip ends before the page does");
    }
    // The same bits and one more row of V0 codes: a whole page, every row the first one.
    const std::string whole = code + std::string(143 / 8 + 1, '\xFF');
    EXPECT_TRUE(Check(whole, 143, 4).copyable);
    std::vector<std::uint8_t> rows(18 * 4);
    ASSERT_TRUE(DecodeGroup4(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size(), 143, 4, rows.data(), 18));
    EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + 18, rows.begin() + 54));
    EXPECT_NE(std::count(rows.begin(), rows.begin() + 18, std::uint8_t{0}), 18);
}

}  // namespace
}  // namespace quorvel
