// SPDX-License-Identifier: MIT
// Small builders for test images: byte strings with P6 headers and rasters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a sequence of sample values, each 0..255.
std::string sample_bytes(const std::vector<int>& samples);

// "P6\n<w> <h>\n255\n" followed by the raster bytes.
std::string p6_image(int width, int height, const std::string& raster);

// All 2^24 sample triples, pixel n being (n >> 16, (n >> 8) & 255, n & 255):
// a 4096 x 4096 raster, built once.
const std::vector<std::uint8_t>& all_triples();
inline constexpr int all_triples_side = 4096;

