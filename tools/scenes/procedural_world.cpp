#include "procedural_world.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "projection.h"
#include "srgb.h"

namespace envmap {

namespace {

constexpr int kSamples = 4;  // per texel side, to smooth the edges


const Vec kSunDirection = normalized({-0.55, 0.55, 0.65});
const Vec kSunColour = {1.0, 0.97, 0.8};
const Vec kSkyHorizon = {1.0, 0.78, 0.45};
const Vec kSkyZenith = {0.1, 0.3, 0.85};
const Vec kHills = {0.25, 0.45, 0.2};
const Vec kHaze = {0.85, 0.75, 0.6};
const Vec kTileLight = {0.95, 0.95, 0.9};
const Vec kTileDark = {0.8, 0.1, 0.1};

// Height of the hills' outline above the horizon at a bearing, as the y of
// a unit direction.
double hill_height(double bearing) {
    return 0.06 + 0.04 * std::sin(3.0 * bearing) + 0.025 * std::sin(7.0 * bearing + 1.0);
}

Vec sky(Vec r) {
    Vec colour = mix(kSkyHorizon, kSkyZenith, std::pow(clamp01(r.y), 0.6));
    const double toSun = dot(r, kSunDirection);
    const double glow = std::pow(clamp01(toSun), 60.0);
    colour = mix(colour, kSunColour, 0.6 * glow);
    if (toSun > std::cos(7.0 * kPi / 180.0)) colour = kSunColour;
    if (r.y < hill_height(std::atan2(r.x, r.z))) colour = mix(kHills, kHaze, r.y * 4.0);
    return colour;
}

// The ground is the plane y = -1, tiled in squares of side 1.
Vec ground(Vec r) {
    const double distance = 1.0 / -r.y;
    const double gx = r.x * distance, gz = r.z * distance;
    const bool light = (int(std::floor(gx)) + int(std::floor(gz))) % 2 == 0;
    const Vec tile = light ? kTileLight : kTileDark;
    return mix(tile, kHaze, clamp01(distance / 12.0));
}

// What the ball reflects at sphere-map coordinates (s, t): the view ray
// (0, 0, -1) mirrored about the ball's normal there. Outside the disc the
// rim's colour continues.
Vec texel_colour(double s, double t) {
    double x = 2.0 * s - 1.0, y = 2.0 * t - 1.0;
    const double r2 = x * x + y * y;
    if (r2 > 0.999) {
        const double k = std::sqrt(0.999 / r2);
        x *= k;
        y *= k;
    }
    return world_colour(sphere_map_reflection(x, y));
}

}  // namespace

Vec world_colour(Vec r) { return r.y >= 0.0 ? sky(r) : ground(r); }

std::vector<uint8_t> render_world_sphere_map(int size) {
    std::vector<uint8_t> bgra(size_t(size) * size * 4);
    in_parallel(size, [&](int first, int last) {
        for (int row = first; row < last; ++row)
            for (int col = 0; col < size; ++col) {
                Vec sum = {0, 0, 0};
                for (int j = 0; j < kSamples; ++j)
                    for (int i = 0; i < kSamples; ++i)
                        sum = sum + texel_colour((col + (i + 0.5) / kSamples) / size,
                                                 (row + (j + 0.5) / kSamples) / size);
                const Vec c = (1.0 / (kSamples * kSamples)) * sum;
                uint8_t *out = bgra.data() + (size_t(row) * size + col) * 4;
                out[0] = to_code(c.z), out[1] = to_code(c.y), out[2] = to_code(c.x), out[3] = 255;
            }
    });
    return bgra;
}

}  // namespace envmap
