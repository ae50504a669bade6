// The table of image file names that front ends offer, checked against what the converter takes:
// every listed extension reaches a decoder (a broken file then fails for its content, not for
// its type), and a name the table refuses is refused by the converter too.
#include <gtest/gtest.h>

#include "pdf/ImageFileTypes.h"
#include "sources/raster/TiffPageCount.h"
#include "raster/TiffFixtures.h"
#include "support/ConvertSupport.h"

namespace quorvel::test {
namespace {

// Only the text after the last dot of the last path part decides. "archive.tif.gz" is judged by
// its "gz", and the dot in "folder.tif/readme" belongs to the folder, so both are refused. A bare
// "tif" and a name ending in its dot have no extension.
TEST(ImageFileTypesTest, NamesAreJudgedByTheLastExtensionInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"x.TIFF", true},           {"scan.tif", true},       {"a/b.JpEg", true},  {"photo.jpg", true},
        {"p.PNG", true},            {"old.Bmp", true},        {"notes.txt", false}, {"archive.tif.gz", false},
        {"folder.tif/readme", false}, {"tif", false},         {"", false},          {"name.", false},
        {"IMG_0001.HEIC", true},      {"clip.avif", true},    {"scan.J2K", true},   {"map.jpx", true},
        {"scan.PBM", true},         {"g.pgm", true},          {"c.Ppm", true},      {"any.PNM", true},
        {"anim.GIF", true},         {"web.WebP", true},       {"x.webp.txt", false},
        {"IMG_1.JFIF", true},       {"a.jpe", true},          {"IMG_2.MPO", true},  {"old.Dib", true},
        {"cs.j2c", true},           {"x.JPF", true},          {"x.jpc", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsImageFileName(name), expected) << name;
}

TEST(ImageFileTypesTest, EveryListedExtensionReachesADecoderAndOthersAreRefused) {
    TempDir dir;
    std::vector<std::string> listed;
    for (const ImageFormat& format : ImageFormats()) {
        for (const std::string& ext : format.extensions) {
            std::string upper = ext;
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // values, which a plain char can hold.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& e : {ext, upper}) {
                // The running number comes before the extension, so the lower and upper case files
                // stay two files even where the file system ignores case. No dot is added here:
                // each listed extension has to bring its own.
                listed.push_back(dir.File("broken" + std::to_string(listed.size()) + e));
                WriteFile(listed.back(), "not an image");
            }
        }
    }
    const std::string other = dir.File("broken.psd");
    WriteFile(other, "not an image");
    std::vector<std::string> inputs = listed;
    // The refused file goes in last, so that its reason is the last one in reporter.skipped.
    inputs.push_back(other);
    RecordingReporter reporter;
    Convert(dir, inputs, reporter);
    // Each input must give exactly one reason, in input order, or the indexing below would pair
    // reasons with the wrong files.
    ASSERT_EQ(reporter.skipped.size(), inputs.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(reporter.skipped[i].find("unsupported file type"), std::string::npos) << reporter.skipped[i];
    }
    EXPECT_NE(reporter.skipped.back().find("unsupported file type"), std::string::npos) << reporter.skipped.back();
}

// Zero stands both for a file that is not a TIFF and for one that does not exist; neither is
// reported in another way.
TEST(TiffPageCountTest, CountsPagesWithoutDecodingAndGivesZeroForOtherFiles) {
    TempDir dir;
    TiffSpec page;
    FillPattern(page);
    WriteTiff(dir.File("three.tif"), {page, page, page});
    WriteFile(dir.File("text.tif"), "not a TIFF");
    EXPECT_EQ(TiffPageCount(dir.File("three.tif")), 3u);
    EXPECT_EQ(TiffPageCount(dir.File("text.tif")), 0u);
    EXPECT_EQ(TiffPageCount(dir.File("missing.tif")), 0u);
}

}  // namespace
}  // namespace quorvel::test
