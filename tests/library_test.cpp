// SPDX-License-Identifier: MIT
// The C interface of libluma, through the shared library: the same bytes as
// the tools' stages on every colour, padded frames and sub-rectangles, in
// place, the listing in pieces, several threads at once, and a status (never
// a crash, never a byte written) for every bad argument.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "forward/forward_kernels.h"
#include "inverse/inverse_kernels.h"
#include "luma.h"
#include "tests/support/bytes.h"
#include "tests/support/c_caller.h"
#include "tests/support/header_cases.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// Calls the C interface and compares its output with the core's reference evaluation of the same
// pixels in a packed image. For padded or in-place layouts a test first copies the pixels into
// such a packed buffer, so that the expected bytes do not depend on the stride handling under
// test. Listings are compared with snprintf text, and headers with the recorded cases of the
// tools. Refused calls are checked for their status and, in several tests, for leaving the
// caller's buffers alone.
constexpr int side = all_triples_side;

// A linear congruential generator that wraps modulo 2^32, so a given seed yields the same bytes on
// each run. The top byte is taken because the low bits of such a generator repeat after short
// periods.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(bytes);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return v;
}

// The stages' reference evaluation of an unpadded image.
std::vector<std::uint8_t> reference_forward(const std::uint8_t* rgb, std::size_t w, std::size_t h, int chroma)
{
    std::vector<std::uint8_t> out(3 * w * h);
    // The value of the chroma constant is itself the run length, so it can be passed on as the
    // group size: 1, 2 or 4 columns share one chroma pair.
    lumasplit_rows(kernel::reference, rgb, out.data(), w, h, static_cast<std::size_t>(chroma), forward_matrix);
    return out;
}

// Takes a pixel count and no width, because each output pixel depends only on its own three input
// bytes and row ends make no difference.
std::vector<std::uint8_t> reference_inverse(const std::uint8_t* ycc, std::size_t pixels)
{
    std::vector<std::uint8_t> out(3 * pixels);
    lumamerge_pixels_reference(ycc, out.data(), pixels, inverse_matrix);
    return out;
}

// The small-stack test uses the position in this array as the index of its output buffers and
// statuses.
const luma_chroma chromas[] = {LUMA_CHROMA_444, LUMA_CHROMA_422, LUMA_CHROMA_411};

TEST(Library, EveryColourAsTheToolsConvertIt)
{
    const std::vector<std::uint8_t>& in = all_triples();
    std::vector<std::uint8_t> out(in.size());
    // The output buffer is reused, so each conversion has to overwrite the whole result of the one
    // before.
    for (luma_chroma chroma : chromas) {
        ASSERT_EQ(luma_rgb_to_ycc(in.data(), 3 * side, out.data(), 3 * side, side, side, chroma), LUMA_OK);
        EXPECT_TRUE(out == reference_forward(in.data(), side, side, chroma)) << "runs of " << chroma;
    }
    // The same triples are now read as Y, Cb, Cr, including combinations that no RGB colour
    // produces.
    ASSERT_EQ(luma_ycc_to_rgb(in.data(), 3 * side, out.data(), 3 * side, side, side), LUMA_OK);
    EXPECT_TRUE(out == reference_inverse(in.data(), in.size() / 3));
}

// A 37 x 11 image inside a 50 x 14 frame whose rows are padded to 160
// bytes: only its own bytes change, and they are those of the packed image.
TEST(Library, SubRectanglesOfPaddedFrames)
{
    // The rectangle covers bytes 15 to 125 of rows 2 to 12. Its first byte is at 2 * 160 + 15 =
    // 335.
    const std::size_t w = 37, h = 11, stride = 160, frame_rows = 14, x0 = 5, y0 = 2;
    const std::vector<std::uint8_t> frame = noise(stride * frame_rows, 7);
    std::vector<std::uint8_t> packed(3 * w * h);
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(&packed[3 * w * y], &frame[(y0 + y) * stride + 3 * x0], 3 * w);
    // Walks the whole frame, not just the rectangle, so that a write into the padding or a
    // neighbouring row is found too.
    const auto check = [&](const std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& want,
                           const std::string& what) {
        for (std::size_t y = 0; y < frame_rows; ++y)
            for (std::size_t b = 0; b < stride; ++b) {
                const bool inside = y >= y0 && y < y0 + h && b >= 3 * x0 && b < 3 * (x0 + w);
                // Maps a frame position back to the packed image. Row 3, byte 20 is packed row 1,
                // byte 5, so index 3 * 37 * 1 + 20 - 15 = 116. Outside the rectangle the fill
                // value must have survived.
                const std::uint8_t expected = inside ? want[3 * w * (y - y0) + b - 3 * x0] : 0xee;
                if (out[y * stride + b] != expected) {
                    ADD_FAILURE() << what << ": row " << y << " byte " << b;
                    // One report is enough: a shifted result would otherwise add a failure for
                    // nearly every byte.
                    return;
                }
            }
    };
    for (luma_chroma chroma : chromas) {
        // A fresh fill for each mode, so that stray writes of an earlier call cannot be blamed on
        // this one.
        std::vector<std::uint8_t> out(frame.size(), 0xee);
        ASSERT_EQ(luma_rgb_to_ycc(&frame[y0 * stride + 3 * x0], stride, &out[y0 * stride + 3 * x0], stride,
                                  static_cast<int>(w), static_cast<int>(h), chroma),
                  LUMA_OK);
        check(out, reference_forward(packed.data(), w, h, chroma), "forward, runs of " + std::to_string(chroma));
    }
    std::vector<std::uint8_t> out(frame.size(), 0xee);
    ASSERT_EQ(luma_ycc_to_rgb(&frame[y0 * stride + 3 * x0], stride, &out[y0 * stride + 3 * x0], stride,
                              static_cast<int>(w), static_cast<int>(h)),
              LUMA_OK);
    check(out, reference_inverse(packed.data(), w * h), "inverse");
}

TEST(Library, InPlace)
{
    // A row has 87 bytes of pixels and 13 of padding. Width 29 leaves a single column over for
    // runs of 2 and of 4.
    const std::size_t w = 29, h = 9, stride = 100;
    const std::vector<std::uint8_t> frame = noise(stride * h, 11);
    // The expected result is computed from this copy, since the in-place call destroys its own
    // source.
    std::vector<std::uint8_t> packed(3 * w * h);
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(&packed[3 * w * y], &frame[y * stride], 3 * w);
    for (luma_chroma chroma : chromas) {
        // Each mode starts from the original frame again; otherwise the second would convert
        // output of the first.
        std::vector<std::uint8_t> here = frame;
        ASSERT_EQ(luma_rgb_to_ycc(here.data(), stride, here.data(), stride, static_cast<int>(w), static_cast<int>(h),
                                  chroma),
                  LUMA_OK);
        const std::vector<std::uint8_t> want = reference_forward(packed.data(), w, h, chroma);
        for (std::size_t y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(&here[y * stride], &want[3 * w * y], 3 * w), 0) << "row " << y << ", runs of " << chroma;
    }
    // The inverse runs on a packed buffer, where the stride equals the row length and no padding
    // separates the rows.
    std::vector<std::uint8_t> here = packed;
    ASSERT_EQ(luma_ycc_to_rgb(here.data(), 3 * w, here.data(), 3 * w, static_cast<int>(w), static_cast<int>(h)), LUMA_OK);
    EXPECT_TRUE(here == reference_inverse(packed.data(), w * h));
}

// Source and destination in one buffer, sharing no byte: the left half of a
// padded frame into its right half, the even rows (one field of an
// interlaced frame) into the odd ones, and a packed image and a padded one
// each starting right after the other's last byte. Every byte but the
// destination's rows, the padding between them too, stays as it was.
TEST(Library, RowsThatShareNoByteInOneBuffer)
{
    const std::size_t w = 13, h = 6, stride = 6 * w + 5, packed_bytes = 3 * w * h;
    const std::vector<std::uint8_t> frame = noise(stride * 2 * h, 17);
    const struct {
        const char* name;
        std::size_t src_offset, src_stride, dst_offset, dst_stride, rows;
    } layouts[] = {
        {"halves", 0, stride, 3 * w, stride, 2 * h},
        {"fields", 0, 2 * stride, stride, 2 * stride, h},
        {"packed into padded just after it", 0, 3 * w, packed_bytes, stride, h},
        {"padded into packed just before it", packed_bytes, stride, 0, 3 * w, h},
    };
    for (const auto& l : layouts) {
        std::vector<std::uint8_t> packed(3 * w * l.rows);
        for (std::size_t y = 0; y < l.rows; ++y)
            std::memcpy(&packed[3 * w * y], &frame[l.src_offset + y * l.src_stride], 3 * w);
        const auto check = [&](const std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& want,
                               const std::string& what) {
            std::vector<std::uint8_t> expected = frame;
            for (std::size_t y = 0; y < l.rows; ++y)
                std::memcpy(&expected[l.dst_offset + y * l.dst_stride], &want[3 * w * y], 3 * w);
            for (std::size_t b = 0; b < out.size(); ++b)
                if (out[b] != expected[b]) {
                    ADD_FAILURE() << l.name << ", " << what << ": byte " << b << " have " << int{out[b]} << ", want "
                                  << int{expected[b]};
                    return;
                }
        };
        for (luma_chroma chroma : chromas) {
            std::vector<std::uint8_t> here = frame;
            ASSERT_EQ(luma_rgb_to_ycc(here.data() + l.src_offset, l.src_stride, here.data() + l.dst_offset,
                                      l.dst_stride, static_cast<int>(w), static_cast<int>(l.rows), chroma),
                      LUMA_OK)
                << l.name;
            check(here, reference_forward(packed.data(), w, l.rows, chroma), "runs of " + std::to_string(chroma));
        }
        std::vector<std::uint8_t> here = frame;
        ASSERT_EQ(luma_ycc_to_rgb(here.data() + l.src_offset, l.src_stride, here.data() + l.dst_offset, l.dst_stride,
                                  static_cast<int>(w), static_cast<int>(l.rows)),
                  LUMA_OK)
            << l.name;
        check(here, reference_inverse(packed.data(), w * l.rows), "inverse");
    }
}

TEST(Library, BadArgumentsAreAStatusAndWriteNothing)
{
    std::vector<std::uint8_t> src = noise(3 * 128, 3);
    std::vector<std::uint8_t> dst(3 * 128, 0x5a);
    std::uint8_t* const s = src.data();
    std::uint8_t* const d = dst.data();
    constexpr auto max_stride = static_cast<std::size_t>(PTRDIFF_MAX);
    // With a 32-bit size_t, 3 * width exceeds PTRDIFF_MAX for a width above
    // 715827882, and wraps to 2 for this one.
    constexpr bool narrow = sizeof(std::size_t) < 8;
    constexpr int wrapping_width = 1431655766;
    // Two rows of 24 bytes, 48 apart, from here end just short of the last
    // address; nothing is there, so only a refusal keeps a call from faulting.
    auto* const top = reinterpret_cast<std::uint8_t*>(UINTPTR_MAX - 72);
    const struct {
        const char* name;
        const std::uint8_t* src;
        std::size_t src_stride;
        std::uint8_t* dst;
        std::size_t dst_stride;
        int width, height, chroma;
        luma_status want;
    } cases[] = {
        {"null source", nullptr, 24, d, 24, 8, 8, 1, LUMA_INVALID_ARGUMENT},
        {"null destination", s, 24, nullptr, 24, 8, 8, 1, LUMA_INVALID_ARGUMENT},
        {"negative width", s, 24, d, 24, -8, 8, 1, LUMA_INVALID_ARGUMENT},
        {"negative height", s, 24, d, 24, 8, -1, 1, LUMA_INVALID_ARGUMENT},
        {"source stride shorter than a row", s, 23, d, 24, 8, 8, 1, LUMA_INVALID_ARGUMENT},
        {"destination stride shorter than a row", s, 24, d, 0, 8, 8, 1, LUMA_INVALID_ARGUMENT},
        {"runs of 3", s, 24, d, 24, 8, 8, 3, LUMA_INVALID_ARGUMENT},
        {"runs of 0", s, 24, d, 24, 8, 8, 0, LUMA_INVALID_ARGUMENT},
        {"runs of 8", s, 24, d, 24, 8, 8, 8, LUMA_INVALID_ARGUMENT},
        {"runs of -1", s, 24, d, 24, 8, 8, -1, LUMA_INVALID_ARGUMENT},
        {"overlapping by a row", s, 24, s + 24, 24, 8, 7, 1, LUMA_INVALID_ARGUMENT},
        {"overlapping by a row, destination first", s + 24, 24, s, 24, 8, 7, 1, LUMA_INVALID_ARGUMENT},
        {"same start, other stride", s, 24, s, 48, 8, 4, 1, LUMA_INVALID_ARGUMENT},
        {"rows that meet though they interleave", s, 24, s + 6, 24, 4, 4, 1, LUMA_INVALID_ARGUMENT},
        // Only the second source row meets a destination row, the third;
        // then the roles swapped. Each span must be walked with its own stride.
        {"rows that meet further down, source stride the wider", s, 100, s + 30, 24, 8, 3, 1, LUMA_INVALID_ARGUMENT},
        {"rows that meet further down, destination stride the wider", s + 30, 24, s, 100, 8, 3, 1,
         LUMA_INVALID_ARGUMENT},
        {"stride -24, converted", s, std::size_t{0} - 24, d, 24, 8, 2, 1, LUMA_INVALID_ARGUMENT},
        {"stride of the top bit alone, negative as ptrdiff_t", s, SIZE_MAX / 2 + 1, d, 24, 8, 2, 1,
         LUMA_INVALID_ARGUMENT},
        // One row spans 3 * width bytes whatever the stride: only the stride's
        // own check refuses it.
        {"stride -24, converted, one row", s, std::size_t{0} - 24, d, 24, 8, 1, 1, LUMA_INVALID_ARGUMENT},
        {"destination stride -24, converted", s, 24, d, std::size_t{0} - 24, 8, 2, 1, LUMA_INVALID_ARGUMENT},
        {"destination stride -24, converted, one row", s, 24, d, std::size_t{0} - 24, 8, 1, 1,
         LUMA_INVALID_ARGUMENT},
        {"two rows beyond PTRDIFF_MAX", s, max_stride, d, 24, 8, 2, 1, LUMA_TOO_LARGE},
        {"rows beyond PTRDIFF_MAX", s, max_stride / 4, d, 24, 8, 8, 1, LUMA_TOO_LARGE},
        {"widest rows beyond PTRDIFF_MAX", s, max_stride, d, max_stride, 2147483647, 2147483647, 1, LUMA_TOO_LARGE},
        {"destination beyond PTRDIFF_MAX", s, 24, d, max_stride, 8, 2, 1, LUMA_TOO_LARGE},
        // A row longer than PTRDIFF_MAX on its own (with a 32-bit size_t; with
        // a 64-bit one the second row is what exceeds it), and a row whose
        // 3 * width wraps a 32-bit size_t, which must not pass for 2 bytes.
        {"one row beyond PTRDIFF_MAX", s, max_stride, d, max_stride, 715827883, 2, 1, LUMA_TOO_LARGE},
        {"row of 3 * width bytes wrapping a 32-bit size", s, 24, d, 24, wrapping_width, 2, 1,
         narrow ? LUMA_TOO_LARGE : LUMA_INVALID_ARGUMENT},
        {"row of 3 * width bytes wrapping a 32-bit size, one row", s, 24, d, 24, wrapping_width, 1, 1,
         narrow ? LUMA_TOO_LARGE : LUMA_INVALID_ARGUMENT},
        // Sizes at the bounds, overlapping: refused for size first if at all.
        {"rows one byte beyond PTRDIFF_MAX, overlapping", s, max_stride - 23, s, 24, 8, 2, 1, LUMA_TOO_LARGE},
        {"rows of exactly PTRDIFF_MAX bytes, overlapping", s, max_stride - 24, s, 24, 8, 2, 1, LUMA_INVALID_ARGUMENT},
        {"rows ending just short of the last address, overlapping", top, 48, top, 24, 8, 2, 1, LUMA_INVALID_ARGUMENT},
        {"source rows wrapping the address space", top, 48, d, 24, 8, 3, 1, LUMA_TOO_LARGE},
        {"destination rows wrapping the address space", s, 24, top, SIZE_MAX / 4 + 1, 8, 2, 1, LUMA_TOO_LARGE},
        {"empty, null pointers", nullptr, 0, nullptr, 0, 0, 5, 1, LUMA_OK},
        {"empty rows, null pointers", nullptr, 0, nullptr, 0, 5, 0, 1, LUMA_OK},
        {"empty, runs of 3", s, 24, d, 24, 0, 8, 3, LUMA_OK},
        {"empty, negative height", s, 24, d, 24, 0, -1, 1, LUMA_INVALID_ARGUMENT},
    };
    const std::vector<std::uint8_t> untouched = dst;
    const std::vector<std::uint8_t> source = src;
    for (const auto& c : cases) {
        // From C, which converts any int to luma_chroma.
        EXPECT_EQ(c_rgb_to_ycc(c.src, c.src_stride, c.dst, c.dst_stride, c.width, c.height, c.chroma), c.want)
            << c.name << " (forward)";
        if (c.chroma == 1) {
            EXPECT_EQ(luma_ycc_to_rgb(c.src, c.src_stride, c.dst, c.dst_stride, c.width, c.height), c.want)
                << c.name << " (inverse)";
        }
        EXPECT_TRUE(dst == untouched && src == source) << c.name << ": a buffer changed";
    }
}

// A C caller and the library's C++ definitions pass a chroma of one size.
TEST(Library, ChromaIsOneSizeInCAndCxx)
{
    EXPECT_EQ(c_chroma_size, sizeof(luma_chroma));
}

std::string printf_lines(const std::uint8_t* rgb, std::size_t pixels)
{
    std::string text;
    for (std::size_t i = 0; i < pixels; ++i) {
        char line[16];
        // The snprintf call runs while the arguments are evaluated, so the line is filled before
        // append reads it, and its return value is the length without the terminator.
        text.append(line, static_cast<std::size_t>(
                              std::snprintf(line, sizeof line, "%d %d %d\n", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])));
    }
    return text;
}

TEST(Library, ListingWholeAndInPieces)
{
    const std::vector<std::uint8_t>& in = all_triples();
    const std::size_t pixels = in.size() / 3;
    const std::string want = printf_lines(in.data(), pixels);
    // The capacity is an upper bound for the pixel count; the text is usually shorter, so only the
    // first written bytes count.
    std::vector<char> whole(luma_listing_capacity(pixels));
    std::size_t written = 0;
    ASSERT_EQ(luma_format_listing(in.data(), pixels, whole.data(), whole.size(), &written), LUMA_OK);
    EXPECT_TRUE(std::string(whole.data(), written) == want);
    // Pieces of odd lengths, concatenated.
    std::string pieces;
    std::vector<char> part(luma_listing_capacity(1007));
    // The lengths run 1, 8, 15, 22 and so on. The remainder is at most 1000, so no piece exceeds
    // 1007 pixels, which is what the part buffer is sized for. The position advances before the
    // next length is computed.
    for (std::size_t at = 0, n = 1; at < pixels; at += n, n = n % 1001 + 7) {
        // The last piece is cut to the pixels that remain, which also makes the loop end exactly
        // at the end.
        n = std::min(n, pixels - at);
        ASSERT_EQ(luma_format_listing(in.data() + 3 * at, n, part.data(), part.size(), &written), LUMA_OK);
        pieces.append(part.data(), written);
    }
    EXPECT_TRUE(pieces == want);
}

TEST(Library, ListingRefusals)
{
    EXPECT_EQ(luma_listing_capacity(2), 24u);
    EXPECT_EQ(luma_listing_capacity(SIZE_MAX / 12), SIZE_MAX / 12 * 12);
    EXPECT_EQ(luma_listing_capacity(SIZE_MAX / 12 + 1), 0u) << "overflows";
    EXPECT_EQ(luma_listing_capacity(SIZE_MAX / 6), 0u) << "overflows";
    // The pixels sit inside a larger area, so that the text can be put over
    // any of their bytes, or right next to them.
    std::uint8_t area[64];
    std::uint8_t* const rgb = area + 24;
    const auto at = [&](std::ptrdiff_t offset) { return reinterpret_cast<char*>(rgb + offset); };
    char text[24];
    // 30 bytes from the last address, where nothing is mapped: a call that
    // wrote there would fault.
    char* const top = reinterpret_cast<char*>(UINTPTR_MAX - 30);
    std::size_t written = 99;
    constexpr auto max_pixels = static_cast<std::size_t>(PTRDIFF_MAX) / 12;  // the most whose room can exist
    const struct {
        const char* name;
        const std::uint8_t* rgb;
        std::size_t pixels;
        char* out;
        std::size_t out_size;
        std::size_t* written;
        luma_status want;
    } cases[] = {
        {"room one byte short", rgb, 2, text, 23, &written, LUMA_BUFFER_TOO_SMALL},
        {"no count", rgb, 2, text, sizeof text, nullptr, LUMA_INVALID_ARGUMENT},
        {"null pixels", nullptr, 2, text, sizeof text, &written, LUMA_INVALID_ARGUMENT},
        {"null text", rgb, 2, nullptr, sizeof text, &written, LUMA_INVALID_ARGUMENT},
        {"text longer than SIZE_MAX", rgb, SIZE_MAX / 6, text, SIZE_MAX, &written, LUMA_TOO_LARGE},
        {"text 12 bytes longer than SIZE_MAX", rgb, SIZE_MAX / 12 + 1, text, SIZE_MAX, &written, LUMA_TOO_LARGE},
        {"room beyond PTRDIFF_MAX", rgb, max_pixels + 1, text, SIZE_MAX, &written, LUMA_TOO_LARGE},
        {"room of at most PTRDIFF_MAX, one byte short", rgb, max_pixels, text, 12 * max_pixels - 1, &written,
         LUMA_BUFFER_TOO_SMALL},
        {"text running past the last address", rgb, 10, top, 1000, &written, LUMA_TOO_LARGE},
        {"room running past the last address", rgb, 2, top, 1000, &written, LUMA_TOO_LARGE},
        {"text over the pixels", rgb, 2, at(0), 24, &written, LUMA_INVALID_ARGUMENT},
        {"text from inside the pixels' second third", rgb, 2, at(2), 24, &written, LUMA_INVALID_ARGUMENT},
        {"text from the pixels' last byte", rgb, 2, at(5), 24, &written, LUMA_INVALID_ARGUMENT},
        {"text whose last byte is the pixels' first", rgb, 2, at(-23), 24, &written, LUMA_INVALID_ARGUMENT},
        {"text ending where the pixels begin", rgb, 2, at(-24), 24, &written, LUMA_OK},
        {"text beginning where the pixels end", rgb, 2, at(6), 24, &written, LUMA_OK},
        {"text elsewhere", rgb, 2, text, sizeof text, &written, LUMA_OK},
        {"no pixels, null pointers", nullptr, 0, nullptr, 0, &written, LUMA_OK},
    };
    for (const auto& c : cases) {
        std::memset(area, 'x', sizeof area);
        std::memset(text, 'x', sizeof text);
        const std::uint8_t pixels[6] = {255, 255, 255, 0, 0, 0};
        std::memcpy(rgb, pixels, sizeof pixels);
        const std::vector<std::uint8_t> before(area, area + sizeof area);
        written = 99;
        const luma_status status = luma_format_listing(c.rgb, c.pixels, c.out, c.out_size, c.written);
        EXPECT_EQ(status, c.want) << c.name;
        if (c.want != LUMA_OK) {
            EXPECT_EQ(written, 99u) << c.name << ": a refusal writes no count";
            EXPECT_TRUE(std::equal(before.begin(), before.end(), area)
                        && std::string(text, sizeof text) == std::string(sizeof text, 'x'))
                << c.name << ": a refusal writes no text";
        } else if (status == LUMA_OK) {
            const std::string want = c.pixels == 0 ? "" : "255 255 255\n0 0 0\n";
            ASSERT_EQ(written, want.size()) << c.name;
            EXPECT_EQ(written == 0 ? std::string() : std::string(c.out, written), want) << c.name;
            EXPECT_TRUE(std::equal(rgb, rgb + 6, pixels)) << c.name << ": the pixels changed";
        }
    }
}

TEST(Library, SeveralThreadsAtOnce)
{
    const std::size_t w = 640, h = 96;
    const std::vector<std::uint8_t> in = noise(3 * w * h, 5);
    const std::vector<std::uint8_t> want = reference_forward(in.data(), w, h, LUMA_CHROMA_422);
    // One output per thread and a shared, read-only input. The outer vector is not resized later,
    // so the references held by the threads stay valid.
    std::vector<std::vector<std::uint8_t>> outs(8, std::vector<std::uint8_t>(in.size()));
    std::vector<std::thread> threads;
    for (auto& out : outs)
        threads.emplace_back([&] {
            // Repeated rounds keep the threads running long enough to overlap.
            for (int round = 0; round < 20; ++round)
                luma_rgb_to_ycc(in.data(), 3 * w, out.data(), 3 * w, static_cast<int>(w), static_cast<int>(h),
                                LUMA_CHROMA_422);
        });
    // The outputs may be read only after the threads have been joined.
    for (auto& t : threads)
        t.join();
    for (const auto& out : outs)
        EXPECT_TRUE(out == want);
}

// luma.h promises that a call needs at most 8 KiB of stack. Every call, and
// every kernel of the core on the tools' matrices, runs on a thread whose
// whole stack is 16 KiB (thread control block and TLS included), and the
// depth it reached is measured: the stack starts filled with a pattern, and
// the lowest byte that changed shows how deep the calls went.
struct small_stack_run {
    std::vector<std::uint8_t> rgb, ycc[3], back;
    std::string listing;
    std::vector<std::vector<std::uint8_t>> kernel_outputs;
    luma_status statuses[7];
    std::uintptr_t entry;
    std::uintptr_t deepest = 0;  // Windows: the lowest byte of the painted stack that changed
};

#ifdef _WIN32
// A Windows thread runs on a stack of its own making, never one the caller
// hands it; there the pattern is painted below the thread function's frame
// first, onto the stack the calls will use.
constexpr std::size_t painted_stack = 16 * 1024;

[[gnu::noinline]] std::uintptr_t paint_stack_below()
{
    volatile std::uint8_t area[painted_stack];
    for (auto& b : area)
        b = 0xa5;
    return reinterpret_cast<std::uintptr_t>(&area[0]);
}
#endif

void* run_on_small_stack(void* arg)
{
    auto& r = *static_cast<small_stack_run*>(arg);
    volatile char marker = 0;
    r.entry = reinterpret_cast<std::uintptr_t>(&marker);
#ifdef _WIN32
    const std::uintptr_t painted = paint_stack_below();
#endif
    constexpr int width = 37, height = 3;
    constexpr std::size_t w = width, h = height;
    for (int i = 0; i < 3; ++i)
        r.statuses[i] = luma_rgb_to_ycc(r.rgb.data(), 3 * w, r.ycc[i].data(), 3 * w, width, height, chromas[i]);
    r.statuses[3] = luma_ycc_to_rgb(r.rgb.data(), 3 * w, r.back.data(), 3 * w, width, height);
    std::size_t written = 0;
    r.statuses[4] = luma_format_listing(r.rgb.data(), w * h, r.listing.data(), r.listing.size(), &written);
    r.listing.resize(written);
    luma_ppm_header header{};
    char message[128];
    r.statuses[5] = luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>("P6\nx 1\n255\n"), 11, &header,
                                          message, sizeof message);
    char text[29];
    r.statuses[6] = luma_write_ppm_header(2147483647, 2147483647, text, sizeof text, &written);
    std::size_t at = 0;
    for (kernel k : kernels_built) {
        if (!kernel_runs_here(k) || k == kernel::reference)
            continue;
        lumasplit_rows(k, r.rgb.data(), r.kernel_outputs[at++].data(), w, h, 2, forward_matrix);
        lumamerge_rows(k, r.rgb.data(), 3 * w, r.kernel_outputs[at++].data(), 3 * w, w, h, inverse_matrix);
    }
#ifdef _WIN32
    const auto* low = reinterpret_cast<const volatile std::uint8_t*>(painted);
    std::size_t lowest = 0;
    while (lowest < painted_stack && low[lowest] == 0xa5)
        ++lowest;
    r.deepest = painted + lowest;
#endif
    return nullptr;
}

TEST(Library, CallsFitInASmallStack)
{
    const std::size_t w = 37, h = 3, stack_size = 16 * 1024;
    small_stack_run r;
    r.rgb = noise(3 * w * h, 23);
    for (auto& out : r.ycc)
        out.resize(r.rgb.size());
    r.back.resize(r.rgb.size());
    r.listing.resize(luma_listing_capacity(w * h));
    r.kernel_outputs.assign(2 * std::size(kernels_built), std::vector<std::uint8_t>(r.rgb.size()));

#ifdef _WIN32
    (void)stack_size;
    std::thread([&r] { run_on_small_stack(&r); }).join();
    const std::uintptr_t deepest = r.deepest;
#else
    std::vector<std::uint8_t> stack(stack_size, 0xa5);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstack(&attr, stack.data(), stack.size()), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run_on_small_stack, &r), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
#endif

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r.statuses[i], i == 5 ? LUMA_BAD_HEADER : LUMA_OK) << "call " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r.ycc[i] == reference_forward(r.rgb.data(), w, h, chromas[i])) << "runs of " << chromas[i];
    EXPECT_TRUE(r.back == reference_inverse(r.rgb.data(), w * h));
    EXPECT_EQ(r.listing, printf_lines(r.rgb.data(), w * h));
    std::size_t at = 0;
    for (kernel k : kernels_built) {
        if (!kernel_runs_here(k) || k == kernel::reference)
            continue;
        EXPECT_TRUE(r.kernel_outputs[at++] == reference_forward(r.rgb.data(), w, h, 2)) << kernel_name(k);
        EXPECT_TRUE(r.kernel_outputs[at++] == reference_inverse(r.rgb.data(), w * h)) << kernel_name(k);
    }
#ifndef _WIN32
    std::size_t lowest = 0;
    while (lowest < stack.size() && stack[lowest] == 0xa5)
        ++lowest;
    const std::uintptr_t deepest = reinterpret_cast<std::uintptr_t>(stack.data()) + lowest;
#endif
    ASSERT_GT(r.entry, deepest);
    EXPECT_LE(r.entry - deepest, 8192u) << "bytes of stack below the thread function's frame";
}

// Every header case the tools' reader is held to: the same size and raster
// start where it accepts, the same words where it refuses in the header, and
// acceptance where it refuses only because the raster is short.
TEST(Library, HeadersAsTheToolsReadThem)
{
    for (const header_case& c : read_header_cases(LUMA_HEADER_CASES)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input.data());
        luma_ppm_header h{};
        char message[256] = "unchanged";
        const luma_status status = luma_parse_ppm_header(bytes, c.input.size(), &h, message, sizeof message);
        if (c.error.empty()) {
            EXPECT_EQ(status, LUMA_OK) << c.name << ": " << message;
            EXPECT_EQ(h.width, c.width) << c.name;
            EXPECT_EQ(h.height, c.height) << c.name;
            // The raster starts where the header ends, so the offset is the input length without
            // the raster and the bytes after it.
            EXPECT_EQ(h.raster_offset, c.input.size() - c.raster.size() - c.tail.size()) << c.name;
            EXPECT_EQ(h.raster_bytes, c.raster.size()) << c.name;
        } else if (status == LUMA_OK) {
            // The parser looks at the header only. It may accept what the tools refuse just when
            // fewer bytes follow the header than the raster needs.
            EXPECT_LT(c.input.size() - h.raster_offset, h.raster_bytes)
                << c.name << ": accepted, but the tools refuse it (" << c.error << ")";
            // An rfind from position 0 that returns 0 is a prefix test.
            EXPECT_EQ(c.error.rfind("input ends after", 0) == 0 || c.error.rfind("input is", 0) == 0, true)
                << c.name << ": " << c.error;
        } else {
            // The status is derived from the wording of the tools' error. Where the wording
            // matches none of these, the returned status stands in for the expected one, and only
            // the message comparison below decides.
            const luma_status want = c.error.find("too large to address") != std::string::npos ? LUMA_TOO_LARGE
                                     : c.error.find("input ends inside") != std::string::npos
                                             || c.error.rfind("input is empty", 0) == 0
                                         ? LUMA_NEED_MORE_INPUT
                                         : status;
            EXPECT_EQ(status, want) << c.name;
            EXPECT_EQ(std::string(message), c.error) << c.name;
        }
    }
}

TEST(Library, HeaderEndsWhereTheBytesDoAndRefusesBadArguments)
{
    const std::string image = "P6\n# made here\n3 2\n255\n";
    luma_ppm_header h{};
    // Every cut short of the whole header asks for more.
    for (std::size_t n = 0; n < image.size(); ++n)
        EXPECT_EQ(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>(image.data()), n, &h, nullptr, 0),
                  LUMA_NEED_MORE_INPUT)
            << n << " bytes";
    // Room for seven characters and the terminator.
    char message[8];
    EXPECT_EQ(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>("P6\nx"), 4, &h, message, sizeof message),
              LUMA_NEED_MORE_INPUT);
    EXPECT_STREQ(message, "input e") << "cut to fit, terminated";
    EXPECT_EQ(luma_parse_ppm_header(nullptr, 5, &h, nullptr, 0), LUMA_INVALID_ARGUMENT);
    // A bad argument is no statement about the bytes: the message stays as it was.
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>("P6"), 2, nullptr, message, sizeof message),
              LUMA_INVALID_ARGUMENT);
    // The memset overwrote the terminator as well, so the comparison needs an explicit length.
    EXPECT_EQ(std::string(message, sizeof message), std::string(sizeof message, 'x'));
    // A null message buffer is accepted with size 0, as above, but not with a size that claims
    // room.
    EXPECT_EQ(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>("P6"), 2, &h, nullptr, 9),
              LUMA_INVALID_ARGUMENT);
}

TEST(Library, HeaderWithARasterBeyondPtrdiffMaxIsTooLarge)
{
    // The largest raster that fits after its header, and one row more, whose
    // raster alone would still fit: with a 64-bit size_t 3 * 2147483647 *
    // 1431655766 is PTRDIFF_MAX - 1, with a 32-bit one 3 * 715827877 + 19 is
    // PTRDIFF_MAX + 3. And a size of 4.8 GB, which only a 64-bit size_t holds.
    constexpr bool narrow = sizeof(std::size_t) < 8;
    const struct {
        const char* size;  // as the header gives it, and as the message does with an x
        const char* message_size;
        luma_status want;
        std::uint64_t raster_bytes;
    } cases[] = {
        {narrow ? "1 715827876" : "2147483647 1431655765", "", LUMA_OK,
         narrow ? 3 * std::uint64_t{715827876} : 3 * std::uint64_t{2147483647} * 1431655765},
        {narrow ? "1 715827877" : "2147483647 1431655766", narrow ? "1x715827877" : "2147483647x1431655766",
         LUMA_TOO_LARGE, 0},
        {"40000 40000", "40000x40000", narrow ? LUMA_TOO_LARGE : LUMA_OK, 3 * std::uint64_t{40000} * 40000},
    };
    for (const auto& c : cases) {
        const std::string image = std::string("P6\n") + c.size + "\n255\n";
        luma_ppm_header h{};
        char message[128];
        ASSERT_EQ(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), &h, message,
                                        sizeof message),
                  c.want)
            << image;
        if (c.want == LUMA_OK) {
            EXPECT_EQ(h.raster_offset, image.size()) << image;
            EXPECT_EQ(h.raster_bytes, c.raster_bytes) << image;
        } else {
            EXPECT_EQ(std::string(message), std::string("image of ") + c.message_size + " pixels is too large to address");
        }
    }
}

TEST(Library, WritesTheToolsHeader)
{
    const struct {
        int width, height;
        const char* want;
    } cases[] = {{640, 480, "P6\n640 480\n255\n"}, {0, 0, "P6\n0 0\n255\n"},
                 {2147483647, 2147483647, "P6\n2147483647 2147483647\n255\n"}};
    for (const auto& c : cases) {
        char out[29];  // the most it writes
        std::size_t written = 0;
        ASSERT_EQ(luma_write_ppm_header(c.width, c.height, out, std::strlen(c.want), &written), LUMA_OK)
            << c.width << "x" << c.height << " in a buffer of its length";
        EXPECT_EQ(std::string(out, written), c.want);
        EXPECT_EQ(luma_write_ppm_header(c.width, c.height, out, written - 1, &written), LUMA_BUFFER_TOO_SMALL);
    }
    char out[30];
    std::size_t written = 99;
    const struct {
        const char* name;
        int width, height;
        char* out;
        std::size_t out_size;
        std::size_t* written;
    } refusals[] = {
        {"negative width", -1, 2, out, sizeof out, &written},
        {"negative height", 2, -1, out, sizeof out, &written},
        {"no count", 1, 2, out, sizeof out, nullptr},
        {"null buffer with room", 1, 2, nullptr, sizeof out, &written},
    };
    for (const auto& c : refusals) {
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(luma_write_ppm_header(c.width, c.height, c.out, c.out_size, c.written), LUMA_INVALID_ARGUMENT)
            << c.name;
        EXPECT_EQ(written, 99u) << c.name << ": a refusal writes no count";
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'x')) << c.name << ": a refusal writes nothing";
    }
}

TEST(Library, VersionIsTheProjects)
{
    // The comparison is of text, so the two strings must agree in form and not just in meaning.
    EXPECT_STREQ(luma_version(), LUMA_PROJECT_VERSION);
}

}  // namespace
