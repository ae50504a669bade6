/*
 * Supplies the three callbacks through which libjpeg hands over compressed bytes, and gathers them
 * in the caller's vector and byte count. Attach comes before compression starts; the library then
 * calls the start, block-full and end callbacks itself. They share their state through
 * cinfo->dest.
 */
#include "sources/JpegMemoryDestination.h"

#include <new>

#include <jerror.h>

namespace quorvel {

namespace {

JpegMemoryDestination* Self(j_compress_ptr cinfo) {
    return reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    // The image pool is freed when an image finishes, so each image needs a new block.
    dest->block = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JpegMemoryDestination::kBlockSize));
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = JpegMemoryDestination::kBlockSize;
}

// Appends to the result; false when memory runs out. No exception may cross libjpeg's C frames:
// the callers turn a failure into the library's own out-of-memory error, which the compressor's
// error manager reports like any other.
bool Append(JpegMemoryDestination* dest, std::size_t count) noexcept {
    try {
        dest->result->insert(dest->result->end(), dest->block, dest->block + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    *dest->resultLength += count;
    return true;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    // ERREXIT1 does not return. The whole block is taken because libjpeg does not keep
    // free_in_buffer current at this call.
    if (!Append(dest, JpegMemoryDestination::kBlockSize)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = JpegMemoryDestination::kBlockSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    // For 10,000 bytes, two full blocks went before and 2,288 bytes are free here, so 1,808 remain
    // to append.
    const std::size_t used = JpegMemoryDestination::kBlockSize - dest->pub.free_in_buffer;
    if (!Append(dest, used)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
}

}  // namespace

void JpegMemoryDestination::Attach(j_compress_ptr cinfo, std::vector<std::uint8_t>& result,
                                   std::size_t& resultLength) {
    // Pool memory runs no constructor, so every field is set by hand below. Both references must
    // outlive the compression.
    auto* dest = static_cast<JpegMemoryDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemoryDestination)));
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dest->block = nullptr;
    dest->result = &result;
    dest->resultLength = &resultLength;
    cinfo->dest = &dest->pub;
}

}  // namespace quorvel
