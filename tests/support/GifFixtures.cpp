/*
 * Turns a list of frames into a GIF file through libgif's encoder, in the order the format wants:
 * screen descriptor with the global table, then for each frame an optional control extension, its
 * image descriptor and its rows. Colour lists become libgif map objects that are freed once their
 * descriptor is written. A failed open, put or close stops the writing at once as a fatal gtest
 * failure.
 */
#include "support/GifFixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace quorvel::test {
namespace {

// The map object of `colours`, padded with black to a power of two as GIF requires.
ColorMapObject* MapOf(GifColours colours) {
    // A null map tells libgif that there is no table here, which leaves a frame with the global
    // one.
    if (colours.empty()) return nullptr;
    // Two entries are the smallest table; five colours grow it over 2 and 4 to 8, with three black
    // entries.
    std::size_t size = 2;
    while (size < colours.size()) size *= 2;
    colours.resize(size, GifColorType{0, 0, 0});
    return GifMakeMapObject(static_cast<int>(size), colours.data());
}

}  // namespace

void WriteGif(const std::string& path, int width, int height, const GifColours& global,
              const std::vector<GifFrame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr) << error;
    EGifSetGifVersion(gif, true);
    ColorMapObject* globalMap = MapOf(global);
    ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, globalMap), GIF_OK);
    GifFreeMapObject(globalMap);
    for (const GifFrame& f : frames) {
        // The control extension applies to the image that follows it, so it must precede the
        // descriptor.
        if (f.disposal != DISPOSAL_UNSPECIFIED || f.transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{f.disposal, false, 10, f.transparent};
            GifByteType extension[4];
            const std::size_t size = EGifGCBToExtension(&control, extension);
            ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), extension), GIF_OK);
        }
        ColorMapObject* localMap = MapOf(f.local);
        // libgif 5.2 drops (and never frees) the previous frame's local map when a frame has none.
        if (!localMap && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ASSERT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, localMap), GIF_OK);
        GifFreeMapObject(localMap);
        std::vector<int> order;
        // The four GIF interlace passes: a height of 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int y = start; f.interlaced && y < f.height; y += step) order.push_back(y);
        }
        for (int k = 0; k < f.height; ++k) {
            std::vector<GifPixelType> row(f.indices.begin() + (f.interlaced ? order[k] : k) * f.width,
                                          f.indices.begin() + ((f.interlaced ? order[k] : k) + 1) * f.width);
            ASSERT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
        }
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK) << error;
}

}  // namespace quorvel::test
