// SPDX-License-Identifier: MIT
// Small builders for test images.
#include "tests/support/bytes.h"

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
