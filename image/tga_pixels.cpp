// tga_free and tga_row_rgba: releasing a decoded Image, and its pixels as
// R, G, B, A bytes whatever the layout.
#include <stdlib.h>
#include <string.h>

#include "tga.h"

// Releases a decoded Image and expands one stored row at a time to four bytes per pixel. Colour
// map entries are already R, G, B and are copied as they stand, while BGR and BGRA pixels have
// their first and third bytes exchanged.
void tga_free(Image *image) {
    if (image == nullptr) return;
    free(image->pixels);
    free(image->cmap);
    free(image);
}

int tga_row_rgba(const Image *image, int y, unsigned char *rgba) {
    if (image == nullptr || image->pixels == nullptr || image->width < 1 || image->height < 1 ||
        y < 0 || y >= image->height)
        return 0;
    int bytes;
    switch (image->format) {
    case GL_COLOR_INDEX:
    case GL_LUMINANCE: bytes = 1; break;
    case GL_BGR_EXT: bytes = 3; break;
    case GL_BGRA_EXT: bytes = 4; break;
    default: return 0;
    }
    // components must agree with format, because bytes sets both the row length and the step
    // between pixels.
    if (image->components != bytes) return 0;
    const size_t width = (size_t)image->width;
    // Widened before multiplying so that large images do not overflow int. Row 2 of a BGR image 10
    // pixels wide starts at 2 * 10 * 3 = 60.
    const unsigned char *in = image->pixels + (size_t)y * width * (size_t)bytes;
    static const unsigned char black[3] = {0, 0, 0};
    for (size_t x = 0; x < width; ++x, rgba += 4) {
        const unsigned char *p = in + x * (size_t)bytes;
        switch (image->format) {
        case GL_COLOR_INDEX: {
            const unsigned char *entry = image->cmap != nullptr && p[0] < image->cmapEntries
                                             ? image->cmap + 3 * p[0]
                                             : black;
            memcpy(rgba, entry, 3);
            rgba[3] = 255;
            break;
        }
        case GL_LUMINANCE:
            rgba[0] = rgba[1] = rgba[2] = p[0];
            rgba[3] = 255;
            break;
        default:
            rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
            rgba[3] = bytes == 4 ? p[3] : 255;
        }
    }
    return 1;
}
