#include "sources/JpegRecode.h"

#include <cstring>

#include "sources/JpegErrors.h"
#include "sources/JpegMemoryDestination.h"

namespace quorvel {

namespace {

// The coefficients of the whole image are held at once; a stream needing more is kept as it is.
constexpr long kCoefficientMemory = 512L << 20;

// The markers a decoder or viewer reads to show the image, by their first bytes: the JFIF and
// Adobe markers (which colour transform the data use) and the ICC profile's chunks.
bool KeepMarker(const jpeg_saved_marker_ptr marker) {
    auto starts = [&](const char* name, std::size_t length) {
        return marker->data_length >= length && std::memcmp(marker->data, name, length) == 0;
    };
    switch (marker->marker) {
        case JPEG_APP0: return starts("JFIF\0", 5);
        case JPEG_APP0 + 2: return starts("ICC_PROFILE\0", 12);
        case JPEG_APP0 + 14: return starts("Adobe", 5);
        default: return false;
    }
}

// The libjpeg part: nothing between setjmp and the library calls needs destruction; the result
// vectors belong to the caller. Reads the coefficients once and writes them twice, sequentially
// and progressively, both with Huffman tables made for the image. False when the stream is not
// to be re-coded (libjpeg failed or warned).
bool Transcode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& sequential,
               std::size_t& sequentialLength, std::vector<std::uint8_t>& progressive, std::size_t& progressiveLength) {
    jpeg_decompress_struct source;
    jpeg_compress_struct target;
    JpegErrorManager errors;
    source.err = InstallJpegErrorManager(errors);
    target.err = &errors.pub;
    volatile bool targetCreated = false;  // read after a long jump
    if (setjmp(errors.jump)) {
        if (targetCreated) jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    source.mem->max_memory_to_use = kCoefficientMemory;
    jpeg_mem_src(&source, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&source, JPEG_APP0, 0xFFFF);
    jpeg_save_markers(&source, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&source, JPEG_APP0 + 14, 0xFFFF);
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    // Damaged data that libjpeg papered over: other decoders may show them otherwise.
    if (errors.pub.num_warnings != 0) {
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_compress(&target);
    targetCreated = true;
    for (const bool progression : {false, true}) {
        std::vector<std::uint8_t>& out = progression ? progressive : sequential;
        std::size_t& length = progression ? progressiveLength : sequentialLength;
        jpeg_copy_critical_parameters(&source, &target);
        // The original's own JFIF and Adobe markers follow, as they were.
        target.write_JFIF_header = FALSE;
        target.write_Adobe_marker = FALSE;
        target.optimize_coding = TRUE;
        if (progression) jpeg_simple_progression(&target);
        JpegMemoryDestination::Attach(&target, out, length);
        jpeg_write_coefficients(&target, coefficients);
        for (jpeg_saved_marker_ptr marker = source.marker_list; marker; marker = marker->next) {
            if (KeepMarker(marker)) jpeg_write_marker(&target, marker->marker, marker->data, marker->data_length);
        }
        jpeg_finish_compress(&target);
    }
    jpeg_destroy_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    return errors.pub.num_warnings == 0;
}

}  // namespace

std::vector<std::uint8_t> RecodeJpeg(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> sequential, progressive;
    std::size_t sequentialLength = 0, progressiveLength = 0;
    if (!Transcode(data, size, sequential, sequentialLength, progressive, progressiveLength)) return {};
    // Progressive coding is read by every PDF viewer of the last twenty years and is nearly always
    // the smaller; the sequential form wins on small images, whose extra scan headers weigh.
    std::vector<std::uint8_t>& smaller = progressiveLength < sequentialLength ? progressive : sequential;
    if (smaller.size() >= size) return {};
    return std::move(smaller);
}

}  // namespace quorvel
