// Each texel is the mean of the picture over the texel's footprint: checked
// against a brute-force mean (brute_force.h) on a detailed panorama and on
// a bright HDR one, from pictures as wide as the map's side to many times
// wider; and a small bright patch lights the texels the brute force
// lights, at the map's centre, halfway out and near its rim; and the
// outermost texels, whose parts outside the disc show the colour straight
// ahead, agree with the brute force when a bright window lies straight
// ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "brute_force.h"
#include "direction_pictures.h"
#include "procedural_world.h"
#include "projection.h"
#include "srgb.h"
#include "streamed_pictures.h"

namespace make_map_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Detail at every scale: the made-up world, a grain of noise three pixels
// across and a chequer of sharp tiles about a texel across.
void detailed(int x, int y, int width, int height, float *rgba) {
    // The world as a camera would take it: each pixel the mean of 2 x 2
    // points, so that its finest detail (the tiles near the horizon) is
    // smooth rather than aliased.
    envmap::Vec c = {0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            c = c + 0.25 * envmap::world_colour(envmap::equirect_direction((x + (i + 0.5) / 2) / width,
                                                                             (y + (j + 0.5) / 2) / height));
    const uint32_t hash = uint32_t((x / 3) * 73856093u) ^ uint32_t((y / 3) * 19349663u);
    const double grain = double((hash * 2654435761u) >> 24) / 255 - 0.5;
    const bool tile = ((x / 13) + (y / 11)) % 2 == 0 && y > height / 2;
    const double values[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k)
        rgba[k] = envmap::srgb_to_linear(envmap::to_code(std::clamp(values[k] + 0.15 * grain - (tile ? 0.3 : 0), 0.0, 1.0)));
    rgba[3] = 1;
}

// Bright sources over the detailed world's light: three suns of 200, a
// window of 20.
void bright(int x, int y, int width, int height, float *rgba) {
    detailed(x, y, width, height, rgba);
    const double longitude = (x + 0.5) / width * 360 - 180, latitude = 90 - (y + 0.5) / height * 180;
    double v = -1;
    const double suns[3][3] = {{30, 40, 1.5}, {-120, 10, 0.7}, {170, 60, 3}};  // longitude, latitude, radius
    for (const auto &sun : suns)
        if (std::hypot((longitude - sun[0]) * std::cos(latitude * kPi / 180), latitude - sun[1]) < sun[2]) v = 200;
    if (longitude > -40 && longitude < -25 && latitude > -5 && latitude < 15) v = 20;
    for (int k = 0; k < 3; ++k) rgba[k] = v < 0 ? 4 * rgba[k] : float(v * (1 - 0.1 * k));
}

TEST(FootprintMean, AgreesWithTheBruteForceMeanFromPicturesAsWideAsTheMapToManyTimesWider) {
    struct Case {
        const char *name;
        void (*pixel)(int, int, int, int, float *);
        double ev;
        int width, size, samples;
    };
    // Pictures 1, 4, 8 and 32 times the map's side: from pixels larger
    // than a texel's part near the centre to texels of hundreds of pixels.
    // The brute force's samples are enough for its own difference from one
    // twice as fine (which the map is held to) to be half the limits.
    const Case cases[] = {
        {"detailed 1x", detailed, 0, 128, 128, 16},  {"bright HDR 1x", bright, -2, 128, 128, 16},
        {"detailed 4x", detailed, 0, 256, 64, 32},   {"bright HDR 4x", bright, -2, 256, 64, 32},
        {"detailed 8x", detailed, 0, 512, 64, 48},   {"bright HDR 8x", bright, -2, 512, 64, 48},
        {"detailed 32x", detailed, 0, 2048, 64, 64}, {"bright HDR 32x", bright, -2, 2048, 64, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int height = c.width / 2;
        // Made once, read by both.
        std::vector<float> pixels(size_t(c.width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x) c.pixel(x, y, c.width, height, &pixels[(size_t(y) * c.width + x) * 4]);
        const Panorama panorama = [&](int x, int y, float *rgba) {
            std::copy_n(&pixels[(size_t(y) * c.width + x) * 4], 4, rgba);
        };
        envmap::ConvertOptions options;
        options.size = c.size;
        options.exposure = envmap::Exposure::Fixed;
        options.ev = c.ev;
        const std::vector<uint8_t> map = convert(stream_made(c.width, height, panorama), options);
        // The texels within 0.9 of the rim's radius.
        Window window;
        window.reach = 0.9;
        const std::vector<double> brute = brute_force_map(panorama, c.width, height, c.size, c.samples, window);
        const std::vector<double> finer = brute_force_map(panorama, c.width, height, c.size, 2 * c.samples, window);
        const Agreement itself = compare(brute, finer, c.size, c.ev);
        const Agreement agreement = compare(map, finer, c.size, c.ev);
        std::printf("%s: mean difference %.3f sRGB steps, 99th percentile %d (the brute force from its half: "
                    "%.3f, %d)\n",
                    c.name, agreement.mean, agreement.percentile99, itself.mean, itself.percentile99);
        EXPECT_LT(itself.mean, 0.1);
        EXPECT_LE(itself.percentile99, 1);
        EXPECT_LT(agreement.mean, 0.2);
        EXPECT_LE(agreement.percentile99, 2);
    }
}

TEST(FootprintMean, ASmallBrightPatchLightsTheTexelsTheBruteForceLights) {
    // A picture 4 times the map's side, whose pixels are a good part of a
    // texel, and one 32 times it.
    // Where on the map: its centre (behind the viewer, on the panorama's
    // seam), halfway out, and near the rim, within two texels of it.
    const struct {
        int width, size;
        double rim;  // degrees of longitude
    } pictures[] = {{1024, 256, 16.2}, {4096, 128, 24}};
    const struct {
        const char *name;
        double longitude;  // degrees, or negative for the rim; the patch is 1 x 1 degree at latitude 0
    } places[] = {{"centre", 180}, {"halfway", 120}, {"near the rim", -1}};
    for (const auto &picture : pictures)
        for (const auto &place : places) {
            SCOPED_TRACE(std::string(place.name) + ", " + std::to_string(picture.width) + " to " +
                         std::to_string(picture.size));
            const int kWidth = picture.width, kHeight = picture.width / 2, kSize = picture.size;
            const double patchLongitude = place.longitude < 0 ? picture.rim : place.longitude;
            const Panorama panorama = [&](int x, int y, float *rgba) {
                double longitude = (x + 0.5) / kWidth * 360 - 180;
                const double latitude = 90 - (y + 0.5) / kHeight * 180;
                const double off = std::remainder(longitude - patchLongitude, 360.0);
                const float v = std::fabs(off) < 0.5 && std::fabs(latitude) < 0.5 ? 50.0f : 0.02f;
                rgba[0] = rgba[1] = rgba[2] = v, rgba[3] = 1;
            };
            envmap::ConvertOptions options;
            options.size = kSize;
            options.exposure = envmap::Exposure::Fixed;
            const std::vector<uint8_t> map = convert(stream_made(kWidth, kHeight, panorama), options);
            // Around the texel that shows the patch's centre (the sphere-map rule).
            const double longitude = patchLongitude * kPi / 180;
            const Direction d = {std::sin(longitude), 0, -std::cos(longitude)};
            const double m = 2 * std::sqrt(d.x * d.x + d.y * d.y + (d.z + 1) * (d.z + 1));
            const int patchColumn = int((d.x / m + 0.5) * kSize), patchRow = int((d.y / m + 0.5) * kSize);
            EXPECT_EQ(patchRow, kSize / 2);
            Window window;
            window.first = std::min(patchRow, patchColumn) - 20, window.last = std::max(patchRow, patchColumn) + 20;
            const std::vector<double> brute = brute_force_map(panorama, kWidth, kHeight, kSize, 16, window);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    if (std::max(std::abs(x - patchColumn), std::abs(y - patchRow)) <= 16) continue;
                    ASSERT_LT(map[(size_t(y) * kSize + x) * 4], 255) << "far from the patch: " << x << ", " << y;
                }
            auto lit = [&](int column, int row, bool ours) {
                if (column < 0 || row < 0 || column >= kSize || row >= kSize) return false;
                const size_t texel = size_t(row) * kSize + column;
                return ours ? map[texel * 4] == 255 : brute[texel * 3] >= 1;
            };
            // Each lit texel of either has a lit texel of the other within one ring.
            int ours = 0, theirs = 0, unmatched = 0;
            for (int row = 0; row < kSize; ++row)
                for (int column = 0; column < kSize; ++column) {
                    if (brute[(size_t(row) * kSize + column) * 3] < 0) continue;  // at the rim or away
                    for (const bool mine : {true, false}) {
                        if (!lit(column, row, mine)) continue;
                        (mine ? ours : theirs) += 1;
                        bool near = false;
                        for (int j = -1; j <= 1; ++j)
                            for (int i = -1; i <= 1; ++i) near = near || lit(column + i, row + j, !mine);
                        unmatched += !near;
                    }
                }
            std::printf("%s, %d to %d: %d texels lit, the brute force %d\n", place.name, kWidth, kSize, ours, theirs);
            EXPECT_GT(theirs, 0);
            EXPECT_EQ(unmatched, 0);
        }
}

TEST(FootprintMean, TheOuterTexelsAgreeWithTheBruteForceWithABrightWindowStraightAhead) {
    // The whole outer ring of the map sees the few degrees straight ahead,
    // where a window of 20 over a dim room lies: any blur across the rim
    // or from further in shows there. A small map shows how the texels
    // across the rim mix the disc and the colour ahead; a large one of a
    // large picture, how the texels just inside it follow a stretch that
    // changes across each of them.
    struct Case {
        int width, height, size, samples;
    };
    for (const Case c : {Case{2048, 1024, 64, 64}, Case{8192, 4096, 1024, 16}}) {
        SCOPED_TRACE(c.size);
        std::vector<float> pixels(size_t(c.width) * c.height * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double longitude = (x + 0.5) / c.width * 360 - 180, latitude = 90 - (y + 0.5) / c.height * 180;
                const bool window = std::fabs(longitude - 4) < 12 && latitude > -6 && latitude < 14;
                const double v = window ? 20 : 0.02 + 0.1 * (latitude + 90) / 180 + 0.03 * ((x / 8 + y / 8) % 2);
                float *p = &pixels[(size_t(y) * c.width + x) * 4];
                p[0] = float(v), p[1] = float(0.9 * v), p[2] = float(0.8 * v), p[3] = 1;
            }
        const Panorama panorama = [&](int x, int y, float *rgba) {
            std::copy_n(&pixels[(size_t(y) * c.width + x) * 4], 4, rgba);
        };
        envmap::ConvertOptions options;
        options.size = c.size;
        options.exposure = envmap::Exposure::Fixed;
        options.ev = -4;
        const std::vector<uint8_t> map = convert(stream_made(c.width, c.height, panorama), options);
        const Agreement agreement =
            compare(map, brute_force_rim(panorama, c.width, c.height, c.size, c.samples), c.size, options.ev);
        std::printf("%d map, outer texels: mean difference %.3f sRGB steps, 99th percentile %d\n", c.size,
                    agreement.mean, agreement.percentile99);
        // Measured 0.28 and 2 (64), 0.19 and 3 (1024); 1.9 and 14, 1.0 and
        // 24 when the cells across the rim counted whole, the ring's cells
        // alike whatever their size, and the texels just inside the rim
        // spanning few pixels were read as one cell.
        EXPECT_LT(agreement.mean, 0.5);
        EXPECT_LE(agreement.percentile99, 4);
    }
}

}  // namespace
}  // namespace make_map_test
