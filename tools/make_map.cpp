// make_map: writes the viewer's environment map, a 256 x 256, 32-bit,
// run-length encoded TGA.
//   make_map [OUT.tga]     (default "map.tga")
// The picture is a sphere map of a made-up world: a sky darkening towards
// the zenith, a bright sun, hills along the horizon and a chequered ground.
// Each texel holds what a mirror ball seen from the viewer reflects there.
// The viewer takes the first row for texture row t = 0, which is where the
// ball reflects the ground, so the stored picture shows the ground on top.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tga_writer.h"

namespace {

constexpr int kSize = 256;
constexpr int kSamples = 4;  // per texel side, to smooth the edges
constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalized(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
Vec mix(Vec a, Vec b, double t) { return a + t * (b + -1.0 * a); }
double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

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

Vec environment(Vec r) { return r.y >= 0.0 ? sky(r) : ground(r); }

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
    const double nz = std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
    const Vec reflected = {2.0 * nz * x, 2.0 * nz * y, 2.0 * nz * nz - 1.0};
    return environment(reflected);
}

uint8_t to_byte(double v) { return uint8_t(std::lround(clamp01(v) * 255.0)); }

tga_writer::Bytes render() {
    tga_writer::Bytes bgra;
    bgra.reserve(size_t(kSize) * kSize * 4);
    for (int row = 0; row < kSize; ++row) {
        for (int col = 0; col < kSize; ++col) {
            Vec sum = {0, 0, 0};
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    sum = sum + texel_colour((col + (i + 0.5) / kSamples) / kSize,
                                             (row + (j + 0.5) / kSamples) / kSize);
            const Vec c = (1.0 / (kSamples * kSamples)) * sum;
            bgra.insert(bgra.end(), {to_byte(c.z), to_byte(c.y), to_byte(c.x), 255});
        }
    }
    return bgra;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_map [OUT.tga]\n");
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "map.tga";
    tga_writer::Picture picture;
    picture.width = kSize;
    picture.height = kSize;
    picture.bpp = 32;
    picture.pixels = render();
    picture.rle = true;
    if (!tga_writer::write_file(path, tga_writer::encode(picture))) {
        std::fprintf(stderr, "make_map: cannot write \"%s\"\n", path.c_str());
        return 1;
    }
    return 0;
}
