/* SPDX-License-Identifier: MIT */
/* luma: exact conversion of 8-bit images between RGB and Y/Cb/Cr, as the
 * lumasplit and lumamerge tools do it, for programs in C, C++ or any
 * language with a C foreign-function interface.
 *
 * Images are held as the caller gives them: rows of `width` pixels, three
 * bytes a pixel (R, G, B or Y, Cb, Cr), rows `stride` bytes apart (at least
 * 3 * width; more for padded frames or sub-rectangles of a larger one).
 * Every function works on buffers the caller owns: none allocates memory,
 * does I/O, throws, or keeps state between calls, and all may be called
 * from several threads at once. A call uses at most 8 KiB of the caller's
 * stack (about 4 KiB measured with glibc; the kernels' tables live in
 * read-only storage), so a thread with a small stack may call any of them. The one choice a process makes is which kernels
 * this CPU runs (made once, on first use); results never depend on it.
 *
 * Every function that can fail returns a luma_status, and on failure writes
 * nothing to the caller's output buffers, but for the message that
 * luma_parse_ppm_header gives about the bytes it was handed. */
#ifndef LUMA_H
#define LUMA_H

#include <stddef.h>
#include <stdint.h>

/* On Windows the DLL exports the functions and its callers import them; a
 * program linked with the static library defines LUMA_STATIC (CMake's
 * luma::luma_static and pkg-config's --static do it). LUMA_BUILDING is the
 * library's own build. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(LUMA_STATIC)
#define LUMA_API
#elif defined(LUMA_BUILDING)
#define LUMA_API __declspec(dllexport)
#else
#define LUMA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define LUMA_API __attribute__((visibility("default")))
#else
#define LUMA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call did. */
typedef enum luma_status {
    LUMA_OK = 0,
    /* A null pointer where bytes must be read or written, a negative width
     * or height, a stride shorter than a row or above PTRDIFF_MAX (a
     * negative one converted to size_t), an unknown chroma sharing, or a
     * row of the source sharing a byte with a row of the destination other
     * than exactly (in place). */
    LUMA_INVALID_ARGUMENT = 1,
    /* A size whose byte count exceeds PTRDIFF_MAX, or that runs past the
     * end of the address space from where it starts. */
    LUMA_TOO_LARGE = 2,
    /* The output buffer is smaller than the call needs. */
    LUMA_BUFFER_TOO_SMALL = 3,
    /* luma_parse_ppm_header: the bytes end before the header does. */
    LUMA_NEED_MORE_INPUT = 4,
    /* luma_parse_ppm_header: the header is refused (see its message). */
    LUMA_BAD_HEADER = 5
} luma_status;

/* How Y/Cb/Cr keeps its chroma: every pixel its own (4:4:4), each pair of
 * pixels along a row that of its left pixel (4:2:2), or each group of four
 * along a row that of its first (4:1:1). A row's last pixels, when fewer,
 * share those of their own first. The values are the groups' lengths.
 * C lets a caller convert any int to it; C++ fixes its type as int (the
 * size C gives it), so that the library holds every such value, and
 * refuses the unknown ones. */
#ifdef __cplusplus
typedef enum luma_chroma : int {
#else
typedef enum luma_chroma {
#endif
    LUMA_CHROMA_444 = 1,
    LUMA_CHROMA_422 = 2,
    LUMA_CHROMA_411 = 4
} luma_chroma;

/* The library's version, "MAJOR.MINOR.PATCH", the same as the tools'. */
LUMA_API const char* luma_version(void);

/* RGB to Y/Cb/Cr, exactly as `lumasplit -freq 1` (LUMA_CHROMA_444), `2`
 * (LUMA_CHROMA_422) or `3` (LUMA_CHROMA_411) converts:
 *     Y  = (R*0.2989 + G*0.5886) + B*0.1145
 *     Cb = ((R*-0.1687 + G*-0.3312) + B*0.5) + 128
 *     Cr = ((R*0.5 + G*-0.4183) + B*-0.0816) + 128
 * in IEEE doubles rounded after each operation, truncated toward zero.
 * Reads `height` rows of 3 * width bytes from `src`, writes as many to
 * `dst`; the bytes between rows are not touched. `dst` may be `src` with
 * the same stride (in place); otherwise no row of one may share a byte with
 * a row of the other, though their rows may interleave (one half of a
 * padded frame into the other, one field of an interlaced frame into the
 * other). A width or height of 0 converts nothing and succeeds, whatever
 * the pointers, strides and chroma. */
LUMA_API luma_status luma_rgb_to_ycc(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride,
                                     int width, int height, luma_chroma chroma);

/* Y/Cb/Cr to RGB, exactly as `lumamerge` converts, from any chroma sharing:
 *     R = (Y*1.0 + Cb'*0.001) + Cr'*1.4017
 *     G = (Y*1.0 + Cb'*-0.3437) + Cr'*-0.7142
 *     B = (Y*1.0 + Cb'*1.7722) + Cr'*0.001
 * with Cb' = Cb - 128 and Cr' = Cr - 128, in IEEE doubles rounded after
 * each operation; a value above 255 gives 255, below 0 gives 0, any other is
 * truncated toward zero. Buffers, strides, overlap and sizes as for
 * luma_rgb_to_ycc. */
LUMA_API luma_status luma_ycc_to_rgb(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride,
                                     int width, int height);

/* The room luma_format_listing needs for `pixels` pixels: 12 bytes a pixel,
 * the length of "255 255 255\n"; 0 when that does not fit in a size_t. */
LUMA_API size_t luma_listing_capacity(size_t pixels);

/* The text listing that `lumamerge` writes after its image: for each of
 * `pixels` RGB pixels at `rgb` (3 bytes each, one after another), the line
 * "R G B\n" exactly as printf("%d %d %d\n") writes it. Writes the lines to
 * `out`, which must have room for luma_listing_capacity(pixels) bytes (what
 * lies past the text is used as scratch), and their length to `*written`.
 * No terminating zero; LUMA_TOO_LARGE when that room would exceed
 * PTRDIFF_MAX bytes, or out_size bytes from `out` run past the end of the
 * address space. To format an image in pieces, call it with successive
 * runs of its pixels (a row, or a block of rows of a padded frame) and put
 * the texts one after another. `rgb` and `out` must not overlap. */
LUMA_API luma_status luma_format_listing(const uint8_t* rgb, size_t pixels, char* out, size_t out_size,
                                         size_t* written);

/* What luma_parse_ppm_header finds in a P6 header. */
typedef struct luma_ppm_header {
    int width;             /* pixels a row */
    int height;            /* rows */
    size_t raster_offset;  /* where the raster starts: the byte after the header */
    size_t raster_bytes;   /* 3 * width * height */
} luma_ppm_header;

/* Parses the P6 header at the start of bytes[0..size) by the tools' rules:
 * a first line that is not examined, any lines whose first byte is '#', a
 * line that begins with the width and the height as "%d %d" reads them
 * (each at most 2^31 - 1, neither negative, both within the first 96 bytes
 * of their line), and a line that is not examined; every line ends at a
 * newline byte and holds at most 65536 bytes before it. Fills `*header` and
 * returns LUMA_OK; LUMA_NEED_MORE_INPUT when the bytes end before the header
 * does; LUMA_BAD_HEADER when the header is refused, a line longer than
 * 65536 bytes included, whether or not its newline is among the bytes (so
 * that a caller gathering input stops); LUMA_TOO_LARGE when its raster could not be addressed;
 * LUMA_INVALID_ARGUMENT, writing nothing, for a null `header`, or a null
 * `bytes` or `message` with a non-zero size. With the three statuses about
 * the bytes, `message` (message_size bytes, may be null when 0) receives
 * the one line the tools would print after "lumasplit: "
 * had their input been these bytes, cut to fit and always terminated. The
 * raster itself is not looked at: size - raster_offset may be short. The
 * raster is too large when it, or raster_offset + raster_bytes, exceeds
 * PTRDIFF_MAX. */
LUMA_API luma_status luma_parse_ppm_header(const uint8_t* bytes, size_t size, luma_ppm_header* header,
                                           char* message, size_t message_size);

/* Writes the header the tools write, "P6\n<width> <height>\n255\n" (no
 * terminating zero), to `out` and its length to `*written`. At most 29
 * bytes; LUMA_BUFFER_TOO_SMALL when out_size is less than it needs. */
LUMA_API luma_status luma_write_ppm_header(int width, int height, char* out, size_t out_size, size_t* written);

#ifdef __cplusplus
}
#endif

#endif
