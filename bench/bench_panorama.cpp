/*
 * Computes a made-up landscape pixel by pixel from nothing but the coordinates and the picture's
 * size, so one size gives the same picture on each run. An integer hash supplies the randomness,
 * interpolated noise turns it into clouds, hills and dirt, and a per-pixel routine uses these to
 * draw either sky or ground. Both public functions loop over that routine: one keeps its sRGB
 * bytes, the other converts them to linear floats and paints a sun over them.
 */
#include "bench_panorama.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "srgb.h"

namespace {

uint32_t hash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Smooth noise from 0 to 1 with cells across cells over the width,
// repeating across the panorama's left and right edges as a real one does.
double value_noise(double x, double y, int width, int cells, uint32_t salt) {
    const double cell = double(width) / cells;
    const double gx = x / cell, gy = y / cell;
    const double fx = std::floor(gx), fy = std::floor(gy);
    const uint32_t ix = uint32_t(int64_t(fx)), iy = uint32_t(int64_t(fy));
    auto at = [&](uint32_t dx, uint32_t dy) {
        // Columns wrap at cells, so with 27 cells the one at index 26 takes its right corner from
        // column 0 and no seam shows. Dropping 8 of 32 bits keeps the value below 1.
        return (hash((ix + dx) % uint32_t(cells), iy + dy, salt) >> 8) / double(1 << 24);
    };
    const double tx = gx - fx, ty = gy - fy;
    // Smoothstep weights have zero slope at cell corners, which avoids visible creases along the
    // grid.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = at(0, 0) + sx * (at(1, 0) - at(0, 0));
    const double bottom = at(0, 1) + sx * (at(1, 1) - at(0, 1));
    return top + sy * (bottom - top);
}

uint8_t byte(double v) { return uint8_t(std::min(255.0, std::max(0.0, v))); }

// Pixel (x, y) of a width x height panorama.
void pixel(int x, int y, int width, int height, uint8_t *rgb) {
    const double scale = width / 8192.0;  // the mortar keeps its share of a tile at every size
    // The top four bits are 0 to 15, so grain runs from -8 to 7.
    const double grain = int(hash(uint32_t(x), uint32_t(y), 1) >> 28) - 8;
    const double u = double(x) / width;
    // The horizon lies between 0.42 and 0.5 of the height. Five whole sine periods fit the width,
    // so it closes at the seam.
    const double hills = 0.5 - 0.03 * (1 + std::sin(u * 2 * 3.14159265 * 5)) - 0.02 * value_noise(x, 0, width, 27, 2);
    const double v = double(y) / height;
    if (v < hills) {
        const double cloud = value_noise(x, y, width, 20, 3) * 0.7 + value_noise(x, y, width, 136, 4) * 0.3;
        const double white = std::max(0.0, cloud - 0.45) * 1.8;
        rgb[0] = byte(70 + 110 * v + 180 * white + grain);
        rgb[1] = byte(120 + 80 * v + 130 * white + grain);
        rgb[2] = byte(215 + 30 * v + 40 * white + grain);
    } else {
        const double tile = width / 170.0;
        const int tx = int(x / tile), ty = int(y / tile);
        const double shade = 0.6 + 0.4 * ((hash(uint32_t(tx), uint32_t(ty), 5) >> 8) / double(1 << 24));
        const bool mortar = std::fmod(x, tile) < 3 * scale || std::fmod(y, tile) < 3 * scale;
        const double dirt = value_noise(x, y, width, 410, 6);
        const double k = mortar ? 0.45 : shade * (0.8 + 0.4 * dirt);
        rgb[0] = byte(190 * k + 2 * grain);
        rgb[1] = byte(150 * k + 2 * grain);
        rgb[2] = byte(110 * k + 2 * grain);
    }
}

}  // namespace

envmap::Bytes photo_like_panorama(int width, int height) {
    envmap::Bytes rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixel(x, y, width, height, rgb.data() + (size_t(y) * width + x) * 3);
    return rgb;
}

std::vector<float> photo_like_panorama_linear(int width, int height) {
    std::vector<float> linear(size_t(width) * height * 3);
    // The sun: 1 degree across, 30 degrees up, 40 degrees to the right.
    const double sunX = width * (0.5 + 40.0 / 360), sunY = height * (0.5 - 30.0 / 180);
    // One degree, as the width spans 360, used as a radius: about 22.8 pixels at 8192.
    const double sunRadius = width / 360.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            pixel(x, y, width, height, rgb);
            float *out = linear.data() + (size_t(y) * width + x) * 3;
            const bool sun = std::hypot(x + 0.5 - sunX, y + 0.5 - sunY) < sunRadius;
            for (int c = 0; c < 3; ++c) out[c] = sun ? 50.0f : envmap::srgb_to_linear(rgb[c]);
        }
    return linear;
}
