// SPDX-License-Identifier: MIT
// lumasplit: reads an RGB P6 image on standard input and writes it as Y/Cb/Cr,
// with full chroma or chroma shared by pairs or runs of four pixels.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "forward/forward.h"
#include "imageio/ppm.h"

namespace {

// Lines 2 to 4 are Shift_JIS: 0x81 0x45 is a katakana middle dot and
// 0x8F 0x6F 0x97 0xCD the word for "output". The literal is split after each
// escape that a following hex digit would otherwise extend.
constexpr char usage_text[] =
    "Usage: lumasplit -freq F  < in.ppm > out.ppm\n"
    "                    F: 1 \x81\x45\x81\x45\x81\x45" "4:4:4 \x8F\x6F\x97\xCD\n"
    "                    F: 2 \x81\x45\x81\x45\x81\x45" "4:2:2 \x8F\x6F\x97\xCD\n"
    "                    F: 3 \x81\x45\x81\x45\x81\x45" "4:1:1 \x8F\x6F\x97\xCD\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 1;
}

// The value after -freq, read as atoi reads it ("2x" is 2, "x2" is 0), except
// that a value beyond int is not wrapped into a valid mode.
int sampling_mode(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

void convert(ppm_input& in, ppm_output& out, int mode)
{
    const image_header header = ppm_read_header(in);
    const int w = header.width;
    const int h = header.height;
    raster ycc;
    {
        const raster rgb = ppm_read_raster(in, w, h);
        // Any other mode, 1 included, keeps full chroma.
        const int group = mode == 2 ? 2 : mode == 3 ? 4 : 1;
        const double* m = forward_matrix;
        ycc = lumasplit_decimated(rgb.get(), w, h, group, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }
    ppm_write_image(out, w, h, ycc);
    // Released before the close: pages lent to a pipe then belong to it alone.
    ycc.reset();
    ppm_close_output(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0)
        return usage();
    int mode = 1;  // a first argument other than -freq sets no mode: full chroma
    if (std::strcmp(argv[1], "-freq") == 0) {
        if (argc < 3)
            return usage();
        mode = sampling_mode(argv[2]);
    }
    ppm_set_program_name("lumasplit");
    // Static: the input buffer is too large for the stack, and needs no heap.
    static ppm_input in{0};
    static ppm_output out{1};
    try {
        convert(in, out, mode);
    } catch (const std::bad_alloc&) {
        std::fputs("lumasplit: out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumasplit: %s\n", e.what());
        return 1;
    }
    return 0;
}
