// SPDX-License-Identifier: MIT
// Writes the bad-input catalogue as seed corpora for the three fuzz targets.
#include <cstdio>
#include <string>

#include "tests/support/header_cases.h"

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

}  // namespace

// Usage: write_seeds <cases> <dir>; writes the header cases of <cases> as <dir>/read, <dir>/lumasplit, <dir>/lumamerge
// (which must exist). The lumasplit seeds carry the sampling mode in front,
// then, like the lumamerge seeds, the byte that picks a file or a pipe.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: write_seeds <cases> <dir>\n", stderr);
        return 2;
    }
    const std::string dir = argv[2];
    int n = 0;
    for (const header_case& row : read_header_cases(argv[1])) {
        const std::string input = row.input.substr(0, seed_max);
        const std::string name = "/row" + std::to_string(n++);
        bool ok = write_seed(dir + "/read" + name, input);
        // One byte in front picks a file or a pipe for standard input.
        for (char kind : {'\0', '\1'}) {
            const std::string tag = std::to_string(kind);
            ok = ok && write_seed(dir + "/lumamerge" + name + "-" + tag, kind + input);
            for (char mode : {'\1', '\2', '\3'})
                ok = ok && write_seed(dir + "/lumasplit" + name + "-" + std::to_string(mode) + tag, std::string{mode, kind} + input);
        }
        if (!ok) {
            std::perror(dir.c_str());
            return 1;
        }
    }
    return 0;
}
