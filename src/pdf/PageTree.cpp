// The page tree, Catalog and outlines of a document. Leaf Pages nodes hold up to 10 pages, every
// level above holds up to 25 nodes of the level below, until one node, the root, remains. Every
// node carries /Count (the pages beneath it), intermediate ones included.
#include <cstdio>

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"

namespace quorvel {

// Reserves the object number of the leaf node for the page about to be added, so it runs once per
// page, before AddPage grows pages_. Sizes 0, 10 and 20 each open a new leaf; pages in between
// share the last one. RollBack shortens leafPagesNodes_ too, so a page taken back at such a
// boundary leaves no spare leaf.
std::int32_t PdfDocument::PageParent() {
    if (pages_.size() % 10 == 0) leafPagesNodes_.push_back(NextObjectNumber());
    return leafPagesNodes_.back();
}

// Fills `counts` in step with leafPagesNodes_ and returns the numbers of the level above, reserved
// but not yet written. 23 pages give counts 10, 10, 3 and one parent; 260 pages give 26 leaves and
// two parents. With no page, the single parent still becomes a root, with empty /Kids.
std::vector<std::int32_t> PdfDocument::WriteLeafPagesNodes(std::vector<std::int64_t>& counts) {
    const std::size_t n = pages_.size();
    std::vector<std::int32_t> parents{NextObjectNumber()};
    std::int32_t parent = parents.back();
    std::size_t i = 0;
    counts.clear();
    for (std::size_t j = 0; j < leafPagesNodes_.size(); ++j) {
        if (j > 0 && j % 25 == 0) {
            parents.push_back(NextObjectNumber());
            parent = parents.back();
        }
        RecordOffset(leafPagesNodes_[j]);
        const std::size_t c = n - i <= 10 ? n - i : 10;
        counts.push_back(static_cast<std::int64_t>(c));
        Printf("%ld 0 obj\r<</Type/Pages\n/Count %ld\n", static_cast<long>(leafPagesNodes_[j]),
               static_cast<long>(c));
        stream_->Write("/Kids[");
        while (i < n) {
            Printf("%ld 0 R\n", static_cast<long>(pages_[i]->objectNumber));
            ++i;
            // Must break at the same multiple of ten as PageParent, or a page would be listed
            // under a leaf other than the one it was given.
            if (i % 10 == 0) break;
        }
        Printf("]\r/Parent %ld 0 R", static_cast<long>(parent));
        stream_->Write("\r>>\nendobj\n");
    }
    return parents;
}

// Writes `nodes` over `children`, then calls itself with `nodes` as the children until a single
// node is left. For 26 leaves under two nodes, the first pass counts 250 and up to 10 pages, and
// the second writes the root.
void PdfDocument::WritePagesLevel(const std::vector<std::int32_t>& children,
                                  const std::vector<std::int64_t>& childCounts,
                                  const std::vector<std::int32_t>& nodes) {
    const bool root = nodes.size() == 1;
    std::vector<std::int32_t> next;
    std::vector<std::int64_t> counts;
    std::int32_t q = 0;
    // The root reserves no parent number: WriteXref lists offsets by position alone, so a number
    // without an object would shift every later entry.
    if (!root) {
        q = NextObjectNumber();
        next.push_back(q);
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Nodes change parent every 25, matching where the next call ends each /Kids array.
        if (!root && i > 0 && i % 25 == 0) {
            q = NextObjectNumber();
            next.push_back(q);
        }
        RecordOffset(nodes[i]);
        Printf("%ld 0 obj\r<</Type/Pages\r/Kids[ ", static_cast<long>(nodes[i]));
        std::int64_t count = 0;
        while (j < children.size()) {
            Printf("%ld 0 R\r", static_cast<long>(children[j]));
            count += childCounts[j];
            ++j;
            if (j % 25 == 0) break;
        }
        counts.push_back(count);
        if (!root) {
            // Archival documents put endobj on a line of its own.
            Printf(pdfa ? "]\r/Count %lld\r/Parent %ld 0 R\r>>\rendobj\r" : "]\r/Count %lld\r/Parent %ld 0 R\r>>endobj\r",
                   static_cast<long long>(count), static_cast<long>(q));
        } else {
            Printf(pdfa ? "]\r/Count %ld >>\rendobj\r" : "]\r/Count %ld >>endobj\r", static_cast<long>(imageCount_));
        }
    }
    if (root) {
        WriteCatalog(nodes.front());
    } else {
        WritePagesLevel(nodes, counts, next);
    }
}

std::string PdfDocument::BookmarkTitle(BookmarkMode mode, std::size_t k, const std::string& path, int pageInFile) {
    if (mode == BookmarkMode::PageNumber) return "Page " + std::to_string(k + 1);
    std::string name = path;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Cuts at the first dot: "scans/report.v2.tif" with pageInFile 2 becomes "report (3)", while
    // the file's first page, 0, gets no suffix.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    if (pageInFile > 0) name += " (" + std::to_string(pageInFile + 1) + ")";
    return name;
}

void PdfDocument::WriteCatalog(std::int32_t root) {
    catalogObject_ = NextObjectNumber();
    RecordOffset(catalogObject_);
    Printf("%ld 0 obj\n<</Type/Catalog\n/Pages ", static_cast<long>(catalogObject_));
    Printf("%ld 0 R\n", static_cast<long>(root));
    if (pdfa) WriteArchivalCatalogEntries();
    const auto mode = static_cast<std::int32_t>(bookmarkMode);
    if (mode > 0) {
        const BookmarkMode titles = mode == 1 ? BookmarkMode::PageNumber : BookmarkMode::FileName;
        stream_->Write("/PageMode/UseOutlines\n");
        const std::size_t b = bookmarks_.size();
        if (b >= 2) {
            const std::int32_t o = NextObjectNumber();
            Printf("/Outlines %ld 0 R\n>>\n", static_cast<long>(o));
            stream_->Write("endobj\n");
            RecordOffset(o);
            // /First and /Last are computed ahead, so the entries must take the b numbers right
            // after o: with o = 40 and b = 3, 41 to 43.
            Printf("%ld 0 obj\n<</Type/Outlines/Count %ld\n/First %ld 0 R\n/Last %ld 0 R\n>>\nendobj\n",
                   static_cast<long>(o), static_cast<long>(b), static_cast<long>(o + 1),
                   static_cast<long>(o + static_cast<std::int32_t>(b)));
            for (std::size_t k = 0; k < b; ++k) {
                const std::int32_t e = NextObjectNumber();
                RecordOffset(e);
                const std::string title = PdfTextString(BookmarkTitle(titles, k, bookmarks_[k].path, bookmarks_[k].pageInFile));
                // The null coordinates and zero zoom keep the reader's current position and
                // magnification.
                Printf("%ld 0 obj\n<</Parent %ld 0 R\n/Dest[%ld 0 R/XYZ null null 0]\n/Title(%s)\n",
                       static_cast<long>(e), static_cast<long>(o),
                       static_cast<long>(bookmarks_[k].pageObjectNumber), title.c_str());
                if (k > 0) Printf("/Prev %ld 0 R\n", static_cast<long>(e - 1));
                if (k + 1 < b) Printf("/Next %ld 0 R\n>>\nendobj\n", static_cast<long>(e + 1));
            }
        }
    }
    // Closes whichever dictionary is still open: the last outline entry, which has no /Next, or
    // the catalog itself when no outline was written.
    stream_->Write(">>\nendobj\n");
}

}  // namespace quorvel
