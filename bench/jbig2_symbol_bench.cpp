// Codes bilevel pages (binary PBM files, or the pages of bilevel TIFF files) as one document with
// the symbol coder, and prints the bytes and the time: the pages as one generic region each, the
// pages by symbol, and the shared dictionary. With -d DIR, writes DIR/globals.jb2 and
// DIR/page-N.jb2 (N from 1; DIR/page-N.generic when the page kept its generic region) to decode
// with jbig2dec.
//
//     jbig2_symbol_bench [-d DIR] FILE...
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sources/jbig2/Jbig2SymbolCoder.h"

namespace {

// Gathers the pages of all named files into one list, analyses each page on its own, then feeds
// the results in page order to one dictionary that the pages share. The analysis already holds the
// page's generic code, which gives the size to compare with; adding the page to the dictionary
// gives the stream that is counted and, with -d, saved. The dictionary's own bytes are read only
// after the last page has been added.
struct Page {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rows;  // 1 = black, rows (width + 7) / 8 bytes apart
};

bool ReadPbm(const char* path, std::vector<Page>& pages) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    Page page;
    char magic[3] = {};
    unsigned w = 0, h = 0;
    // The limit of 2 leaves room for the terminator in magic. Only P4 passes: its packed rows
    // already have 1 for black and whole-byte strides, the layout Page uses.
    if (std::fscanf(f, "%2s %u %u", magic, &w, &h) != 3 || std::strcmp(magic, "P4") != 0) {
        std::fclose(f);
        return false;
    }
    // Takes the single white-space byte that ends the header; without this the rows would be read
    // one byte off.
    std::fgetc(f);
    page.width = w;
    page.height = h;
    page.rows.resize((w + 7) / 8 * static_cast<std::size_t>(h));
    const bool ok = std::fread(page.rows.data(), 1, page.rows.size(), f) == page.rows.size();
    std::fclose(f);
    // A file shorter than its header promises adds no page and makes the read fail.
    if (ok) pages.push_back(std::move(page));
    return ok;
}

bool ReadTiff(const char* path, std::vector<Page>& pages) {
    TIFF* tiff = TIFFOpen(path, "r");
    if (!tiff) return false;
    do {
        Page page;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE, bits = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        // In a do-while, continue goes to the condition, so a page of another depth is passed over
        // and the next directory is read. A TIFF with no bilevel page still returns true.
        if (bits != 1) continue;
        const std::size_t stride = (page.width + 7) / 8;
        page.rows.resize(stride * page.height);
        for (std::uint32_t y = 0; y < page.height; ++y) TIFFReadScanline(tiff, page.rows.data() + y * stride, y, 0);
        if (photometric == PHOTOMETRIC_MINISBLACK) {
            for (auto& b : page.rows) b = static_cast<std::uint8_t>(~b);
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return true;
}

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, which flushes the file before Save
    // returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<Page> pages;
    for (int i = 1; i < argc; ++i) {
        // A -d with nothing after it fails this test and is taken as a file name.
        if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            dir = argv[++i];
            continue;
        }
        const std::string name = argv[i];
        // The endings are matched in lower case only; other names are read as PBM.
        const bool tiff = name.size() > 4 && (name.ends_with(".tif") || name.ends_with(".tiff"));
        if (!(tiff ? ReadTiff(argv[i], pages) : ReadPbm(argv[i], pages))) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<quorvel::Jbig2PageSymbols> analysed;
    for (const Page& p : pages) {
        const std::size_t stride = (p.width + 7) / 8;
        // The callback refers to p, which stays in place because pages is not changed once the
        // files are read.
        analysed.push_back(quorvel::AnalyseJbig2Page([&p, stride](std::uint32_t y) { return p.rows.data() + stride * y; },
                                                     p.width, p.height, 11811, 11811));
    }
    const auto analysedAt = std::chrono::steady_clock::now();
    quorvel::Jbig2SymbolDictionary dictionary;
    std::uint64_t generic = 0, bySymbol = 0;
    std::size_t symbolPages = 0;
    for (std::size_t i = 0; i < analysed.size(); ++i) {
        const auto page = dictionary.AddPage(analysed[i]);
        generic += analysed[i].generic.size();
        bySymbol += page.stream.size();
        symbolPages += page.usesGlobals ? 1 : 0;
        if (!dir.empty()) Save(dir + "/page-" + std::to_string(i + 1) + (page.usesGlobals ? ".jb2" : ".generic"), page.stream);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!dir.empty()) Save(dir + "/globals.jb2", dictionary.Globals());
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("pages %zu (by symbol %zu), symbols %zu\n", pages.size(), symbolPages, dictionary.SymbolCount());
    std::printf("generic region a page: %llu bytes\n", static_cast<unsigned long long>(generic));
    // With 1,000,000 generic bytes, 300,000 by symbol and a dictionary of 50,000, the line ends in
    // 350,000 bytes (35.0% of generic).
    std::printf("by symbol: pages %llu + dictionary %zu = %llu bytes (%.1f%% of generic)\n",
                static_cast<unsigned long long>(bySymbol), dictionary.Globals().size(),
                static_cast<unsigned long long>(bySymbol + dictionary.Globals().size()),
                100.0 * static_cast<double>(bySymbol + dictionary.Globals().size()) / static_cast<double>(generic));
    std::printf("time: analysis (with the generic code) %.0f ms, dictionary and text regions %.0f ms\n",
                ms(analysedAt - start), ms(end - analysedAt));
    return 0;
}
