/*
 * Loads two ICC profiles from fixed system paths and validates ICC headers. Srgb and Cmyk each own
 * a function-local static record, which Get has Load fill before returning a reference into it.
 * Load accepts a file only if Check reads the expected colour space from its header, so a bad file
 * leaves the bytes empty and a reason set. Check and Components keep no state and also serve
 * callers holding their own bytes.
 */
#include "pdf/IccProfiles.h"

#include <cstdio>
#include <mutex>

namespace quorvel {

const char* const IccProfiles::kSrgbPath = "/usr/share/color/icc/sRGB.icc";
const char* const IccProfiles::kSrgbPackage = "icc-profiles-free";
const char* const IccProfiles::kCmykPath = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
const char* const IccProfiles::kCmykPackage = "libgs-common";

namespace {

// Profiles are small (a few kilobytes); anything past this is not one of ours.
constexpr long kMaxProfile = 4 << 20;

struct LoadedProfile {
    std::once_flag once;
    std::vector<std::uint8_t> bytes;
    std::string why;
};

void Load(LoadedProfile& profile, const char* path, const char* package, const char* space) {
    // A failure is kept as well: returning early still completes the once flag, so a file
    // installed later is not noticed by this process. Concurrent callers wait here, and afterwards
    // nothing writes the record, so references to it can be read without a lock.
    std::call_once(profile.once, [&] {
        const std::string missing = std::string("the colour profile ") + path + " (Debian package " + package + ")";
        std::FILE* file = std::fopen(path, "rb");
        if (!file) {
            profile.why = missing + " cannot be read";
            return;
        }
        // Stays empty after a failed seek, a size outside 1..kMaxProfile or a short read; Check
        // then returns "", which matches no space.
        std::vector<std::uint8_t> bytes;
        if (std::fseek(file, 0, SEEK_END) == 0) {
            const long size = std::ftell(file);
            if (size > 0 && size <= kMaxProfile && std::fseek(file, 0, SEEK_SET) == 0) {
                bytes.resize(static_cast<std::size_t>(size));
                if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
            }
        }
        std::fclose(file);
        if (IccProfiles::Check(bytes) != space) {
            profile.why = missing + " is not a " + space + " profile";
            return;
        }
        profile.bytes = std::move(bytes);
    });
}

const std::vector<std::uint8_t>& Get(LoadedProfile& profile, const char* path, const char* package,
                                     const char* space, std::string* why) {
    Load(profile, path, package, space);
    // Overwrites the caller's text on success too, with an empty string.
    if (why) *why = profile.why;
    return profile.bytes;
}

// Widening before the shift keeps a first byte of 0x80 or more out of the sign bit of int. Bytes
// 00 00 0C 48 give 3144.
std::uint32_t Big32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

const std::vector<std::uint8_t>& IccProfiles::Srgb(std::string* why) {
    static LoadedProfile profile;
    return Get(profile, kSrgbPath, kSrgbPackage, "RGB ", why);
}

const std::vector<std::uint8_t>& IccProfiles::Cmyk(std::string* why) {
    static LoadedProfile profile;
    return Get(profile, kCmykPath, kCmykPackage, "CMYK", why);
}

std::string IccProfiles::Check(const std::uint8_t* bytes, std::size_t size) {
    // The header is 128 bytes and a tag count follows it.
    if (bytes == nullptr || size < 132 || Big32(bytes) != size) return {};
    if (bytes[36] != 'a' || bytes[37] != 'c' || bytes[38] != 's' || bytes[39] != 'p') return {};
    if (bytes[8] < 2 || bytes[8] > 4) return {};
    // Input, display, output and colour space profiles describe colours; links and abstract
    // profiles do not.
    const std::string deviceClass(reinterpret_cast<const char*>(bytes + 12), 4);
    if (deviceClass != "scnr" && deviceClass != "mntr" && deviceClass != "prtr" && deviceClass != "spac") return {};
    // Always four characters, so RGB keeps its trailing space, which Load and Components compare.
    return std::string(reinterpret_cast<const char*>(bytes + 16), 4);
}

int IccProfiles::Components(const std::string& colourSpace) {
    if (colourSpace == "GRAY") return 1;
    if (colourSpace == "RGB ") return 3;
    if (colourSpace == "CMYK") return 4;
    return 0;
}

}  // namespace quorvel
