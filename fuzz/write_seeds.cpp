// SPDX-License-Identifier: MIT
// Writes the bad-input catalogue and the stream driver's shapes as seed
// corpora for the three fuzz targets.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/header_cases.h"
#include "tests/support/stream_cases.h"

namespace {

// Seeds past this size would raise libFuzzer's input length for every run;
// the long-line rows are kept as their first bytes, which still end in a cut.
constexpr std::size_t seed_max = 8192;

bool write_seed(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The bytes in front of standard input that pick how the driver runs, as
// fuzz/pipeline.h reads them: a file or a pipe, 1 to 4 workers, a kernel set
// (an index into those the CPU runs), an image block and a listing block (0:
// the tools' own).
std::string driver_bytes(bool piped, unsigned workers, unsigned kernel, std::size_t block, std::size_t listing_block)
{
    const unsigned first = (piped ? 1u : 0u) | (workers - 1) << 1 | kernel << 3;
    return {static_cast<char>(first), static_cast<char>(block), static_cast<char>(listing_block)};
}

// Writes `input` as seeds of all three targets, lumasplit's in every mode.
bool write_seeds(const std::string& dir, const std::string& name, const std::string& input, unsigned workers,
                 unsigned kernel, std::size_t block, std::size_t listing_block)
{
    bool ok = write_seed(dir + "/read/" + name, input);
    for (const bool piped : {false, true}) {
        const std::string driver = driver_bytes(piped, workers, kernel, block, listing_block);
        const std::string tag = piped ? "-pipe" : "-file";
        ok = ok && write_seed(dir + "/lumamerge/" + name + tag, driver + input);
        for (const char mode : {'\1', '\2', '\3'})
            ok = ok && write_seed(dir + "/lumasplit/" + name + tag + "-" + std::to_string(mode), mode + driver + input);
    }
    return ok;
}

}  // namespace

// Usage: write_seeds <cases> <dir>; writes the header cases of <cases> and
// the driver's shapes as <dir>/read, <dir>/lumasplit, <dir>/lumamerge (which
// must exist).
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: write_seeds <cases> <dir>\n", stderr);
        return 2;
    }
    const std::string dir = argv[2];
    bool ok = true;
    // The header cases, with the driver run a different way for each.
    unsigned n = 0;
    for (const header_case& row : read_header_cases(argv[1])) {
        ok = ok && write_seeds(dir, "row" + std::to_string(n), row.input.substr(0, seed_max), 1 + n % 4, n, 4 * (n % 5),
                               n % 7);
        ++n;
    }
    // The shapes that reach the block edges, with their blocks, on several
    // workers, each sample distinct from its neighbours.
    n = 0;
    for (const stream_shape& s : stream_shapes) {
        const std::size_t bytes = 3 * static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
        std::string input = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
        if (input.size() + bytes > seed_max)
            continue;
        for (std::size_t i = 0; i < bytes; ++i)
            input += static_cast<char>(i * 37 + 11);
        ok = ok && write_seeds(dir, "shape" + std::to_string(n++), input, 4, 0, s.block, s.listing_block);
    }
    if (!ok) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
