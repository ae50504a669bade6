// The document's JBIG2 symbol dictionary: the state that the pages coded by symbol share.
#include "pdf/PdfDocument.h"
#include "sources/jbig2/Jbig2SymbolCoder.h"

namespace quorvel {

Jbig2SymbolDictionary& PdfDocument::SymbolDictionary() {
    if (!symbols_) symbols_ = std::make_unique<Jbig2SymbolDictionary>();
    return *symbols_;
}

std::int32_t PdfDocument::Jbig2GlobalsObject() {
    if (jbig2Globals_ == 0) jbig2Globals_ = NextObjectNumber();
    return jbig2Globals_;
}

void PdfDocument::WriteJbig2Globals() {
    const std::vector<std::uint8_t>& globals = SymbolDictionary().Globals();
    RecordOffset(jbig2Globals_);
    Printf("%ld 0 obj\n<</Length %lu\n>>\nstream\n", static_cast<long>(jbig2Globals_),
           static_cast<unsigned long>(globals.size()));
    stream_->Write(globals.data(), globals.size());
    stream_->Write("\nendstream\nendobj\n");
}

}  // namespace quorvel
