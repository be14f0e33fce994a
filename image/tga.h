/* TGA reader: colour-mapped (8-bit indices, 24-bit entries), true-colour
 * (24 and 32 bit) and grey-scale (8 bit) images, plain or run-length encoded.
 *
 * read_tga decodes an open file into an Image or returns null with the reason
 * in tgaErrorText. All output goes to standard output and depends on
 * tgaVerbose: 0 silent, 1 diagnostics and failure texts, 2 byte totals,
 * 3 one line per run-length packet.
 *
 * The record, its pixels and its colour map are three malloc blocks owned by
 * the caller; tga_free releases all three.
 *
 *     FILE *file = fopen("map.tga", "rb");
 *     if (file == NULL) return 1;
 *     Image *image = read_tga(file, "map.tga", 1);  // top row first
 *     fclose(file);
 *     if (image == NULL) {
 *         printf("map.tga: %s\n", tgaErrorText);  // why it failed
 *         return 1;
 *     }
 *     unsigned char *rgba = malloc(4 * (size_t)image->width);
 *     for (int y = 0; rgba != NULL && y < image->height; ++y)
 *         tga_row_rgba(image, y, rgba);  // row y as R, G, B, A bytes
 *     free(rgba);
 *     tga_free(image);
 *
 * Link with -ltga (pkg-config tga, or find_package(tga) and tga::tga). */
#ifndef IMAGE_TGA_H
#define IMAGE_TGA_H

#include <stdint.h>
#include <stdio.h>

#include <GL/gl.h>

#include "tga_export.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Image {
    int32_t width;       /* pixels per row, 1 to 65535 */
    int32_t height;      /* rows, 1 to 65535 */
    int32_t components;  /* 1, 3 or 4 values per pixel */
    GLenum format;       /* GL_COLOR_INDEX, GL_LUMINANCE, GL_BGR_EXT, GL_BGRA_EXT */
    int32_t cmapEntries; /* colorMapIndex + colorMapLength; 0 without a map */
    GLenum cmapFormat;   /* GL_RGB with a colour map, else 0 */
    unsigned char *cmap;   /* cmapEntries R, G, B triples, or null */
    unsigned char *pixels; /* height rows of width pixels, bytes in file order */
} Image;

/* Fills one row: stores up to count elements of size bytes at dest and
 * returns how many whole elements it stored. */
typedef int (*RowReader)(void *state, unsigned char *dest, int size, int count,
                         FILE *file);

/* Decoded bytes of a run-length packet that ran past the end of a row. */
typedef struct RleState {
    unsigned char *carry; /* size * 128 bytes once needed, else null */
    int carryLen;         /* decoded bytes held in carry */
    int carryPos;         /* next byte of carry to hand out */
} RleState;

TGA_API extern unsigned int tgaVerbose;
TGA_API extern char tgaErrorText[256];
TGA_API extern int tgaTotal;

/* Opens and decodes path with the top row first; on failure prints why and
 * exits with status 1, so it never returns null. */
TGA_API Image *load_image_file(const char *path);

/* Decodes file (at any position); path appears only in messages. A nonzero
 * flip reverses the vertical order, so the buffer starts with the top row. */
TGA_API Image *read_tga(FILE *file, const char *path, int flip);

/* Releases what read_tga or load_image_file returned; null is fine. */
TGA_API void tga_free(Image *image);

/* Writes row y of image (0 = the first row of its pixel buffer) as width
 * R, G, B, A quadruples to rgba: grey as R = G = B, a colour index through
 * the colour map (black where the map has no such entry), alpha 255 where
 * the pixels have none. Returns 0, writing nothing, when y is outside the
 * image or the record's fields disagree; 1 otherwise. */
TGA_API int tga_row_rgba(const Image *image, int y, unsigned char *rgba);

/* Row reader for plain pixel data; state is ignored. */
TGA_API int std_fread(void *state, unsigned char *dest, int size, int count, FILE *file);

/* Row reader for run-length pixel data; state points to an RleState. */
TGA_API int rle_fread(void *state, unsigned char *dest, int size, int count, FILE *file);

#ifdef __cplusplus
}
#endif

#endif
