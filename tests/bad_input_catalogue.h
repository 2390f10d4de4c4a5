// The catalogue of bad and awkward inputs that both tools must survive.
#pragma once

#include <string>
#include <vector>

// One input and what both programs must make of it. An accepted row's raster
// is all 0x80 unless it says otherwise: grey 128 is a fixed point of both
// transforms, so lumasplit writes it back unchanged and lumamerge lists
// "128 128 128" for every pixel, and a framing error of even one byte shows.
struct catalogue_row {
    std::string name;
    std::string input;
    std::string error;  // rejected: the message after "<program>: "; empty when accepted
    int width = 0;      // accepted: the size both programs must read
    int height = 0;
    std::string split_raster;  // accepted: the raster lumasplit -freq 1 writes
    std::string merge_raster;  // accepted: the raster lumamerge writes (and lists)
};

const std::vector<catalogue_row>& bad_input_catalogue();
