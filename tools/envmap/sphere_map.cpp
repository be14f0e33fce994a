#include "sphere_map.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "parallel.h"
#include "reducing_sink.h"
#include "resampler.h"
#include "srgb.h"
#include "texel_sums.h"

namespace envmap {

namespace {

// A panorama's texels wholly inside the disc are summed from the picture's
// side (TexelSums) when one at the map's centre spans at least this many
// pixels of the finest level: from pictures about as wide as the map's
// side. Where a pixel spans several texels, the texels read the picture
// themselves.
constexpr double kSummedPixels = 0.5;

double luminance(Vec c) { return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z; }

// The map's texel sums, summed to the end: those given, else new ones
// (kept in *made) where the map uses them; null where it does not.
const TexelSums *finished_sums(const Pyramid &pyramid, const Projection &projection, int size, const ViewTurn &turn,
                               TexelSums *given, std::unique_ptr<TexelSums> *made) {
    const Level &finest = pyramid.level(pyramid.finest_level());
    if (!given) {
        *made = map_texel_sums(projection, size, turn, pyramid.finest_level(), finest.width(), finest.height());
        given = made->get();
    }
    if (given) given->finish(finest);
    return given;
}

}  // namespace

std::unique_ptr<TexelSums> map_texel_sums(const Projection &projection, int size, const ViewTurn &turn, int level,
                                          int width, int height) {
    if (TexelSums::centre_pixels(projection, size, level) < kSummedPixels) return nullptr;
    return std::unique_ptr<TexelSums>(new TexelSums(projection, size, turn, level, width, height));
}

std::vector<uint8_t> render_sphere_map(const Pyramid &pyramid, const Projection &projection,
                                       int size, double ev, const ViewTurn &turn, TexelSums *givenSums) {
    const Resampler resampler(pyramid, projection, size, turn);
    RingTexels ring;
    const Vec ahead = resampler.straight_ahead(&ring);
    // The texels further in, where a panorama's are summed.
    std::unique_ptr<TexelSums> made;
    const TexelSums *sums = finished_sums(pyramid, projection, size, turn, givenSums, &made);
    const double gain = std::exp2(ev);
    std::vector<uint8_t> bgra(size_t(size) * size * 4);
    // By tiles of texels, whose footprints lie close together in the
    // picture, so that their reads share the cache.
    const int tiles = (size + kTile - 1) / kTile;
    in_parallel(tiles * tiles, [&](int first, int last) {
        for (int tile = first; tile < last; ++tile) {
            const int row0 = tile / tiles * kTile, column0 = tile % tiles * kTile;
            for (int row = row0; row < std::min(size, row0 + kTile); ++row)
                for (int column = column0; column < std::min(size, column0 + kTile); ++column) {
                    const Vec c = gain * resampler.colour(column, row, ahead, ring, sums);
                    uint8_t *out = bgra.data() + (size_t(row) * size + column) * 4;
                    out[0] = linear_to_srgb(c.z);
                    out[1] = linear_to_srgb(c.y);
                    out[2] = linear_to_srgb(c.x);
                    out[3] = 255;
                }
        }
    });
    return bgra;
}

double auto_exposure(const Pyramid &pyramid, const Projection &projection, const ViewTurn &turn,
                     TexelSums *givenSums) {
    // Over the texels of a small sphere map, which all cover the same
    // solid angle; the floor keeps black from pulling the mean to nothing.
    constexpr int kSize = kExposureMapSize;
    constexpr double kFloor = 1e-4;
    const Resampler resampler(pyramid, projection, kSize, turn);
    std::unique_ptr<TexelSums> made;
    const TexelSums *sums = finished_sums(pyramid, projection, kSize, turn, givenSums, &made);
    // By row, then added in row order, as in straight_ahead.
    std::vector<double> rowSums(kSize, 0);
    std::vector<int> rowCounts(kSize, 0);
    in_parallel(kSize, [&](int first, int last) {
        for (int row = first; row < last; ++row)
            for (int column = 0; column < kSize; ++column) {
                Vec mean;
                if (sums) {
                    if (resampler.nearest(column, row) >= 1 || !sums->mean(column, row, &mean)) continue;
                } else {
                    const TexelParts t = resampler.texel(column, row, false);
                    if (t.insideCount == 0) continue;
                    mean = (1.0 / t.insideCount) * t.inside;
                }
                rowSums[size_t(row)] += std::log(kFloor + luminance(mean));
                ++rowCounts[size_t(row)];
            }
    });
    double sum = 0;
    int count = 0;
    for (int row = 0; row < kSize; ++row) sum += rowSums[size_t(row)], count += rowCounts[size_t(row)];
    if (count == 0) return 0;
    const double ev = std::log2(0.18) - sum / count / std::log(2.0);
    return std::clamp(ev, -64.0, 64.0);
}

}  // namespace envmap
