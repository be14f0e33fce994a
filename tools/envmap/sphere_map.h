// Resamples a picture of the surroundings into the demo's sphere map.
#ifndef TOOLS_ENVMAP_SPHERE_MAP_H
#define TOOLS_ENVMAP_SPHERE_MAP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "early_work.h"
#include "picture.h"
#include "projection.h"
#include "pyramid.h"
#include "texel_sums.h"

namespace envmap {

// The texels of a size x size map that are read texel by texel (the
// outermost ring, and every texel of a map made without sums), begun while
// the picture is reduced: a row of the ring or a tile of texels at a time,
// once the rows it reads are complete. A piece that turns out to have read
// a row not yet complete is read again later, so that each texel is the
// same as if it were read at the end.
class EarlyTexels : public EarlyWork {
public:
    // The finest level is level `finestLevel`, `finestHeight` rows high;
    // coarser holds the levels above it as they are reduced. summed: the
    // map takes its texels inside the ring from sums.
    EarlyTexels(const Projection &projection, int size, double yawDegrees, int finestLevel, int finestHeight,
                const CoarserLevels &coarser, bool summed);
    ~EarlyTexels() override;
    void row_complete(int y) override;
    bool work_on(const Level &finest) override;

    struct Results;
    const Results &results() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// size x size texels, B, G, R, A bytes, rows in the order the demo uploads
// them (the first row is t = 0). Each texel is the mean of the source over
// the texel's footprint in linear light, scaled by 2^ev, clipped at 1 and
// encoded as sRGB. Texels outside the map's disc hold the colour straight
// ahead (the mean over the outermost ring of texels). yawDegrees turns the
// world first: at +90, what lay at longitude +90 degrees is straight ahead.
// sums: the map's texel sums from map_texel_sums, perhaps begun while the
// picture was decoded; null to make them here where the map uses them.
// early: the texels read while the picture was decoded, made with the same
// size, yaw and sums.
std::vector<uint8_t> render_sphere_map(const Pyramid &pyramid, const Projection &projection,
                                       int size, double ev, double yawDegrees = 0, TexelSums *sums = nullptr,
                                       const EarlyTexels *early = nullptr);

// The EV that brings the log-average luminance of the surroundings, each
// direction counted by the share of the sphere it covers, to 18% grey;
// found over a map of kExposureMapSize, whose sums are as above.
constexpr int kExposureMapSize = 128;
double auto_exposure(const Pyramid &pyramid, const Projection &projection, double yawDegrees = 0,
                     TexelSums *sums = nullptr);

// The texel sums a size x size map is made with, over the finest level
// `level` (width x height pixels) of the picture's pyramid: for a panorama
// whose texels span enough of its pixels, otherwise null.
std::unique_ptr<TexelSums> map_texel_sums(const Projection &projection, int size, double yawDegrees, int level,
                                          int width, int height);

// The same for a whole decoded picture, handed over row by row to the
// reduction a map of this size needs.
std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double ev);

}  // namespace envmap

#endif
