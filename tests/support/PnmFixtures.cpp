/*
 * Collects the header and samples in one string and writes it in one go; the left third holds two
 * flat blocks, one above the other, and the rest a ramp.
 */
#include "support/PnmFixtures.h"

#include "support/TestSupport.h"

namespace quorvel::test {

std::string WriteTestPnm(const std::string& path, int width, int height, bool colour) {
    std::string bytes = std::string(colour ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) +
                        "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 3, top = y < height / 2;
            // Each term stays below 255, so their mean fits a byte: at 100 by 50, x = 50 and y =
            // 25 give (127 + 127) / 2 = 127.
            const int ramp = (x * 255 / width + y * 255 / height) / 2;
            if (colour) {
                bytes += static_cast<char>(left ? (top ? 230 : 20) : ramp);
                bytes += static_cast<char>(left ? (top ? 40 : 180) : 255 - ramp);
                bytes += static_cast<char>(left ? (top ? 30 : 60) : (x * 7) & 0xFF);
            } else {
                bytes += static_cast<char>(left ? (top ? 10 : 200) : ramp);
            }
        }
    }
    WriteFile(path, bytes);
    return path;
}

}  // namespace quorvel::test
