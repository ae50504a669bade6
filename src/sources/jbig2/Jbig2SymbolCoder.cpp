// The writer's side of symbol coding: the document's dictionary and each page's text region.
#include "sources/jbig2/Jbig2SymbolCoder.h"

#include <algorithm>
#include <limits>

#include "sources/jbig2/Jbig2Segments.h"
#include "sources/jbig2/MqEncoder.h"

namespace quorvel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Placements are grouped into strips this many rows high (a power of two up to 8). Strips of
// one row, which need no row within the strip coded for each placement, came out smallest on
// 300-dpi text pages (strips of 4 rows: 7 % larger, of 8 rows: 11 %).
constexpr int kLogStrips = 0;
constexpr std::uint32_t kStrips = 1u << kLogStrips;

// The number of bits a symbol number takes among `count` symbols.
int CodeLength(std::uint32_t count) {
    int bits = 0;
    while ((std::uint64_t{1} << bits) < count) ++bits;
    return bits;
}

}  // namespace

struct Jbig2SymbolDictionary::Coded {
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> dictionary;          // the new dictionary segment, or nothing
    std::vector<const Jbig2Shape*> newShapes;      // in the order of the new dictionary
    std::vector<std::uint32_t> symbolOf;           // page shape -> symbol (kNone: new)
    std::uint32_t segmentsUsed = 0;
};

std::uint32_t Jbig2SymbolDictionary::Find(const Jbig2Shape& shape) const {
    const auto it = byKey_.find(shape.key);
    if (it == byKey_.end()) return kNone;
    for (const std::uint32_t s : it->second) {
        const Symbol& symbol = symbols_[s];
        if (symbol.width == shape.width && symbol.height == shape.height && symbol.bits == shape.bits) return s;
    }
    return kNone;
}

bool Jbig2SymbolDictionary::Code(const Jbig2PageSymbols& page, Coded& coded) const {
    // Which shapes the dictionary has, and the new ones ordered by height, then width.
    coded.symbolOf.assign(page.shapes.size(), kNone);
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t i = 0; i < page.shapes.size(); ++i) {
        coded.symbolOf[i] = Find(page.shapes[i]);
        if (coded.symbolOf[i] == kNone) fresh.push_back(i);
    }
    std::stable_sort(fresh.begin(), fresh.end(), [&page](std::uint32_t a, std::uint32_t b) {
        const Jbig2Shape& sa = page.shapes[a];
        const Jbig2Shape& sb = page.shapes[b];
        return sa.height != sb.height ? sa.height < sb.height : sa.width < sb.width;
    });
    std::vector<std::uint32_t> newIndex(page.shapes.size(), kNone);
    for (std::uint32_t k = 0; k < fresh.size(); ++k) {
        newIndex[fresh[k]] = k;
        coded.newShapes.push_back(&page.shapes[fresh[k]]);
    }

    // A page's new symbols go into a dictionary segment of their own that takes in every symbol
    // of the one before it (the last dictionary segment holds the whole document's symbols so
    // far), so a text region refers to one dictionary segment only.
    // Within pages, the page information comes first and the dictionary segment belongs to the page.
    std::uint32_t segment = nextSegment_ + (withinPages_ ? 1 : 0);
    const std::uint32_t known = static_cast<std::uint32_t>(symbols_.size());
    const std::uint32_t symbolCount = known + static_cast<std::uint32_t>(fresh.size());
    std::vector<std::uint32_t> referred;
    if (!dictionaries_.empty()) referred.push_back(dictionaries_.back().segment);
    if (!fresh.empty()) {
        // The symbols' bitmaps, height class by height class, all in one arithmetic code.
        std::vector<std::uint8_t>& out = coded.dictionary;
        const std::size_t lengthAt =
            jbig2::PutSegmentHeader(out, segment, jbig2::kSymbolDictionary, referred, withinPages_ ? 1 : 0, 0);
        referred.assign(1, segment++);
        jbig2::PutUint16(out, 0x0000);  // arithmetic coding, generic template 0, no refinement
        jbig2::PutNominalAdaptivePixels(out);
        jbig2::PutUint32(out, symbolCount);                                // exported
        jbig2::PutUint32(out, static_cast<std::uint32_t>(fresh.size()));  // new
        MqEncoder coder(out);
        std::vector<MqEncoder::State> bitmapStates(65536, 0);
        jbig2::IntegerContexts heights{}, widths{}, exports{};
        std::uint32_t classHeight = 0;
        for (std::size_t k = 0; k < fresh.size();) {
            const std::uint32_t h = coded.newShapes[k]->height;
            jbig2::EncodeInteger(coder, heights, static_cast<std::int32_t>(h - classHeight));
            classHeight = h;
            std::uint32_t symbolWidth = 0;
            for (; k < fresh.size() && coded.newShapes[k]->height == h; ++k) {
                const Jbig2Shape& shape = *coded.newShapes[k];
                jbig2::EncodeInteger(coder, widths, static_cast<std::int32_t>(shape.width - symbolWidth));
                symbolWidth = shape.width;
                const std::size_t rowBytes = (static_cast<std::size_t>(shape.width) + 7) / 8;
                const std::uint8_t* bits = shape.bits.data();
                jbig2::CodeGenericBitmap([bits, rowBytes](std::uint32_t y) { return bits + rowBytes * y; },
                                         shape.width, shape.height, coder, bitmapStates.data());
            }
            jbig2::EncodeOutOfBand(coder, widths);
        }
        // Every symbol, old and new, is exported: a run of none not exported, then all of them.
        jbig2::EncodeInteger(coder, exports, 0);
        jbig2::EncodeInteger(coder, exports, static_cast<std::int32_t>(symbolCount));
        coder.Finish();
        jbig2::PatchLength(out, lengthAt);
    }
    // A text region needs at least two symbols to number them.
    if (symbolCount < 2) return false;
    const auto idOf = [&](std::uint32_t shape) {
        const std::uint32_t s = coded.symbolOf[shape];
        return s != kNone ? s : known + newIndex[shape];
    };

    // The placements strip by strip, left to right, by their bottom-left corners.
    struct Instance {
        std::uint32_t s;  // left column
        std::uint32_t t;  // bottom row
        std::uint32_t width;
        std::uint32_t id;
    };
    std::vector<Instance> instances;
    instances.reserve(page.placements.size());
    for (const Jbig2Placement& p : page.placements) {
        const Jbig2Shape& shape = page.shapes[p.shape];
        instances.push_back({p.x, p.y + shape.height - 1, shape.width, idOf(p.shape)});
    }
    std::sort(instances.begin(), instances.end(), [](const Instance& a, const Instance& b) {
        const std::uint32_t stripA = a.t / kStrips, stripB = b.t / kStrips;
        if (stripA != stripB) return stripA < stripB;
        if (a.s != b.s) return a.s < b.s;
        if (a.t != b.t) return a.t < b.t;
        return a.id < b.id;
    });

    std::vector<std::uint8_t>& out = coded.stream;
    if (withinPages_) {
        jbig2::PutPageInformation(out, nextSegment_, page.width, page.height, page.xPixelsPerMetre, page.yPixelsPerMetre);
        out.insert(out.end(), coded.dictionary.begin(), coded.dictionary.end());
        coded.dictionary.clear();
    } else {
        jbig2::PutPageInformation(out, segment++, page.width, page.height, page.xPixelsPerMetre, page.yPixelsPerMetre);
    }
    const std::size_t lengthAt =
        jbig2::PutSegmentHeader(out, segment++, jbig2::kImmediateLosslessTextRegion, referred, 1, 0);
    jbig2::PutRegionInformation(out, page.width, page.height, 0, 0);
    // Arithmetic coding, no refinement, the strip height, reference corner bottom-left, not
    // transposed, combination OR, white default pixel, no extra spacing between symbols.
    jbig2::PutUint16(out, static_cast<std::uint16_t>(kLogStrips << 2));
    jbig2::PutUint32(out, static_cast<std::uint32_t>(instances.size()));
    {
        MqEncoder coder(out);
        jbig2::IntegerContexts stripDeltas{}, firstS{}, deltaS{}, inStripT{};
        std::vector<MqEncoder::State> ids(std::size_t{1} << CodeLength(symbolCount), 0);
        const int codeLength = CodeLength(symbolCount);
        jbig2::EncodeInteger(coder, stripDeltas, 0);  // the strips start at row 0
        std::uint32_t stripT = 0;
        std::int64_t firstS0 = 0;
        for (std::size_t i = 0; i < instances.size();) {
            const std::uint32_t strip = instances[i].t / kStrips * kStrips;
            jbig2::EncodeInteger(coder, stripDeltas, static_cast<std::int32_t>((strip - stripT) / kStrips));
            stripT = strip;
            std::int64_t currentS = 0;
            bool first = true;
            for (; i < instances.size() && instances[i].t / kStrips * kStrips == strip; ++i) {
                const Instance& instance = instances[i];
                if (first) {
                    jbig2::EncodeInteger(coder, firstS, static_cast<std::int32_t>(instance.s - firstS0));
                    firstS0 = instance.s;
                    first = false;
                } else {
                    jbig2::EncodeInteger(coder, deltaS, static_cast<std::int32_t>(instance.s - currentS));
                }
                if (kStrips > 1) jbig2::EncodeInteger(coder, inStripT, static_cast<std::int32_t>(instance.t - strip));
                jbig2::EncodeSymbolId(coder, ids, instance.id, codeLength);
                currentS = static_cast<std::int64_t>(instance.s) + instance.width - 1;
            }
            jbig2::EncodeOutOfBand(coder, deltaS);  // the strip ends
        }
        coder.Finish();
    }
    jbig2::PatchLength(out, lengthAt);

    if (!page.residual.empty()) {
        jbig2::PutSegmentHeader(out, segment++, jbig2::kImmediateLosslessGenericRegion, {}, 1,
                                static_cast<std::uint32_t>(page.residual.size()));
        out.insert(out.end(), page.residual.begin(), page.residual.end());
    }
    coded.segmentsUsed = segment - nextSegment_;
    return true;
}

Jbig2SymbolDictionary::Page Jbig2SymbolDictionary::AddPage(const Jbig2PageSymbols& page, std::size_t limit) {
    Page result;
    Coded coded;
    if (page.placements.empty() || !Code(page, coded) ||
        coded.stream.size() + coded.dictionary.size() >= page.generic.size()) {
        if (page.generic.size() < limit) result.stream = page.generic;
        return result;
    }
    if (coded.stream.size() + coded.dictionary.size() >= limit) return result;
    result.usesGlobals = !withinPages_;
    if (withinPages_) {
        result.stream = std::move(coded.stream);
        return result;  // nothing is kept for later pages
    }
    if (!coded.newShapes.empty()) {
        dictionaries_.push_back({nextSegment_});
        for (const Jbig2Shape* shape : coded.newShapes) {
            byKey_[shape->key].push_back(static_cast<std::uint32_t>(symbols_.size()));
            symbols_.push_back({shape->width, shape->height, shape->bits});
        }
        globals_.insert(globals_.end(), coded.dictionary.begin(), coded.dictionary.end());
    }
    nextSegment_ += coded.segmentsUsed;
    result.stream = std::move(coded.stream);
    return result;
}

}  // namespace quorvel
