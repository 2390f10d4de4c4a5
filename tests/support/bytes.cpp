// SPDX-License-Identifier: MIT
// Small builders for test images.
#include "tests/support/bytes.h"

// Builds test images as raw bytes in memory; no raster length is checked against the header's
// width and height, so an empty raster yields the header alone.
std::string sample_bytes(const std::vector<int>& samples)
{
    std::string s;
    for (int v : samples)
        s.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    return s;
}

std::string p6_image(int width, int height, const std::string& raster)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + raster;
}

const std::vector<std::uint8_t>& all_triples()
{
    // The first call fills 48 MiB, which stays allocated until the program exits.
    static const std::vector<std::uint8_t> triples = [] {
        std::vector<std::uint8_t> t(3u << 24);
        for (std::uint32_t i = 0; i < (1u << 24); ++i) {
            // Each cast keeps the low 8 bits: i = 0x010203 gives 1, 2, 3.
            t[3 * i] = static_cast<std::uint8_t>(i >> 16);
            t[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
            t[3 * i + 2] = static_cast<std::uint8_t>(i);
        }
        return t;
    }();
    return triples;
}
