// Codes every page of a bilevel TIFF twice, with our JBIG2 generic-region encoder and with
// libtiff's CCITT Group 4 coder, and prints the time and the bytes of each. Pages are decoded
// before the clock starts: only the coders are measured.
//
//     jbig2_encoder_bench INPUT.tif
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sources/jbig2/Jbig2Encoder.h"

namespace {

// Reads all pages into memory as packed rows, then codes the same rows with each coder in turn and
// prints a table and the ratio of the two. The JBIG2 encoder hands back its bytes in memory; the
// Group 4 size is read from a TIFF that is written anew for each page. Both loops only add up
// sizes and drop the coded data.
struct Page {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rows;  // 1 = black, rows (width + 7) / 8 bytes apart
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Group 4 code of one page, written by libtiff to a scratch file; returns its byte count.
std::uint64_t Group4Bytes(const Page& page, const char* scratch) {
    TIFF* tiff = TIFFOpen(scratch, "w");
    if (!tiff) return 0;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // One strip for the whole page, so counts[0] below is the size of the full Group 4 code.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
    const std::size_t stride = (page.width + 7) / 8;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(page.rows.data() + y * stride), y, 0);
    }
    // libtiff may still hold coded bytes in its buffer; the flush writes the strip out and settles
    // its byte count before it is read.
    TIFFFlushData(tiff);
    std::uint64_t* counts = nullptr;
    std::uint64_t bytes = 0;
    // The counts array belongs to the TIFF handle, so the value is copied out before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) bytes = counts[0];
    TIFFClose(tiff);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INPUT.tif\n", argv[0]);
        return 2;
    }
    TIFF* tiff = TIFFOpen(argv[1], "r");
    if (!tiff) return 1;
    std::vector<Page> pages;
    do {
        Page page;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        const std::size_t stride = (page.width + 7) / 8;
        page.rows.resize(stride * page.height);
        for (std::uint32_t y = 0; y < page.height; ++y) TIFFReadScanline(tiff, page.rows.data() + y * stride, y, 0);
        // Min-is-black stores black as 0 and Page wants 1, so each byte is complemented: 0xF0
        // becomes 0x0F.
        if (photometric == PHOTOMETRIC_MINISBLACK) {
            for (auto& b : page.rows) b = static_cast<std::uint8_t>(~b);
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);

    const std::string scratch = std::string(argv[1]) + ".g4-scratch.tif";
    std::uint64_t jbig2Bytes = 0, group4Bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Page& p : pages) {
        jbig2Bytes += quorvel::EncodeJbig2Generic(p.rows.data(), (p.width + 7) / 8, p.width, p.height, 11811, 11811).size();
    }
    const double jbig2Ms = Milliseconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    // Each call opens the same scratch path for writing and so replaces the page before it;
    // creating and closing the file counts in this time.
    for (const Page& p : pages) group4Bytes += Group4Bytes(p, scratch.c_str());
    const double group4Ms = Milliseconds(std::chrono::steady_clock::now() - start);
    std::remove(scratch.c_str());

    std::printf("%-28s %10s %12s %12s %14s\n", "coder (pages decoded first)", "pages", "total ms", "ms / page", "bytes");
    std::printf("%-28s %10zu %12.1f %12.2f %14llu\n", "libtiff CCITT Group 4", pages.size(), group4Ms,
                group4Ms / pages.size(), static_cast<unsigned long long>(group4Bytes));
    std::printf("%-28s %10zu %12.1f %12.2f %14llu\n", "quorvel JBIG2 generic", pages.size(), jbig2Ms,
                jbig2Ms / pages.size(), static_cast<unsigned long long>(jbig2Bytes));
    // 40 ms against 80 ms prints 0.50x, and 300 bytes against 400 prints 75.0%; smaller numbers
    // favour JBIG2.
    std::printf("JBIG2 / Group 4: time %.2fx, size %.1f%%\n", jbig2Ms / group4Ms, 100.0 * jbig2Bytes / group4Bytes);
    return 0;
}
