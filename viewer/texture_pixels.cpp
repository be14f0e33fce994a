#include "texture_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxSide = 65535;  // the largest side a TGA header can give

// Source span [first, last) that texel `texel` of kTextureSize covers along
// a side of `side` pixels; never empty, never past the side.
void span(int texel, int side, int *first, int *last) {
    *first = int(int64_t(texel) * side / kTextureSize);
    *last = int(int64_t(texel + 1) * side / kTextureSize);
    if (*last <= *first) *last = *first + 1;
}

void fill_black(unsigned char *rgba) {
    for (int i = 0; i < kTextureSize * kTextureSize; ++i, rgba += 4) {
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = 255;
    }
}

}  // namespace

void to_texture_pixels(const Image &image, unsigned char *rgba) {
    if (image.width < 1 || image.width > kMaxSide || image.height < 1 || image.height > kMaxSide) {
        fill_black(rgba);
        return;
    }
    // One texture row at a time: the sums of the source rows it covers,
    // each row turned into R, G, B, A by the reader.
    std::vector<unsigned char> row(size_t(image.width) * 4);
    std::vector<uint64_t> sums(size_t(image.width) * 4);
    for (int ty = 0; ty < kTextureSize; ++ty) {
        int y0, y1;
        span(ty, image.height, &y0, &y1);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            if (!tga_row_rgba(&image, y, row.data())) {
                fill_black(rgba);  // fields that do not describe a picture
                return;
            }
            for (size_t i = 0; i < row.size(); ++i) sums[i] += row[i];
        }
        for (int tx = 0; tx < kTextureSize; ++tx) {
            int x0, x1;
            span(tx, image.width, &x0, &x1);
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            unsigned char *out = rgba + (size_t(ty) * kTextureSize + tx) * 4;
            for (int c = 0; c < 4; ++c) {
                uint64_t total = 0;
                for (int x = x0; x < x1; ++x) total += sums[size_t(x) * 4 + c];
                out[c] = (unsigned char)((total + n / 2) / n);
            }
        }
    }
}
