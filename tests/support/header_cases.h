// SPDX-License-Identifier: MIT
// The header cases of tests/header_cases.txt, read once for every harness
// that loops over them: the reader's unit test, the whole-program catalogue
// and the fuzz seeds.
#pragma once

#include <string>
#include <vector>

struct header_case {
    std::string name;
    std::string input;  // the whole input, raster and tail included
    std::string error;  // refused: the message after "<program>: "; empty when accepted
    // Accepted:
    int width = 0;
    int height = 0;
    std::string raster;        // what the reader returns
    std::string tail;          // what follows the raster, left to the next reader
    std::string split_raster;  // what lumasplit -freq 1 writes
    std::string merge_raster;  // what lumamerge writes (and lists)
    // The warnings both programs write on standard error, each the text
    // after "<program>: warning: ", in order.
    std::vector<std::string> warnings;
};

// The cases of the file at `path`; throws std::runtime_error naming the line
// of a case that cannot be read.
std::vector<header_case> read_header_cases(const std::string& path);
