/* SPDX-License-Identifier: MIT */
/* rgb_to_ycc: reads a P6 RGB image on standard input and writes it as
 * Y/Cb/Cr with full chroma on standard output, the same bytes as
 * `lumasplit -freq 1`, through libluma alone: the library parses the header
 * with the tools' rules, converts the raster in place and writes the header.
 *
 *     rgb_to_ycc < in.ppm > out.ycc.ppm
 *
 * A failure is one line on standard error and status 1, with nothing on
 * standard output. */
#include <luma.h>

#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static int fail(const char* message)
{
    fprintf(stderr, "rgb_to_ycc: %s\n", message);
    return 1;
}

/* All of `in` in one malloc'ed buffer; NULL when memory runs out or reading
 * fails. A program that streams would stop once the header and raster have
 * arrived; this example keeps it short. */
static uint8_t* read_all(FILE* in, size_t* size)
{
    size_t capacity = 1 << 16, used = 0;
    uint8_t* bytes = malloc(capacity);
    while (bytes != NULL) {
        used += fread(bytes + used, 1, capacity - used, in);
        if (used < capacity)
            break;
        uint8_t* grown = capacity <= SIZE_MAX / 2 ? realloc(bytes, capacity * 2) : NULL;
        if (grown == NULL)
            free(bytes);
        bytes = grown;
        capacity *= 2;
    }
    if (bytes != NULL && ferror(in)) {
        free(bytes);
        return NULL;
    }
    *size = used;
    return bytes;
}

int main(void)
{
#ifdef _WIN32
    /* Standard input and output start in text mode there, which would turn
     * each "\n" written into "\r\n" and stop reading at a 0x1a byte. */
    if (_setmode(_fileno(stdin), _O_BINARY) == -1 || _setmode(_fileno(stdout), _O_BINARY) == -1)
        return fail("cannot put standard input and output in binary mode");
#endif
    size_t size = 0;
    uint8_t* bytes = read_all(stdin, &size);
    if (bytes == NULL)
        return fail("cannot read standard input");

    luma_ppm_header header;
    char message[256];
    luma_status status = luma_parse_ppm_header(bytes, size, &header, message, sizeof message);
    if (status == LUMA_NEED_MORE_INPUT)
        return fail("input ends inside the header");
    if (status != LUMA_OK)
        return fail(message);
    if (size - header.raster_offset < header.raster_bytes)
        return fail("input ends inside the raster");

    /* Rows follow each other without a gap: the stride is the row's length. */
    uint8_t* raster = bytes + header.raster_offset;
    size_t row = (size_t)header.width * 3;
    status = luma_rgb_to_ycc(raster, row, raster, row, header.width, header.height, LUMA_CHROMA_444);
    if (status != LUMA_OK)
        return fail("the image is too large to convert");

    char text[64];
    size_t text_size = 0;
    if (luma_write_ppm_header(header.width, header.height, text, sizeof text, &text_size) != LUMA_OK)
        return fail("cannot write the header");
    if (fwrite(text, 1, text_size, stdout) != text_size
        || fwrite(raster, 1, header.raster_bytes, stdout) != header.raster_bytes || fflush(stdout) != 0)
        return fail("cannot write standard output");
    free(bytes);
    return 0;
}
