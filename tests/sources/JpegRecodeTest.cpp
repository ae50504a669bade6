// Lossless re-coding of JPEG streams: the same samples from fewer bytes, the markers that decide
// the colours kept and the rest dropped, and the original kept when its data are damaged.
#include <gtest/gtest.h>

#include "sources/JpegRecode.h"
#include "support/JpegFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

std::string Recode(const std::string& jpeg) {
    const std::vector<std::uint8_t> recoded = RecodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    return std::string(recoded.begin(), recoded.end());
}

// The segments before the first scan that tell a decoder or viewer something about the colours,
// and the ones a re-coding drops, in order: "JFIF", "Adobe2" (with its transform), "ICC", "Exif",
// "COM".
std::string Markers(const std::string& jpeg) {
    std::string found;
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xDA) break;
        const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        const std::string body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xE0 && body.starts_with(std::string("JFIF\0", 5))) found += "JFIF ";
        if (marker == 0xEE && body.starts_with("Adobe")) found += "Adobe" + std::to_string(body[11]) + " ";
        if (marker == 0xE2 && body.starts_with(std::string("ICC_PROFILE\0", 12))) found += "ICC ";
        if (marker == 0xE1 && body.starts_with("Exif")) found += "Exif ";
        if (marker == 0xFE) found += "COM ";
        at += 2 + length;
    }
    return found;
}

// The stream with a segment put right after its JFIF segment (or its start-of-image marker when it
// has none), where writers put them.
std::string WithSegment(const std::string& jpeg, unsigned marker, const std::string& body) {
    std::size_t at = 2;
    if (static_cast<unsigned char>(jpeg[3]) == 0xE0) {
        at = 4 + ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[4])) << 8) | static_cast<unsigned char>(jpeg[5]));
    }
    const std::string segment = {'\xFF', static_cast<char>(marker), static_cast<char>((body.size() + 2) >> 8),
                                 static_cast<char>((body.size() + 2) & 0xFF)};
    return jpeg.substr(0, at) + segment + body + jpeg.substr(at);
}

TEST(JpegRecode, SameSamplesFromFewerBytesWithTheColourMarkersKept) {
    test::TempDir dir;
    const struct Case {
        const char* kind;
        bool jfif;
        const char* markers;  // what the re-coded stream keeps
    } cases[] = {
        {"ycbcr", true, "JFIF "},  {"ycbcr", false, ""},     {"gray", true, "JFIF "},
        {"rgb", false, "Adobe0 "}, {"cmyk", false, "Adobe0 "}, {"ycck", false, "Adobe2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.jfif ? " with JFIF" : ""));
        test::JpegSpec spec;
        spec.width = 96;
        spec.height = 64;
        spec.kind = c.kind;
        spec.jfif = c.jfif;
        const std::string original = test::WriteTestJpeg(dir.File("in.jpg"), spec);
        const std::string recoded = Recode(original);
        ASSERT_FALSE(recoded.empty());
        EXPECT_LT(recoded.size(), original.size());
        EXPECT_EQ(Markers(recoded), c.markers);
        int components = 0, recodedComponents = 0;
        const std::vector<std::uint8_t> samples = test::DecodeJpegSamples(original, components);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(test::DecodeJpegSamples(recoded, recodedComponents), samples);
        EXPECT_EQ(recodedComponents, components);
    }
}

TEST(JpegRecode, ProfileKeptExifAndCommentsDropped) {
    test::TempDir dir;
    test::JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    std::string original = test::WriteTestJpeg(dir.File("in.jpg"), spec);
    const std::string profile = std::string("ICC_PROFILE\0\1\1", 14) + std::string(3000, '\x5A');
    original = WithSegment(original, 0xFE, "a comment");
    original = WithSegment(original, 0xE2, profile);
    original = test::WithExifSegment(original, test::ExifBlock(6) + std::string(5000, '\0'));
    ASSERT_EQ(Markers(original), "JFIF Exif ICC COM ");
    const std::string recoded = Recode(original);
    ASSERT_FALSE(recoded.empty());
    EXPECT_EQ(Markers(recoded), "JFIF ICC ");
    EXPECT_NE(recoded.find(profile), std::string::npos);  // whole, as it was
    int components = 0;
    EXPECT_EQ(test::DecodeJpegSamples(recoded, components), test::DecodeJpegSamples(original, components));
}

TEST(JpegRecode, OriginalKeptWhenItsDataAreDamagedOrNotAJpeg) {
    test::TempDir dir;
    test::JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    const std::string good = test::WriteTestJpeg(dir.File("in.jpg"), spec);
    const std::size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    std::string garbled = good;
    for (std::size_t i = scan + 40; i < scan + 60; ++i) garbled[i] = '\xFF';  // markers inside the data
    for (const std::string& bad : {good.substr(0, good.size() / 2) + "\xFF\xD9", garbled, std::string("not a jpeg")}) {
        EXPECT_TRUE(Recode(bad).empty());
    }
}

}  // namespace
}  // namespace quorvel
