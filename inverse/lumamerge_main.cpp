// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include <cstring>

#include "luma_config.h"
#include "tool/tool.h"

namespace {

constexpr char usage_line[] = "usage: lumamerge < in.ppm > out.ppm";

constexpr char help_text[] =
    "usage: lumamerge < in.ppm > out.ppm\n"
    "\n"
    "Reads a Y/Cb/Cr binary PPM (P6) image, as lumasplit writes it in any\n"
    "sampling, on standard input and writes it back as RGB on standard output,\n"
    "followed by one line \"R G B\" for every pixel, rows top to bottom.\n"
    "\n"
    "  --help     this help\n"
    "  --version  the version\n"
    "\n"
    "There are no other options. See man lumamerge.\n";

constexpr char version_text[] = "lumamerge " LUMA_VERSION "\n";

}  // namespace

// Only --help and --version first mean anything; other arguments are
// ignored, unless one names a path: the input given without "<".
int main(int argc, char** argv)
{
    tool_start("lumamerge");
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0)
        return tool_print(help_text, sizeof help_text - 1);
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0)
        return tool_print(version_text, sizeof version_text - 1);
    if (tool_refuse_paths(argv + 1, argc - 1, usage_line))
        return 1;
    return tool_run("standard input is a terminal; expected a Y/Cb/Cr PPM image, e.g. lumamerge < in.ppm > out.ppm",
                    inverse_stage());
}
