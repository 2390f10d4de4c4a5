// SPDX-License-Identifier: MIT
// lumasplit: reads an RGB P6 image on standard input and writes it as Y/Cb/Cr,
// with full chroma or chroma shared by pairs or runs of four pixels.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imageio/ppm.h"
#include "luma_config.h"
#include "tool/tool.h"
#include "tool/tool_system.h"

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
    // Shift_JIS shows as mojibake on a UTF-8 terminal: a person there gets a
    // pointer to the same help in plain text.
    if (is_terminal(2))
        std::fputs("lumasplit: the lines above are Shift_JIS; lumasplit --help shows the help in plain text\n", stderr);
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
    "  -h         the usage text on standard error, status 1 (its last three\n"
    "             lines are Shift_JIS, shown garbled on a UTF-8 terminal)\n"
    "  --help     this help\n"
    "  --version  the version\n"
    "\n"
    "lumamerge turns the result back into RGB. See man lumasplit.\n";

int version()
{
    static const char text[] = "lumasplit " LUMA_VERSION "\n";
    return tool_print(text, sizeof text - 1);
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

// Warns when the value after -freq is taken otherwise than it reads: not 1,
// 2 or 3 (any of them gives full chroma), or with characters after the
// number that were ignored.
void warn_about_mode(const char* text, int mode)
{
    const char* shown = *text == '\0' ? "\"\"" : text;
    if (mode < 1 || mode > 3) {
        tool_warnf("-freq %s is not 1, 2 or 3; full chroma (4:4:4)", shown);
        return;
    }
    char* rest = nullptr;
    std::strtol(text, &rest, 10);
    for (const char* p = rest; *p != '\0'; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) {
            tool_warnf("-freq %s reads as %d (%s); the rest, \"%s\", was ignored", text, mode,
                       mode == 2 ? "4:2:2" : mode == 3 ? "4:1:1" : "4:4:4", rest);
            return;
        }
}

}  // namespace

int main(int argc, char** argv)
{
    tool_start("lumasplit");
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0)
        return usage();
    if (std::strcmp(argv[1], "--help") == 0)
        return tool_print(help_text, sizeof help_text - 1);
    if (std::strcmp(argv[1], "--version") == 0)
        return version();
    const bool freq = std::strcmp(argv[1], "-freq") == 0;
    if (freq && argc < 3)
        return usage();
    if (!freq && argv[1][0] == '-') {
        tool_reportf("unknown option %s; %s", argv[1], usage_line);
        return 1;
    }
    // Any argument but the option and its value that names a path is most
    // likely the input, given without "<".
    const int first_other = freq ? 3 : 1;
    if (tool_refuse_paths(argv + first_other, argc - first_other, usage_line))
        return 1;
    int mode = 1;  // a first argument that is no option sets no mode: full chroma
    if (freq) {
        mode = sampling_mode(argv[2]);
        warn_about_mode(argv[2], mode);
    } else {
        tool_warnf("%s is not an option (-freq F chooses the sampling); full chroma (4:4:4)", argv[1]);
    }
    return tool_run("standard input is a terminal; expected an RGB PPM image, e.g. lumasplit -freq 1 < in.ppm > out.ppm",
                    forward_stage(mode));
}
