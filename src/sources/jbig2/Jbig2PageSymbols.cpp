// A bilevel page split into connected components: the worker's side of symbol coding.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "sources/jbig2/Jbig2Encoder.h"
#include "sources/jbig2/Jbig2Segments.h"
#include "sources/jbig2/Jbig2SymbolCoder.h"

namespace quorvel {

namespace {

// A horizontal run of black pixels, first and last column inclusive.
struct Run {
    std::uint32_t x0;
    std::uint32_t x1;
    std::uint32_t y;
};

inline bool Black(const std::uint8_t* row, std::uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Appends the row's runs from left to right, with at least one white pixel between neighbours; the
// row-joining walk in AnalyseJbig2Page depends on both.
void FindRuns(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::vector<Run>& runs) {
    std::uint32_t x = 0;
    while (x < width) {
        if ((x & 7) == 0 && row[x >> 3] == 0) {
            x += 8;
            continue;
        }
        if (!Black(row, x)) {
            ++x;
            continue;
        }
        const std::uint32_t start = x;
        while (x < width && Black(row, x)) {
            // Without the x + 8 <= width test, a partial last byte of 0xFF would carry the run
            // past the width.
            if ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == 0xFF) {
                x += 8;
            } else {
                ++x;
            }
        }
        runs.push_back({start, x - 1, y});
    }
}

// Finds the representative of run i, then points every run passed on the way straight at it. With
// 3 -> 2 -> 1 and 1 its own parent, Root(3) returns 1 and leaves both 3 and 2 pointing at 1.
std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    std::uint32_t root = i;
    while (parent[root] != root) root = parent[root];
    while (parent[i] != root) {
        const std::uint32_t next = parent[i];
        parent[i] = root;
        i = next;
    }
    return root;
}

// The smaller index becomes the root, so a component's root is its first run in reading order. The
// numbering of components relies on this.
void Join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a < b) {
        parent[b] = a;
    } else if (b < a) {
        parent[a] = b;
    }
}

// Equal shapes give equal keys, but different shapes may share one, so a match must still be
// confirmed by comparing size and bits.
std::uint64_t ShapeKey(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bits) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 0x100000001b3ull;
    };
    mix(width);
    mix(height);
    for (const std::uint8_t byte : bits) mix(byte);
    return hash;
}

// Sets both end columns too: x0 = 6, x1 = 9 sets the last two bits of byte 0 and the first two of
// byte 1.
void SetRun(std::uint8_t* row, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t x = x0; x <= x1; ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
}

}  // namespace

// Joins touching runs into components by union-find. A component within kMaxSymbolSide both ways
// becomes a shape, stored once however often it recurs, plus a placement; larger ones are drawn
// into a residual bitmap. The whole page is also coded as one generic region, as the alternative
// to the symbols.
Jbig2PageSymbols AnalyseJbig2Page(const std::function<const std::uint8_t*(std::uint32_t)>& rows, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t xPixelsPerMetre,
                                  std::uint32_t yPixelsPerMetre) {
    Jbig2PageSymbols page;
    page.width = width;
    page.height = height;
    page.xPixelsPerMetre = xPixelsPerMetre;
    page.yPixelsPerMetre = yPixelsPerMetre;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;

    // The page's bits with the padding past the width cleared, and its runs row by row.
    std::vector<std::uint8_t> bits(rowBytes * height);
    std::vector<Run> runs;
    // Row y owns the runs from rowStart[y] up to but not including rowStart[y + 1]; the extra
    // entry closes the last row.
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(height) + 1, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bits.data() + rowBytes * y;
        // Copied at once, since the pointer is valid only until the next call of rows.
        std::memcpy(row, rows(y), rowBytes);
        // For width 13 the mask is 0xF8, keeping five pixels. A width divisible by 8 must skip
        // this, as the mask would be 0 and wipe a full byte.
        if (width % 8 != 0) row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
        rowStart[y] = runs.size();
        FindRuns(row, width, y, runs);
    }
    rowStart[height] = runs.size();

    // Runs that touch, also diagonally, in neighbouring rows belong to one component.
    std::vector<std::uint32_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::uint32_t y = 1; y < height; ++y) {
        std::size_t i = rowStart[y - 1];
        std::size_t j = rowStart[y];
        while (i < rowStart[y] && j < rowStart[y + 1]) {
            const Run& above = runs[i];
            const Run& here = runs[j];
            // The + 1 makes diagonal contact count: a run ending at column 4 touches one starting
            // at column 5 in the next row, but not one starting at 6.
            if (above.x1 + 1 < here.x0) {
                ++i;
            } else if (here.x1 + 1 < above.x0) {
                ++j;
            } else {
                Join(parent, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
                // Move past the run that ends first: the other row's next run starts at least two
                // columns beyond the end of its present one, too far right to touch it. On a tie
                // either could go.
                if (above.x1 < here.x1) {
                    ++i;
                } else {
                    ++j;
                }
            }
        }
    }

    // Components in the order of their first run (reading order of their top rows), their boxes
    // and their runs.
    struct Component {
        // The box starts inside out, so the first run sets all four sides through min and max.
        std::uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
        std::uint32_t firstRun = 0;  // into `order`
        std::uint32_t runCount = 0;
    };
    std::vector<std::uint32_t> componentOf(runs.size());
    std::vector<Component> components;
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        const std::uint32_t root = Root(parent, r);
        // The root has the lowest index of its component, so it is met first and componentOf[root]
        // is filled before another run reads it.
        if (root == r) {
            componentOf[r] = static_cast<std::uint32_t>(components.size());
            components.emplace_back();
        } else {
            componentOf[r] = componentOf[root];
        }
        Component& c = components[componentOf[r]];
        c.x0 = std::min(c.x0, runs[r].x0);
        c.x1 = std::max(c.x1, runs[r].x1);
        c.y0 = std::min(c.y0, runs[r].y);
        c.y1 = std::max(c.y1, runs[r].y);
        ++c.runCount;
    }
    std::uint32_t next = 0;
    for (Component& c : components) {
        // Running totals give each component its slice of `order`: counts 3, 1, 2 start at 0, 3,
        // 4. The count is reset to serve as the fill position below, and ends at its old value.
        c.firstRun = next;
        next += c.runCount;
        c.runCount = 0;
    }
    std::vector<std::uint32_t> order(runs.size());
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        Component& c = components[componentOf[r]];
        order[c.firstRun + c.runCount++] = r;
    }

    // Symbols and what stays for the generic region.
    std::vector<std::uint8_t> residual;
    std::uint32_t residualTop = height, residualBottom = 0;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> shapesByKey;
    for (const Component& c : components) {
        const std::uint32_t w = c.x1 - c.x0 + 1;
        const std::uint32_t h = c.y1 - c.y0 + 1;
        if (w > kMaxSymbolSide || h > kMaxSymbolSide) {
            // Allocated at the first oversized component, so an empty residual later means there
            // was none.
            if (residual.empty()) residual.assign(bits.size(), 0);
            for (std::uint32_t k = 0; k < c.runCount; ++k) {
                const Run& run = runs[order[c.firstRun + k]];
                SetRun(residual.data() + rowBytes * run.y, run.x0, run.x1);
            }
            residualTop = std::min(residualTop, c.y0);
            residualBottom = std::max(residualBottom, c.y1);
            continue;
        }
        Jbig2Shape shape;
        shape.width = w;
        shape.height = h;
        const std::size_t shapeRowBytes = (static_cast<std::size_t>(w) + 7) / 8;
        // Unused bits at the row ends stay zero, so comparing bytes compares pixels.
        shape.bits.assign(shapeRowBytes * h, 0);
        // Drawing only the component's own runs keeps out pixels of other components that lie
        // within its box.
        for (std::uint32_t k = 0; k < c.runCount; ++k) {
            const Run& run = runs[order[c.firstRun + k]];
            SetRun(shape.bits.data() + shapeRowBytes * (run.y - c.y0), run.x0 - c.x0, run.x1 - c.x0);
        }
        shape.key = ShapeKey(w, h, shape.bits);
        std::vector<std::uint32_t>& same = shapesByKey[shape.key];
        // The number a new shape would get; it stays so unless an identical shape is found.
        std::uint32_t index = static_cast<std::uint32_t>(page.shapes.size());
        for (const std::uint32_t candidate : same) {
            const Jbig2Shape& other = page.shapes[candidate];
            // Width is compared as well as bits, since widths 9 and 10 both take two bytes a row.
            if (other.width == w && other.height == h && other.bits == shape.bits) {
                index = candidate;
                break;
            }
        }
        if (index == page.shapes.size()) {
            same.push_back(index);
            page.shapes.push_back(std::move(shape));
        }
        page.placements.push_back({index, c.x0, c.y0});
    }

    if (!residual.empty()) {
        // Only the rows from the top to the bottom of the oversized components are coded, at full
        // width: rows 40 to 59 make a region 20 high placed at y = 40.
        const std::uint8_t* base = residual.data() + rowBytes * residualTop;
        page.residual = jbig2::GenericRegionData(
            [base, rowBytes](std::uint32_t y) { return base + rowBytes * y; }, width,
            residualBottom - residualTop + 1, 0, residualTop);
    }
    // Coded from the full bitmap, not the residual, so it shows the page without any symbols.
    page.generic = EncodeJbig2Generic(bits.data(), rowBytes, width, height, xPixelsPerMetre, yPixelsPerMetre);
    return page;
}

}  // namespace quorvel
