/*
 * Gives tests a scratch folder, whole-file reading and writing, and shell commands, and builds on
 * these to check and render PDFs with outside tools. Rendered pages come back through a Netpbm
 * reader as RGB pictures, which the difference functions compare. A separate small PDF reader
 * takes object offsets from the cross-reference table when constructed and cuts objects and
 * streams out of the bytes on request; its raw stream data can then go through the zlib inflater.
 */
#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include <zlib.h>

namespace quorvel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // A test may have taken away rights on the folder, and without write access its entries could
    // not be removed. The error_code overloads report failures without throwing, which a
    // destructor must not do.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestData(const std::string& relative) { return std::string(QUORVEL_TEST_DATA) + "/" + relative; }

// Inside single quotes the shell leaves every character alone except the quote itself. Each one
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Standard error is merged into the captured text. The pipe is read to its end before pclose, so a
// command with much output is not cut off. The result is the exit code, or -1 if the pipe could
// not be opened or the shell did not exit normally.
int RunCommand(const std::string& command, std::string* output) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> chunk{};
    std::string text;
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// qpdf exits with a nonzero code for mere warnings too, so a PDF with warnings also gives false.
bool QpdfCheck(const std::string& pdf, std::string* output) {
    return RunCommand("qpdf --check " + ShellQuote(pdf), output) == 0;
}

int PdfPageCount(const std::string& pdf) {
    std::string text;
    if (RunCommand("pdfinfo " + ShellQuote(pdf), &text) != 0) return -1;
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("Pages:\\s+(\\d+)"))) return -1;
    return std::stoi(match[1]);
}

RgbImage ReadPnm(const std::string& path) {
    const std::string data = ReadFile(path);
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    // Header fields, with "#" comments (as some tools write them) skipped between them.
    const auto field = [&in](auto& value) {
        while (in >> std::ws && in.peek() == '#') in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        in >> value;
    };
    field(magic);
    field(width);
    field(height);
    field(maxValue);
    // Just one whitespace byte parts the header from the samples. Skipping more would swallow
    // first samples whose values happen to be whitespace, such as 10 or 32.
    in.get();
    if ((magic != "P6" && magic != "P5") || maxValue != 255) throw std::runtime_error("unexpected PNM " + path);
    // The stream reads a copy of data, so its position is also the index of the first sample
    // there.
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    RgbImage image;
    image.width = width;
    image.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    image.pixels.resize(count * 3);
    if (magic == "P6") {
        if (data.size() < start + count * 3) throw std::runtime_error("short PPM " + path);
        std::copy(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + count * 3),
                  image.pixels.begin());
    } else {
        if (data.size() < start + count) throw std::runtime_error("short PGM " + path);
        for (std::size_t i = 0; i < count; ++i) {
            // Gray is spread over three equal channels, so callers get RGB for both formats.
            image.pixels[i * 3] = image.pixels[i * 3 + 1] = image.pixels[i * 3 + 2] =
                static_cast<std::uint8_t>(data[start + i]);
        }
    }
    return image;
}

// With -singlefile the tool names its output prefix.ppm, without a page number. The picture is
// read into memory before the temporary folder goes away on return.
RgbImage RenderPage(const std::string& pdf, int page, int dpi) {
    TempDir dir;
    const std::string prefix = dir.File("page");
    const std::string command = "pdftoppm -aa no -aaVector no -singlefile -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) + " " + ShellQuote(pdf) +
                                " " + ShellQuote(prefix);
    std::string output;
    if (RunCommand(command, &output) != 0) throw std::runtime_error("pdftoppm failed: " + output);
    return ReadPnm(prefix + ".ppm");
}

// At 72 * 4 = 288 dpi, one PDF point covers a block of 4 by 4 rendered pixels. Keeping one pixel
// of each block gives one pixel per point, which matches the image's own pixels where a page shows
// them at one point each.
RgbImage RenderPagePixels(const std::string& pdf, int page) {
    constexpr int kBlock = 4;
    const RgbImage large = RenderPage(pdf, page, 72 * kBlock);
    RgbImage image;
    image.width = large.width / kBlock;
    image.height = large.height / kBlock;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The sample sits one pixel in from the block's top left corner, away from edges where
            // neighbours could bleed in: x = 3, y = 2 reads column 13, row 9.
            const std::size_t from = (static_cast<std::size_t>(y * kBlock + 1) * large.width + x * kBlock + 1) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * image.width + x) * 3;
            for (int c = 0; c < 3; ++c) image.pixels[to + c] = large.pixels[from + c];
        }
    }
    return image;
}

// Samples the same way as RenderPagePixels, but from MuPDF's rendering, with -A 0 turning
// antialiasing off.
RgbImage RenderPagePixelsWithMupdf(const std::string& pdf, int page) {
    constexpr int kBlock = 4;
    TempDir dir;
    const std::string ppm = dir.File("page.ppm");
    std::string output;
    if (RunCommand("mutool draw -q -A 0 -r " + std::to_string(72 * kBlock) + " -c rgb -o " + ShellQuote(ppm) + " " +
                       ShellQuote(pdf) + " " + std::to_string(page),
                   &output) != 0) {
        throw std::runtime_error("mutool failed: " + output);
    }
    const RgbImage large = ReadPnm(ppm);
    RgbImage image;
    image.width = large.width / kBlock;
    image.height = large.height / kBlock;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                image.pixels.push_back(
                    large.pixels[(static_cast<std::size_t>(y * kBlock + 1) * large.width + x * kBlock + 1) * 3 + c]);
            }
        }
    }
    return image;
}

// Pictures of different size count as 255, the largest difference there can be. Two empty pictures
// give 0 here, whereas MeanDifference gives 255 for them.
int MaxDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) return 255;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
    }
    return worst;
}

double MeanDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    }
    return sum / static_cast<double>(a.pixels.size());
}

// Each early return leaves the offset table empty, and the lookups then answer with empty results
// instead of throwing. The search runs from the back because the last startxref is the one in
// force.
PdfFile::PdfFile(std::string bytes) : bytes_(std::move(bytes)) {
    const std::size_t keyword = bytes_.rfind("startxref");
    if (keyword == std::string::npos) return;
    startXref_ = std::strtoll(bytes_.c_str() + keyword + 9, nullptr, 10);
    if (startXref_ < 0 || static_cast<std::size_t>(startXref_) >= bytes_.size()) return;
    std::istringstream in(bytes_.substr(static_cast<std::size_t>(startXref_)));
    std::string word;
    int first = 0, count = 0;
    in >> word >> first >> count;
    if (word != "xref") return;
    // Reads the first subsection only. A line "0 5" covers objects 0 to 4, and entries marked "f"
    // for free are left out.
    for (int i = 0; i < count; ++i) {
        long long offset = 0;
        int generation = 0;
        std::string kind;
        in >> offset >> generation >> kind;
        if (kind == "n") offsets_[first + i] = offset;
    }
}

std::string PdfFile::Object(int n) const {
    const auto it = offsets_.find(n);
    if (it == offsets_.end()) return {};
    const std::size_t start = static_cast<std::size_t>(it->second);
    const std::string header = std::to_string(n) + " 0 obj";
    // The offset must land exactly on the object's header, or the object counts as not found.
    if (bytes_.compare(start, header.size(), header) != 0) return {};
    // A stream's data may contain "endobj"; skip over the data first.
    std::size_t from = start;
    const std::size_t streamAt = bytes_.find("stream", start);
    const std::size_t endAt = bytes_.find("endobj", start);
    // A "stream" found behind the first "endobj" belongs to a later object, so this one has no
    // data to skip.
    if (streamAt != std::string::npos && streamAt < endAt) {
        const std::string data = Stream(n);
        from = streamAt + 6 + data.size();
    }
    const std::size_t end = bytes_.find("endobj", from);
    if (end == std::string::npos) return {};
    return bytes_.substr(start, end + 6 - start);
}

std::string PdfFile::Stream(int n) const {
    const auto it = offsets_.find(n);
    if (it == offsets_.end()) return {};
    const std::size_t start = static_cast<std::size_t>(it->second);
    const std::size_t streamAt = bytes_.find("stream", start);
    if (streamAt == std::string::npos) return {};
    const std::string dictionary = bytes_.substr(start, streamAt - start);
    std::smatch match;
    long long length = -1;
    // The reference form has to be tried first: the plain pattern would also match "/Length 7 0 R"
    // and take object number 7 for the length.
    if (std::regex_search(dictionary, match, std::regex("/Length\\s+(\\d+)\\s+0\\s+R"))) {
        const int lengthObject = std::stoi(match[1]);
        const auto lengthAt = offsets_.find(lengthObject);
        if (lengthAt == offsets_.end()) return {};
        // The length object is short, like "7 0 obj 123", so 64 bytes are enough to find its
        // number.
        std::istringstream in(bytes_.substr(static_cast<std::size_t>(lengthAt->second), 64));
        std::string number, generation, obj;
        in >> number >> generation >> obj >> length;
    } else if (std::regex_search(dictionary, match, std::regex("/Length\\s+(\\d+)"))) {
        length = std::stoll(match[1]);
    }
    if (length < 0) return {};
    // Skips the six letters of the keyword and one line end, CR LF or a single character, which
    // the length does not count.
    std::size_t data = streamAt + 6;
    if (bytes_.compare(data, 2, "\r\n") == 0) data += 2;
    else if (bytes_[data] == '\n' || bytes_[data] == '\r') data += 1;
    if (data + static_cast<std::size_t>(length) > bytes_.size()) return {};
    return bytes_.substr(data, static_cast<std::size_t>(length));
}

// Searches stream data as well as dictionaries, and compressed data only in its stored form.
std::vector<int> PdfFile::ObjectsContaining(const std::string& needle) const {
    std::vector<int> found;
    for (const auto& [number, offset] : offsets_) {
        if (Object(number).find(needle) != std::string::npos) found.push_back(number);
    }
    return found;
}

// Inflates in chunks of 64 KiB until zlib reports the end of the stream. Empty input and damaged
// data both throw, as does data that stops early; bytes behind the stream's end are ignored.
std::string Inflate(const std::string& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::array<char, 65536> chunk{};
    int result = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("damaged zlib stream");
        }
        // A full chunk may mean that zlib still holds output, so the loop goes on in that case
        // even with no input left.
        out.append(chunk.data(), chunk.size() - z.avail_out);
    } while (result != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("truncated zlib stream");
    return out;
}

// Lets PDFs made at different times compare equal. The replacement is as long as the date it
// covers, so byte offsets in the file stay valid.
std::string MaskCreationDate(const std::string& pdf) {
    return std::regex_replace(pdf, std::regex("/CreationDate \\(D:\\d{14}[-+Z]\\d\\d'\\d\\d'\\)"),
                              "/CreationDate (D:YYYYMMDDHHMMSS+HH'MM')");
}

}  // namespace quorvel::test
