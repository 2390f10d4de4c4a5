// SPDX-License-Identifier: MIT
// The header rules of the P6 stream, apart from where the bytes come from:
// the stream reader feeds them lines from a descriptor, the library lines
// from a caller's buffer, so both accept and refuse alike, in the same words.
// Part of the core: nothing here does I/O, throws or allocates.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The format checks follow the printf that runs. MinGW's GCC reads `printf`
// as Microsoft's rules, which lack %zu; its C++ library has std::snprintf
// format by the C99 rules (MinGW's own stdio, __USE_MINGW_ANSI_STDIO),
// which gnu_printf checks.
#if defined(__MINGW32__)
#define LUMA_PRINTF_FORMAT gnu_printf
#else
#define LUMA_PRINTF_FORMAT printf
#endif

namespace luma {

// The two numbers of the size line.
struct image_header {
    int width;
    int height;
};

// The raster's byte count, 3 * width * height, for a width and height that
// are not negative. Both are below 2^31, so the count is below 3 * 2^62 and
// cannot wrap in 64 bits.
constexpr std::uint64_t image_bytes(int width, int height)
{
    return 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Whether an image of that size, with `before` bytes ahead of its raster
// (the library's header), fits in one object: at most PTRDIFF_MAX bytes,
// the most any object, or any difference of pointers, may span.
constexpr bool image_bytes_fit(int width, int height, std::uint64_t before = 0)
{
    constexpr auto limit = static_cast<std::uint64_t>(PTRDIFF_MAX);
    const std::uint64_t bytes = image_bytes(width, height);
    return bytes <= limit && before <= limit - bytes;
}

// Header lines are held in a buffer of this many bytes (newline not counted).
// Longer lines are consumed whole but only their first bytes are kept, so the
// two numbers of a size line must lie within them.
inline constexpr std::size_t ppm_line_max = 96;

// No real header line comes near this many bytes (newline not counted); a
// longer one is refused once its next byte is seen, so that an input with no
// newline in sight (/dev/zero) ends instead of being consumed for ever.
inline constexpr std::size_t ppm_line_limit = std::size_t{64} << 10;

// One header line as held: its first ppm_line_max bytes (newline not
// counted), whether it went on past them, and whether it went on past
// ppm_line_limit (it is then not consumed to its end).
struct ppm_header_line {
    char bytes[ppm_line_max];
    std::size_t kept;
    bool cut;
    bool too_long;
};

// Formats into out (room bytes, always terminated) the reason for refusing
// an input that starts with `magic` (its first magic_size bytes): the kind of
// file it is when it does not start as P6, for it is most likely that, and
// otherwise the text `format` gives.
void ppm_refusal(const char* magic, std::size_t magic_size, char* out, std::size_t room, const char* format,
                 std::va_list args) __attribute__((format(LUMA_PRINTF_FORMAT, 5, 0)));

// The same, with the format's arguments given directly.
void ppm_refusalf(const char* magic, std::size_t magic_size, char* out, std::size_t room, const char* format, ...)
    __attribute__((format(LUMA_PRINTF_FORMAT, 5, 6)));

enum class ppm_scan { header, ended, refused };

// The header lines as the scan took them, kept for what it ignores in them:
// warnings once the image is read, and the note that explains a refusal
// caused by a header not laid out on its lines (P6 4 2 255 on one line).
struct ppm_header_lines {
    int taken = 0;  // how many of magic, size and maxval line were taken
    ppm_header_line magic{};
    ppm_header_line size{};
    ppm_header_line maxval{};
    std::size_t size_end = 0;  // where the two numbers end in size.bytes
};

// Appends to the refusal in out (room bytes, terminated) what the lines
// taken so far explain: the magic line held more than P6, so the next line
// was taken as the size line; or the size line held more than the two
// numbers, so the next line was taken as the maxval line. Nothing for an
// input that does not start as P6, whose refusal names its kind instead.
void ppm_note_refusal(const ppm_header_lines& lines, const char* magic, std::size_t magic_size, char* out,
                      std::size_t room);

// The warnings for a header that was accepted with something ignored that
// changes what the image means: a magic other than P6, a magic line that
// held more, a size line that held more, a maxval other than 255. Calls
// `warn(text)` for each, at most two, in the order of the lines.
template <class Warn>
void ppm_header_warnings(const ppm_header_lines& lines, Warn warn);

// One warning each (false when there is none), into out (room bytes).
bool ppm_magic_warning(const ppm_header_lines& lines, char* out, std::size_t room);
bool ppm_size_warning(const ppm_header_lines& lines, char* out, std::size_t room);
bool ppm_maxval_warning(const ppm_header_lines& lines, char* out, std::size_t room);

template <class Warn>
void ppm_header_warnings(const ppm_header_lines& lines, Warn warn)
{
    char text[256];
    if (ppm_magic_warning(lines, text, sizeof text))
        warn(static_cast<const char*>(text));
    // A size line that held more explains its maxval line too.
    if (ppm_size_warning(lines, text, sizeof text) || ppm_maxval_warning(lines, text, sizeof text))
        warn(static_cast<const char*>(text));
}

// Scans the size line: two integers as "%d" reads them, each refused when
// it does not fit in int or is negative, or when it may run on past the
// bytes held of a cut line. On refusal returns false with the reason in out;
// otherwise `end` is where the two numbers end in line.bytes.
bool ppm_scan_size_line(const ppm_header_line& line, const char* magic, std::size_t magic_size, image_header& header,
                        char* out, std::size_t room, std::size_t& end);

// The refusal of a line longer than ppm_line_limit.
void ppm_refuse_long_line(const char* magic, std::size_t magic_size, char* out, std::size_t room);

// The header: a magic line (not examined), comment lines (first byte '#';
// an empty line is not one), the size line, the maxval line (not examined),
// none of them longer than ppm_line_limit. `next(line)` gives the next line
// (too_long set once it has gone past the limit), or false at the end of
// the input; the magic bytes may arrive with the first line. Returns the
// header, that the input ended first, or the refusal (its reason in out,
// with the note of ppm_note_refusal). `lines` receives the lines taken.
template <class NextLine>
ppm_scan ppm_scan_header(NextLine next, const char* magic, const std::size_t& magic_size, image_header& header,
                         char* out, std::size_t room, ppm_header_lines& lines)
{
    lines = ppm_header_lines{};
    ppm_header_line line;
    // The next line, or why there is none.
    const auto take = [&]() {
        if (!next(line))
            return ppm_scan::ended;
        if (line.too_long) {
            ppm_refuse_long_line(magic, magic_size, out, room);
            ppm_note_refusal(lines, magic, magic_size, out, room);
            return ppm_scan::refused;
        }
        return ppm_scan::header;
    };
    if (const ppm_scan s = take(); s != ppm_scan::header)
        return s;
    lines.magic = line;
    lines.taken = 1;
    do {
        if (const ppm_scan s = take(); s != ppm_scan::header)
            return s;
    } while (line.kept > 0 && line.bytes[0] == '#');
    if (!ppm_scan_size_line(line, magic, magic_size, header, out, room, lines.size_end)) {
        ppm_note_refusal(lines, magic, magic_size, out, room);
        return ppm_scan::refused;
    }
    lines.size = line;
    lines.taken = 2;
    const ppm_scan s = take();
    if (s == ppm_scan::header) {
        lines.maxval = line;
        lines.taken = 3;
    }
    return s;
}

}  // namespace luma
