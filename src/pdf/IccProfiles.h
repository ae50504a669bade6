#pragma once
// The ICC colour profiles an archival (PDF/A) document embeds, read from files of Debian packages
// at run time, once per process:
//  * sRGB (icc-profiles-free: /usr/share/color/icc/sRGB.icc), the output intent of every archival
//    document, which gives DeviceRGB and DeviceGray images their meaning;
//  * a CMYK profile (libgs-common: /usr/share/color/icc/ghostscript/ps_cmyk.icc) for CMYK images
//    whose file carries no profile of its own: Ghostscript's small (5 KB) PostScript-style
//    profile. Single inks and black come out as viewers show plain CMYK; mixed mid-tone inks
//    come out lighter than the plain multiplication viewers apply to CMYK data without a profile.
//
// Profiles found inside image files (a JPEG's APP2 chunks, a TIFF's ICC tag) are checked with
// IccProfiles::Check before they are embedded in their place.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class IccProfiles {
public:
    // The package files (absolute paths) and the packages that hold them, for messages and docs.
    static const char* const kSrgbPath;
    static const char* const kSrgbPackage;
    static const char* const kCmykPath;
    static const char* const kCmykPackage;

    // The profile's bytes; empty when its file is missing or is not a profile of that colour
    // space (`why` then says which file and which package). Read on first use, then kept.
    static const std::vector<std::uint8_t>& Srgb(std::string* why = nullptr);
    static const std::vector<std::uint8_t>& Cmyk(std::string* why = nullptr);

    // The profile's colour space from its header ("RGB ", "CMYK", "GRAY", ...) when `bytes` hold
    // a whole ICC profile (the header's size equals the byte count, the 'acsp' signature is in
    // place, the version is 2.x to 4.x and the class is input, display, output or colour space);
    // empty otherwise.
    static std::string Check(const std::uint8_t* bytes, std::size_t size);
    static std::string Check(const std::vector<std::uint8_t>& bytes) { return Check(bytes.data(), bytes.size()); }
    // The number of colour components of a colour space Check returns (0 for one PDF cannot use).
    static int Components(const std::string& colourSpace);
};

}  // namespace quorvel
