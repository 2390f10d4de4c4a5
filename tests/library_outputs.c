/* SPDX-License-Identifier: MIT */
/* library_outputs: what the library makes of each input image, into files,
 * so that builds for different systems can be compared byte for byte:
 *
 *     library_outputs OUTDIR IN.ppm...
 *
 * For IN.ppm it writes OUTDIR/IN.split1, .split2 and .split4 (the image
 * converted to Y/Cb/Cr with chroma in runs of 1, 2 and 4, each after the
 * header the library writes), and OUTDIR/IN.merge, IN.split1.merge and
 * IN.split4.merge (the input and those two read as Y/Cb/Cr, converted back,
 * followed by their listing made a row at a time), as lumasplit and
 * lumamerge would write them. Many images in one process: where a process
 * is slow to start (under an emulator), one run does the lot. */
#include <luma.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* name)
{
    fprintf(stderr, "library_outputs: %s: %s\n", name, what);
    return 1;
}

static uint8_t* read_all(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return NULL;
    uint8_t* bytes = NULL;
    if (fseek(f, 0, SEEK_END) == 0) {
        long n = ftell(f);
        if (n >= 0 && fseek(f, 0, SEEK_SET) == 0) {
            bytes = malloc((size_t)n + 1);
            if (bytes != NULL && fread(bytes, 1, (size_t)n, f) != (size_t)n) {
                free(bytes);
                bytes = NULL;
            }
            *size = (size_t)n;
        }
    }
    fclose(f);
    return bytes;
}

/* The header and `raster` of a width x height image into `path`; with
 * `listing`, the image's listing after it, made one row at a time. */
static int write_image(const char* path, const uint8_t* raster, int width, int height, int listing)
{
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    char header[32];
    size_t n = 0;
    size_t row = (size_t)width * 3;
    int ok = luma_write_ppm_header(width, height, header, sizeof header, &n) == LUMA_OK
             && fwrite(header, 1, n, f) == n && fwrite(raster, 1, row * (size_t)height, f) == row * (size_t)height;
    if (ok && listing) {
        size_t capacity = luma_listing_capacity((size_t)width);
        char* text = malloc(capacity);
        ok = text != NULL;
        for (int y = 0; ok && y < height; ++y)
            ok = luma_format_listing(raster + row * (size_t)y, (size_t)width, text, capacity, &n) == LUMA_OK
                 && fwrite(text, 1, n, f) == n;
        free(text);
    }
    return fclose(f) == 0 && ok;
}

static int convert(const char* outdir, const char* path)
{
    size_t size = 0;
    uint8_t* bytes = read_all(path, &size);
    if (bytes == NULL)
        return fail("cannot read it", path);
    luma_ppm_header h;
    char message[256];
    if (luma_parse_ppm_header(bytes, size, &h, message, sizeof message) != LUMA_OK)
        return fail(message, path);
    if (size - h.raster_offset < h.raster_bytes)
        return fail("the raster is short", path);
    const uint8_t* rgb = bytes + h.raster_offset;
    const char* base = strrchr(path, '/');
    base = base == NULL ? path : base + 1;
    size_t row = (size_t)h.width * 3;
    uint8_t* out = malloc(h.raster_bytes + 1);
    uint8_t* back = malloc(h.raster_bytes + 1);
    char* name = malloc(strlen(outdir) + strlen(base) + 32);
    int ok = out != NULL && back != NULL && name != NULL;
    static const luma_chroma chromas[] = {LUMA_CHROMA_444, LUMA_CHROMA_422, LUMA_CHROMA_411};
    for (int i = 0; ok && i < 3; ++i) {
        sprintf(name, "%s/%s.split%d", outdir, base, (int)chromas[i]);
        ok = luma_rgb_to_ycc(rgb, row, out, row, h.width, h.height, chromas[i]) == LUMA_OK
             && write_image(name, out, h.width, h.height, 0);
        if (ok && chromas[i] != LUMA_CHROMA_422) {
            sprintf(name, "%s/%s.split%d.merge", outdir, base, (int)chromas[i]);
            ok = luma_ycc_to_rgb(out, row, back, row, h.width, h.height) == LUMA_OK
                 && write_image(name, back, h.width, h.height, 1);
        }
    }
    if (ok) {
        sprintf(name, "%s/%s.merge", outdir, base);
        ok = luma_ycc_to_rgb(rgb, row, back, row, h.width, h.height) == LUMA_OK
             && write_image(name, back, h.width, h.height, 1);
    }
    free(name);
    free(back);
    free(out);
    free(bytes);
    return ok ? 0 : fail("converting or writing failed", path);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: library_outputs OUTDIR IN.ppm...\n");
        return 2;
    }
    printf("library_outputs: luma %s\n", luma_version());
    for (int i = 2; i < argc; ++i)
        if (convert(argv[1], argv[i]) != 0)
            return 1;
    return 0;
}
