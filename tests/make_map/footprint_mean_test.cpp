// Each texel is the mean of the picture over the texel's footprint: checked
// against a brute-force mean (16 x 16 directions spread evenly over each
// texel's footprint, read from the full-resolution picture, averaged in
// linear light; more where the picture's detail needs them) on a
// detailed panorama and on a bright HDR one; and a
// small bright patch lights the texels the brute force lights, at the
// map's centre, halfway out and near its rim; and the outermost texels,
// whose parts outside the disc show the colour straight ahead, agree with
// the brute force when a bright window lies straight ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "direction_pictures.h"
#include "procedural_world.h"
#include "projection.h"
#include "srgb.h"
#include "streamed_pictures.h"

namespace make_map_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A panorama as its linear colour at each pixel.
using Panorama = std::function<void(int x, int y, float *rgba)>;

// The equirect pixel that shows direction d.
void pixel_of(Direction d, int width, int height, int *x, int *y) {
    const double longitude = std::atan2(d.x, -d.z), latitude = std::asin(std::clamp(d.y, -1.0, 1.0));
    *x = std::clamp(int(std::floor((longitude / (2 * kPi) + 0.5) * width)), 0, width - 1);
    *y = std::clamp(int(std::floor((0.5 - latitude / kPi) * height)), 0, height - 1);
}

// The colour at direction sample (i, j) of samples x samples spread over
// texel (column, row) of a size x size map; false outside the disc.
bool sample_texel(const Panorama &panorama, int width, int height, int size, int samples, int column, int row,
                  int i, int j, float *rgba) {
    Direction d;
    if (!sphere_map_point((column + (i + 0.5) / samples) / size, (row + (j + 0.5) / samples) / size, &d))
        return false;
    int x, y;
    pixel_of(d, width, height, &x, &y);
    panorama(x, y, rgba);
    return true;
}

// The brute-force map, R, G, B linear per texel, samples x samples
// directions each, over the texels of columns and rows from first to
// last; texels left out or not wholly inside the disc are negative.
struct Window {
    int first = 0, last = 1 << 30;
};
std::vector<double> brute_force_map(const Panorama &panorama, int width, int height, int size, int samples,
                                    Window window = Window()) {
    const int kSamples = samples;
    std::vector<double> map(size_t(size) * size * 3, -1);
    for (int row = std::max(0, window.first); row < std::min(size, window.last); ++row)
        for (int column = std::max(0, window.first); column < std::min(size, window.last); ++column) {
            const double fx = std::max(std::fabs(2.0 * column / size - 1), std::fabs(2.0 * (column + 1) / size - 1));
            const double fy = std::max(std::fabs(2.0 * row / size - 1), std::fabs(2.0 * (row + 1) / size - 1));
            if (fx * fx + fy * fy >= 1) continue;
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    float rgba[4];
                    sample_texel(panorama, width, height, size, kSamples, column, row, i, j, rgba);
                    for (int c = 0; c < 3; ++c) sum[c] += rgba[c];
                }
            for (int c = 0; c < 3; ++c) map[(size_t(row) * size + column) * 3 + c] = sum[c] / (kSamples * kSamples);
        }
    return map;
}

struct Agreement {
    double mean;        // sRGB steps, over texels and channels
    int percentile99;   // sRGB steps
};

Agreement compare(const std::vector<uint8_t> &bgra, const std::vector<double> &brute, int size, double ev) {
    std::vector<int> differences;
    double total = 0;
    const double gain = std::exp2(ev);
    for (size_t texel = 0; texel < size_t(size) * size; ++texel) {
        if (brute[texel * 3] < 0) continue;
        for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(bgra[texel * 4 + 2 - c] - to_srgb(gain * brute[texel * 3 + c]));
            differences.push_back(difference);
            total += difference;
        }
    }
    std::sort(differences.begin(), differences.end());
    return {total / differences.size(), differences[differences.size() * 99 / 100]};
}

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

// Bright sources over a dim sky and ground: three suns of 200, a window
// of 20.
void bright(int x, int y, int width, int height, float *rgba) {
    const double longitude = (x + 0.5) / width * 360 - 180, latitude = 90 - (y + 0.5) / height * 180;
    double v = latitude > 0 ? 0.3 + 0.7 * latitude / 90 : 0.04 + 0.03 * (((x / 16) + (y / 16)) % 2);
    const double suns[3][3] = {{30, 40, 1.5}, {-120, 10, 0.7}, {170, 60, 3}};  // longitude, latitude, radius
    for (const auto &sun : suns)
        if (std::hypot((longitude - sun[0]) * std::cos(latitude * kPi / 180), latitude - sun[1]) < sun[2]) v = 200;
    if (longitude > -40 && longitude < -25 && latitude > -5 && latitude < 15) v = 20;
    rgba[0] = float(v), rgba[1] = float(0.9 * v), rgba[2] = float(0.8 * v), rgba[3] = 1;
}

TEST(FootprintMean, AgreesWithTheBruteForceMean) {
    struct Case {
        const char *name;
        void (*pixel)(int, int, int, int, float *);
        double ev;
        double meanLimit;     // sRGB steps
        int percentileLimit;  // sRGB steps, the 99th percentile
    };
    const Case cases[] = {{"detailed", detailed, 0, 0.2, 1}, {"bright HDR", bright, -3, 0.1, 1}};
    // 64 x 64 directions per texel of about 20 x 20 pixels: the brute
    // force reads every pixel several times, so that it is the exact mean
    // to well within the tolerance.
    constexpr int kWidth = 2048, kHeight = 1024, kSize = 64, kSamples = 64;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made once, read by both.
        std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) c.pixel(x, y, kWidth, kHeight, &pixels[(size_t(y) * kWidth + x) * 4]);
        const Panorama panorama = [&](int x, int y, float *rgba) {
            std::copy_n(&pixels[(size_t(y) * kWidth + x) * 4], 4, rgba);
        };
        envmap::ConvertOptions options;
        options.size = kSize;
        options.exposure = envmap::Exposure::Fixed;
        options.ev = c.ev;
        const std::vector<uint8_t> map = convert(stream_made(kWidth, kHeight, panorama), options);
        const Agreement agreement = compare(map, brute_force_map(panorama, kWidth, kHeight, kSize, kSamples), kSize, c.ev);
        std::printf("%s: mean difference %.3f sRGB steps, 99th percentile %d\n", c.name, agreement.mean,
                    agreement.percentile99);
        // Measured 0.185 and 1 on the detailed picture, 0.037 and 1 on the
        // bright one; 0.29 and 2, 0.05 and 1 when each texel was read as
        // boxes around its cells, which blurs by a little.
        EXPECT_LT(agreement.mean, c.meanLimit);
        EXPECT_LE(agreement.percentile99, c.percentileLimit);
    }
}

TEST(FootprintMean, ASmallBrightPatchLightsTheTexelsTheBruteForceLights) {
    constexpr int kWidth = 4096, kHeight = 2048, kSize = 256;
    // Where on the map: its centre (behind the viewer, on the panorama's
    // seam), halfway out, and near the rim.
    const struct {
        const char *name;
        double longitude;  // degrees; the patch is 1 x 1 degree at latitude 0
    } places[] = {{"centre", 180}, {"halfway", 120}, {"near the rim", 16.2}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        const Panorama panorama = [&](int x, int y, float *rgba) {
            double longitude = (x + 0.5) / kWidth * 360 - 180;
            const double latitude = 90 - (y + 0.5) / kHeight * 180;
            const double off = std::remainder(longitude - place.longitude, 360.0);
            const float v = std::fabs(off) < 0.5 && std::fabs(latitude) < 0.5 ? 50.0f : 0.02f;
            rgba[0] = rgba[1] = rgba[2] = v, rgba[3] = 1;
        };
        envmap::ConvertOptions options;
        options.size = kSize;
        options.exposure = envmap::Exposure::Fixed;
        const std::vector<uint8_t> map = convert(stream_made(kWidth, kHeight, panorama), options);
        // Around the texel that shows the patch's centre (the sphere-map rule).
        const double longitude = place.longitude * kPi / 180;
        const Direction d = {std::sin(longitude), 0, -std::cos(longitude)};
        const double m = 2 * std::sqrt(d.x * d.x + d.y * d.y + (d.z + 1) * (d.z + 1));
        const int patchColumn = int((d.x / m + 0.5) * kSize), patchRow = int((d.y / m + 0.5) * kSize);
        EXPECT_EQ(patchRow, kSize / 2);
        const Window window = {std::min(patchRow, patchColumn) - 20, std::max(patchRow, patchColumn) + 20};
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
        std::printf("%s: %d texels lit, the brute force %d\n", place.name, ours, theirs);
        EXPECT_GT(theirs, 0);
        EXPECT_EQ(unmatched, 0);
    }
}

// The map's outer texels by brute force, R, G, B linear per texel (negative
// for the texels further in): samples x samples directions each, those
// outside the disc taking the colour straight ahead, the mean over the
// outermost ring of texels.
std::vector<double> brute_force_rim(const Panorama &panorama, int width, int height, int size, int samples) {
    const double h = 2.0 / size, inner = 1 - h;
    auto sample = [&](int column, int row, int i, int j, float *rgba) {
        return sample_texel(panorama, width, height, size, samples, column, row, i, j, rgba);
    };
    auto outer = [&](int column, int row) {
        const double x = (column + 0.5) * h - 1, y = (row + 0.5) * h - 1;
        return std::hypot(x, y) > 1 - 3 * h;
    };
    double ahead[3] = {0, 0, 0};
    long ringCount = 0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            if (!outer(column, row)) continue;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    const double x = 2 * (column + (i + 0.5) / samples) / size - 1;
                    const double y = 2 * (row + (j + 0.5) / samples) / size - 1;
                    float rgba[4];
                    if (x * x + y * y < inner * inner || !sample(column, row, i, j, rgba)) continue;
                    for (int c = 0; c < 3; ++c) ahead[c] += rgba[c];
                    ++ringCount;
                }
        }
    for (double &c : ahead) c /= double(ringCount);
    std::vector<double> map(size_t(size) * size * 3, -1);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            if (!outer(column, row)) continue;
            double sum[3] = {0, 0, 0};
            int inside = 0;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    float rgba[4];
                    const bool in = sample(column, row, i, j, rgba);
                    inside += in;
                    for (int c = 0; c < 3; ++c) sum[c] += in ? rgba[c] : ahead[c];
                }
            if (inside == 0) continue;
            for (int c = 0; c < 3; ++c) map[(size_t(row) * size + column) * 3 + c] = sum[c] / (samples * samples);
        }
    return map;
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
