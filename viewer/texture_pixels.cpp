#include "texture_pixels.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxSide = 65535;  // the largest side a TGA header can give

struct Rgba {
    unsigned r, g, b, a;
};

// Bytes per pixel the record describes, or 0 when its fields disagree.
int bytes_per_pixel(const Image &image) {
    switch (image.format) {
    case GL_COLOR_INDEX:
    case GL_LUMINANCE:
        return image.components == 1 ? 1 : 0;
    case GL_BGR_EXT:
        return image.components == 3 ? 3 : 0;
    case GL_BGRA_EXT:
        return image.components == 4 ? 4 : 0;
    default:
        return 0;
    }
}

Rgba colour_of(const Image &image, const unsigned char *pixel) {
    switch (image.format) {
    case GL_LUMINANCE:
        return {pixel[0], pixel[0], pixel[0], 255};
    case GL_COLOR_INDEX: {
        const int index = pixel[0];
        if (image.cmap == nullptr || index >= image.cmapEntries) return {0, 0, 0, 255};
        const unsigned char *entry = image.cmap + 3 * index;
        return {entry[0], entry[1], entry[2], 255};
    }
    case GL_BGR_EXT:
        return {pixel[2], pixel[1], pixel[0], 255};
    default:
        return {pixel[2], pixel[1], pixel[0], pixel[3]};
    }
}

// Source span [first, last) that texel `texel` of kTextureSize covers along
// a side of `side` pixels; never empty, never past the side.
void span(int texel, int side, int *first, int *last) {
    *first = int(int64_t(texel) * side / kTextureSize);
    *last = int(int64_t(texel + 1) * side / kTextureSize);
    if (*last <= *first) *last = *first + 1;
}

Rgba average(const Image &image, int bpp, int x0, int x1, int y0, int y1) {
    uint64_t r = 0, g = 0, b = 0, a = 0;
    for (int y = y0; y < y1; ++y) {
        const unsigned char *row = image.pixels + int64_t(y) * image.width * bpp;
        for (int x = x0; x < x1; ++x) {
            const Rgba c = colour_of(image, row + int64_t(x) * bpp);
            r += c.r;
            g += c.g;
            b += c.b;
            a += c.a;
        }
    }
    const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
    return {unsigned((r + n / 2) / n), unsigned((g + n / 2) / n), unsigned((b + n / 2) / n),
            unsigned((a + n / 2) / n)};
}

}  // namespace

void to_texture_pixels(const Image &image, unsigned char *rgba) {
    const int bpp = bytes_per_pixel(image);
    const bool usable = bpp != 0 && image.pixels != nullptr && image.width >= 1 &&
                        image.width <= kMaxSide && image.height >= 1 &&
                        image.height <= kMaxSide;
    for (int ty = 0; ty < kTextureSize; ++ty) {
        for (int tx = 0; tx < kTextureSize; ++tx) {
            unsigned char *out = rgba + (ty * kTextureSize + tx) * 4;
            if (!usable) {
                const unsigned char black[4] = {0, 0, 0, 255};
                std::memcpy(out, black, 4);
                continue;
            }
            int x0, x1, y0, y1;
            span(tx, image.width, &x0, &x1);
            span(ty, image.height, &y0, &y1);
            const Rgba c = average(image, bpp, x0, x1, y0, y1);
            out[0] = (unsigned char)c.r;
            out[1] = (unsigned char)c.g;
            out[2] = (unsigned char)c.b;
            out[3] = (unsigned char)c.a;
        }
    }
}
