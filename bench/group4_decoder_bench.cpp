// Decodes the Group 4 strip of every page of a TIFF three ways and prints the processor time of
// each (the fastest of five passes): the copied-strip check (change positions only), our decoder
// writing pixels, and libtiff's decoder. Strips are read into memory before the clock starts.
//
//     group4_decoder_bench INPUT.tif
#include <tiffio.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sources/raster/Group4Check.h"
#include "sources/raster/Group4Decoder.h"

namespace {

// Loads the coded bytes of the pages that are one Group 4 strip, then times three passes over them
// and prints a table row for each. The check and the decoder work from the strips in memory, while
// the libtiff pass goes back to the still open file and uses the strips only to count pages. A
// pass that fails is timed as -1, which the table shows as failed. All three speeds are based on
// the byte total of the strips.
struct Strip {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> code;
};

// Processor time of the whole process, over all its threads; time spent waiting is not in it.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the pass five times and keeps the smallest time. The first pass that returns false ends the
// series with -1, which cannot be mistaken for a measured time.
template <typename Pass>
double Fastest(Pass pass) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const double start = ProcessorSeconds();
        if (!pass()) return -1;
        best = std::min(best, ProcessorSeconds() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: group4_decoder_bench INPUT.tif\n");
        return 2;
    }
    TIFF* tif = TIFFOpen(argv[1], "r");
    if (!tif) return 1;
    std::vector<Strip> strips;
    std::size_t bytes = 0;
    do {
        std::uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        if (compression != COMPRESSION_CCITTFAX4 || TIFFNumberOfStrips(tif) != 1) continue;
        Strip s;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
        s.code.resize(TIFFGetStrileByteCount(tif, 0));
        if (TIFFReadRawStrip(tif, 0, s.code.data(), static_cast<tmsize_t>(s.code.size())) < 0) return 1;
        bytes += s.code.size();
        strips.push_back(std::move(s));
    } while (TIFFReadDirectory(tif));
    if (strips.empty()) {
        std::fprintf(stderr, "no one-strip Group 4 pages in %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> rows;
    const double check = Fastest([&] {
        for (const Strip& s : strips) {
            if (!quorvel::CheckGroup4Strip(s.code.data(), s.code.size(), s.width, s.height).copyable) return false;
        }
        return true;
    });
    const double decode = Fastest([&] {
        for (const Strip& s : strips) {
            const std::size_t stride = (s.width + 7) / 8;
            rows.resize(stride * s.height);
            if (!quorvel::DecodeGroup4(s.code.data(), s.code.size(), s.width, s.height, rows.data(), stride)) return false;
        }
        return true;
    });
    const double libtiff = Fastest([&] {
        // Starts again at directory 0 in each of the five passes. The inner loop repeats the
        // filter used when loading, so it meets the same pages in the same order: with Group 4 at
        // directories 0 and 2, the second strip steps over 1 and stops at 2.
        tdir_t page = 0;
        for (const Strip& s : strips) {
            (void)s;
            while (true) {
                std::uint16_t compression = 0;
                if (!TIFFSetDirectory(tif, page++)) return false;
                TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
                if (compression == COMPRESSION_CCITTFAX4 && TIFFNumberOfStrips(tif) == 1) break;
            }
            rows.resize(static_cast<std::size_t>(TIFFStripSize(tif)));
            if (TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) return false;
        }
        return true;
    });
    TIFFClose(tif);
    std::printf("%zu pages, %.1f MB of Group 4 code\n", strips.size(), static_cast<double>(bytes) / 1e6);
    std::printf("%-34s %10s %10s\n", "decoder", "cpu ms", "MB/s");
    auto row = [&](const char* name, double seconds) {
        if (seconds < 0) {
            std::printf("%-34s %10s\n", name, "failed");
        } else {
            // 50,000,000 bytes in 0.25 s print as 250.0 ms and 200 MB/s; the bytes are those of
            // the code, not of the pixels.
            std::printf("%-34s %10.1f %10.0f\n", name, seconds * 1e3, static_cast<double>(bytes) / 1e6 / seconds);
        }
    };
    row("check (change positions only)", check);
    row("DecodeGroup4 (pixels)", decode);
    row("libtiff (pixels, directory reads)", libtiff);
    return 0;
}
