// SPDX-License-Identifier: MIT
// The header rules and the words of a refusal, shared by every reader.
#include "imageio/ppm_header_rules.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace luma {
namespace {

// The Netpbm kinds other than P6, by the digit after 'P'.
const char* netpbm_kind(char digit)
{
    switch (digit) {
    case '1': return "a plain PBM (P1) bitmap";
    case '2': return "a plain PGM (P2) greyscale image";
    case '3': return "a plain PPM (P3) image";
    case '4': return "a binary PBM (P4) bitmap";
    case '5': return "a binary PGM (P5) greyscale image";
    case '7': return "a PAM (P7) image";
    // '6' lands here with every other character, so a null result means "no other Netpbm kind" and
    // callers fall back to quoting the bytes.
    default: return nullptr;
    }
}

// The same six characters as isspace in the C locale, but independent of the locale and defined
// for negative chars, which raw input bytes can be.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The first bytes of the input as a C string literal would show them.
void quote_magic(const char* magic, std::size_t size, char* out, std::size_t room)
{
    std::size_t n = 0;
    // The longest piece is four characters, such as \x89, so a byte is started only while four and
    // the terminator still fit; an escape is thus not cut in half.
    for (std::size_t i = 0; i < size && n + 5 <= room; ++i) {
        // Without the cast a byte such as 0x89 could be negative and print as \xffffff89.
        const auto c = static_cast<unsigned char>(magic[i]);
        const char* escape = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : nullptr;
        if (escape != nullptr)
            n += static_cast<std::size_t>(std::snprintf(out + n, room - n, "%s", escape));
        else if (c >= 0x20 && c < 0x7f)
            out[n++] = static_cast<char>(c);
        else
            n += static_cast<std::size_t>(std::snprintf(out + n, room - n, "\\x%02x", c));
    }
    // The plain-character branch stores no terminator, and an empty input stores nothing at all.
    out[n] = '\0';
}

// Scans one "%d" from [p, end): white space, an optional sign, digits.
// Unlike sscanf it refuses values outside int instead of wrapping them.
bool scan_int(const char*& p, const char* end, const ppm_header_line& line, const char* what, int& value,
              const char* magic, std::size_t magic_size, char* out, std::size_t room)
{
    const auto too_long = [&] {
        ppm_refusalf(magic, magic_size, out, room,
               "image size line is too long: its numbers must lie within its first %zu bytes", ppm_line_max);
        return false;
    };
    // `p` is the caller's own pointer, so the scan for the height resumes at the byte that ended
    // the width.
    while (p != end && is_space(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // The kept bytes ran out before a digit while the line itself went on, so the number may lie
    // further along; calling it missing would mislead.
    if (p == end && line.cut)
        return too_long();
    if (p == end || !is_digit(*p)) {
        ppm_refusalf(magic, magic_size, out, room, "image size line does not begin with two integers (width height)");
        return false;
    }
    // Accumulate the magnitude with headroom past 2^31, then saturate, so any
    // number of digits is read without overflow.
    long long magnitude = 0;
    while (p != end && is_digit(*p)) {
        // Growth stops once the magnitude passes 2^32, so it is at most 10 * 2^32 + 9. For
        // 99999999999 the tenth digit gives 9999999999 and the eleventh is skipped, which is still
        // far outside int and is refused below.
        if (magnitude <= (1LL << 32))
            magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    // A number that touches the cut may have lost digits: a kept 640 could be the start of 6400.
    if (p == end && line.cut)
        return too_long();
    const long long v = negative ? -magnitude : magnitude;
    // The range is tested before the sign, so -5 is refused as negative but -99999999999 as out of
    // range. Zero, and -0 with it, passes.
    if (v > INT_MAX || v < INT_MIN) {
        ppm_refusalf(magic, magic_size, out, room, "image %s is out of range (at most %d)", what, INT_MAX);
        return false;
    }
    if (v < 0) {
        ppm_refusalf(magic, magic_size, out, room, "image %s %lld is negative", what, v);
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// The magic takes precedence over the caller's message: for a non-empty input that does not start
// with P6, `format` and `args` go unused and the text says what the input is. An empty input still
// gets the caller's message.
void ppm_refusal(const char* magic, std::size_t magic_size, char* out, std::size_t room, const char* format,
                 std::va_list args)
{
    if (room == 0)
        return;
    const bool p6 = magic_size >= 2 && magic[0] == 'P' && magic[1] == '6';
    if (!p6 && magic_size != 0) {
        // A kind is named only when the magic ends after its digit: "P5" and a newline is a PGM,
        // while "P5x" is quoted as unknown bytes.
        const bool ends = magic_size == 2 || (magic_size > 2 && is_space(magic[2]));
        const char* kind = magic_size >= 2 && magic[0] == 'P' && ends ? netpbm_kind(magic[1]) : nullptr;
        if (kind != nullptr) {
            std::snprintf(out, room, "input is %s; expected a binary PPM (P6) image", kind);
            return;
        }
        // Four bytes of at most four characters each, the terminator and one to spare, so
        // quote_magic has room for all four.
        char shown[4 * 4 + 2];
        quote_magic(magic, magic_size < 4 ? magic_size : 4, shown, sizeof shown);
        std::snprintf(out, room, "input is not a PPM image (it starts with \"%s\")", shown);
        return;
    }
    if (std::vsnprintf(out, room, format, args) < 0)
        out[0] = '\0';
}

void ppm_refusalf(const char* magic, std::size_t magic_size, char* out, std::size_t room, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    ppm_refusal(magic, magic_size, out, room, format, args);
    va_end(args);
}

// Goes through ppm_refusalf, so an input with a foreign magic is described by its first bytes
// rather than by its line length.
void ppm_refuse_long_line(const char* magic, std::size_t magic_size, char* out, std::size_t room)
{
    ppm_refusalf(magic, magic_size, out, room, "input has a header line longer than %zu bytes", ppm_line_limit);
}

bool ppm_scan_size_line(const ppm_header_line& line, const char* magic, std::size_t magic_size, image_header& header,
                        char* out, std::size_t room, std::size_t& numbers_end)
{
    const char* p = line.bytes;
    const char* const end = line.bytes + line.kept;
    // The width is scanned first and stored at once, so after a refused height `header` is already
    // half changed; use it only when this returns true.
    if (!scan_int(p, end, line, "width", header.width, magic, magic_size, out, room)
        || !scan_int(p, end, line, "height", header.height, magic, magic_size, out, room))
        return false;
    // The offset just after the height's last digit, 7 for "640 480 255", from where holds_more
    // can look for extra content. It is not set on a refusal.
    numbers_end = static_cast<std::size_t>(p - line.bytes);
    return true;
}

namespace {

// Whether the line holds more than white space from byte `from` on.
bool holds_more(const ppm_header_line& line, std::size_t from)
{
    for (std::size_t i = from; i < line.kept; ++i)
        if (!is_space(line.bytes[i]))
            return true;
    // Nothing but white space was kept, yet a cut line went on past it, which counts as more.
    return line.cut;
}

// The kept bytes of the line without the white space around them, as
// [begin, end).
void trim(const ppm_header_line& line, std::size_t& begin, std::size_t& end)
{
    begin = 0;
    end = line.kept;
    while (begin < end && is_space(line.bytes[begin]))
        ++begin;
    // A line of white space alone has begin == end by now, and the bound on `begin` keeps `end`
    // from running below it.
    while (end > begin && is_space(line.bytes[end - 1]))
        --end;
}

// The line as a C string literal would show it, without the white space
// around it, its first bytes only when it is long.
void quote_line(const ppm_header_line& line, char* out, std::size_t room)
{
    // Counted in input bytes, not in characters shown: 24 bytes escape to at most 96 characters,
    // which with the dots and the terminator fit the callers' 128.
    constexpr std::size_t shown_max = 24;
    std::size_t begin;
    std::size_t end;
    trim(line, begin, end);
    const bool longer = end - begin > shown_max || line.cut;
    quote_magic(line.bytes + begin, end - begin < shown_max ? end - begin : shown_max, out, room);
    if (longer && room > 4) {
        const std::size_t n = std::strlen(out);
        std::snprintf(out + n, room - n, "...");
    }
}

bool starts_p6(const char* bytes, std::size_t size)
{
    return size >= 2 && bytes[0] == 'P' && bytes[1] == '6';
}

// The magic line is "P6" and then more than white space, such as the size.
bool magic_line_holds_more(const ppm_header_lines& lines)
{
    // "P6 640 480" qualifies, but "P65" does not, since white space must follow the 6. When
    // exactly two bytes were kept, the cut flag decides.
    const ppm_header_line& m = lines.magic;
    return lines.taken >= 1 && starts_p6(m.bytes, m.kept) && (m.kept > 2 ? is_space(m.bytes[2]) : m.cut)
           && holds_more(m, 2);
}

bool size_line_holds_more(const ppm_header_lines& lines)
{
    return lines.taken >= 2 && holds_more(lines.size, lines.size_end);
}

}  // namespace

// Appends to the refusal already in `out`, which must be a terminated string. With any magic but
// P6 that refusal already names the input, so nothing is added.
void ppm_note_refusal(const ppm_header_lines& lines, const char* magic, std::size_t magic_size, char* out,
                      std::size_t room)
{
    if (room == 0 || !starts_p6(magic, magic_size))
        return;
    // The magic line is blamed first because its surplus shifts all later lines: with "P6 640 480"
    // and then "255", the 255 is scanned as the size line and refused for lacking a height.
    const bool magic_more = magic_line_holds_more(lines);
    if (!magic_more && !size_line_holds_more(lines))
        return;
    char shown[128];
    quote_line(magic_more ? lines.magic : lines.size, shown, sizeof shown);
    const std::size_t n = std::strlen(out);
    if (magic_more)
        std::snprintf(out + n, room - n, "; the magic line \"%s\" held more than P6, so the next line was taken as the size line",
                      shown);
    else
        std::snprintf(out + n, room - n,
                      "; the size line \"%s\" held more than width and height, so the next line was taken as the maxval line",
                      shown);
}

bool ppm_magic_warning(const ppm_header_lines& lines, char* out, std::size_t room)
{
    const ppm_header_line& m = lines.magic;
    if (lines.taken < 1 || room == 0)
        return false;
    char shown[128];
    quote_line(m, shown, sizeof shown);
    if (magic_line_holds_more(lines)) {
        std::snprintf(out, room, "the magic line \"%s\" held more than P6; the next line was taken as the size line", shown);
        return true;
    }
    // White space after P6, such as the carriage return of a CRLF file, is accepted without a
    // warning.
    if (starts_p6(m.bytes, m.kept) && !holds_more(m, 2))
        return false;
    const bool ends = m.kept == 2 || (m.kept > 2 && is_space(m.bytes[2]));
    const char* kind = m.kept >= 2 && m.bytes[0] == 'P' && ends ? netpbm_kind(m.bytes[1]) : nullptr;
    if (kind != nullptr)
        std::snprintf(out, room, "input is %s; it is read as a binary PPM (P6) image, three bytes a pixel", kind);
    else
        std::snprintf(out, room, "the magic line \"%s\" is not P6; the image is read as P6, three bytes a pixel", shown);
    return true;
}

// Returns whether a warning was written; on false `out` is left untouched, so a caller must test
// the result before using the text.
bool ppm_size_warning(const ppm_header_lines& lines, char* out, std::size_t room)
{
    if (!size_line_holds_more(lines) || room == 0)
        return false;
    char shown[128];
    quote_line(lines.size, shown, sizeof shown);
    std::snprintf(out, room, "the size line \"%s\" held more than width and height; the next line was taken as the maxval line",
                  shown);
    return true;
}

bool ppm_maxval_warning(const ppm_header_lines& lines, char* out, std::size_t room)
{
    const ppm_header_line& m = lines.maxval;
    if (lines.taken < 3 || room == 0)
        return false;
    std::size_t begin;
    std::size_t end;
    trim(m, begin, end);
    // An empty or cut line is not a number, whatever digits it holds.
    bool number = begin < end && !m.cut;
    long long value = 0;
    for (std::size_t i = begin; number && i < end; ++i) {
        number = is_digit(m.bytes[i]);
        // Growth stops above 255, so long digit strings cannot overflow: 65535 stays at 655, which
        // is enough to differ from 255, while 0255 still equals it. A non-digit spoils the value,
        // but `number` is then false and the value is not used.
        if (value <= 255)
            value = value * 10 + (m.bytes[i] - '0');
    }
    if (number && value == 255)
        return false;
    if (number) {
        // The precision bounds the read, as the digits have no terminator of their own; being
        // digits, they need no escaping.
        const int digits = static_cast<int>(end - begin < 24 ? end - begin : 24);
        std::snprintf(out, room, "maxval %.*s%s is not 255; each sample is read as one byte", digits, m.bytes + begin,
                      end - begin > 24 ? "..." : "");
    } else {
        char shown[128];
        quote_line(m, shown, sizeof shown);
        std::snprintf(out, room, "the maxval line \"%s\" is not a number; each sample is read as one byte", shown);
    }
    return true;
}

}  // namespace luma
