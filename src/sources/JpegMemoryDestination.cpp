#include "sources/JpegMemoryDestination.h"

namespace quorvel {

namespace {

JpegMemoryDestination* Self(j_compress_ptr cinfo) {
    return reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    dest->block = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JpegMemoryDestination::kBlockSize));
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = JpegMemoryDestination::kBlockSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    dest->result->insert(dest->result->end(), dest->block, dest->block + JpegMemoryDestination::kBlockSize);
    *dest->resultLength += JpegMemoryDestination::kBlockSize;
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = JpegMemoryDestination::kBlockSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    JpegMemoryDestination* dest = Self(cinfo);
    const std::size_t used = JpegMemoryDestination::kBlockSize - dest->pub.free_in_buffer;
    dest->result->insert(dest->result->end(), dest->block, dest->block + used);
    *dest->resultLength += used;
}

}  // namespace

void JpegMemoryDestination::Attach(j_compress_ptr cinfo, std::vector<std::uint8_t>& result,
                                   std::size_t& resultLength) {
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
