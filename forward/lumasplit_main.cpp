// SPDX-License-Identifier: MIT
// lumasplit: reads an RGB P6 image on standard input and writes it as Y/Cb/Cr,
// with full chroma or chroma shared by pairs or runs of four pixels.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "imageio/ppm.h"
#include "luma_config.h"
#include "tool/tool.h"

namespace {

// Lines 2 to 4 are Shift_JIS: 0x81 0x45 is a katakana middle dot and
// 0x8F 0x6F 0x97 0xCD the word for "output". The literal is split after each
// escape that a following hex digit would otherwise extend.
constexpr char usage_text[] =
    "Usage: lumasplit -freq F  < in.ppm > out.ppm\n"
    "                    F: 1 \x81\x45\x81\x45\x81\x45" "4:4:4 \x8F\x6F\x97\xCD\n"
    "                    F: 2 \x81\x45\x81\x45\x81\x45" "4:2:2 \x8F\x6F\x97\xCD\n"
    "                    F: 3 \x81\x45\x81\x45\x81\x45" "4:1:1 \x8F\x6F\x97\xCD\n";

constexpr char usage_line[] = "usage: lumasplit -freq F < in.ppm > out.ppm";

int usage()
{
    std::fputs(usage_text, stderr);
    return 1;
}

// --help asks for help, so it is answered on standard output with success;
// the fixed usage text of -h and of no arguments stays as it is.
constexpr char help_text[] =
    "usage: lumasplit -freq F < in.ppm > out.ppm\n"
    "\n"
    "Reads an RGB binary PPM (P6) image on standard input and writes it as\n"
    "Y/Cb/Cr in the same container on standard output.\n"
    "\n"
    "  -freq 1    full chroma (4:4:4)\n"
    "  -freq 2    each pair of pixels shares its left pixel's chroma (4:2:2)\n"
    "  -freq 3    each run of four pixels shares its first pixel's chroma (4:1:1)\n"
    "             (any other value of F gives full chroma)\n"
    "  -h         the usage text on standard error, status 1\n"
    "  --help     this help\n"
    "  --version  the version\n"
    "\n"
    "lumamerge turns the result back into RGB. See man lumasplit.\n";

// Writes `text` to standard output: status 0, or 1 with a message when the
// write or the close fails.
int print(const char* text, std::size_t bytes)
{
    ppm_output out{1};
    try {
        ppm_write(out, text, bytes);
        ppm_close_output(out);
    } catch (const std::exception& e) {
        tool_report(e.what());
        return 1;
    }
    return 0;
}

int version()
{
    static const char text[] = "lumasplit " LUMA_VERSION "\n";
    return print(text, sizeof text - 1);
}

// The value after -freq, read in base 10 as atoi reads it ("2x" is 2, "x2"
// and "0x2" are 0), except that a value beyond int is not wrapped into a
// valid mode.
int sampling_mode(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv)
{
    tool_start("lumasplit");
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0)
        return usage();
    if (std::strcmp(argv[1], "--help") == 0)
        return print(help_text, sizeof help_text - 1);
    if (std::strcmp(argv[1], "--version") == 0)
        return version();
    int mode = 1;  // a first argument that is no option sets no mode: full chroma
    if (std::strcmp(argv[1], "-freq") == 0) {
        if (argc < 3)
            return usage();
        mode = sampling_mode(argv[2]);
    } else if (argv[1][0] == '-') {
        tool_reportf("unknown option %s; %s", argv[1], usage_line);
        return 1;
    } else if (struct stat st; stat(argv[1], &st) == 0) {
        // Most likely the input, given without "<".
        tool_reportf("%s is not an option; %s", argv[1], usage_line);
        return 1;
    }
    return tool_run("standard input is a terminal; expected an RGB PPM image, e.g. lumasplit -freq 1 < in.ppm > out.ppm",
                    forward_stage(mode));
}
