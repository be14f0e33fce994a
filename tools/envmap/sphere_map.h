// Resamples a picture of the surroundings into the demo's sphere map.
#ifndef TOOLS_ENVMAP_SPHERE_MAP_H
#define TOOLS_ENVMAP_SPHERE_MAP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "projection.h"
#include "pyramid.h"
#include "texel_sums.h"
#include "view_turn.h"

namespace envmap {

// size x size texels, B, G, R, A bytes, rows in the order the demo uploads
// them (the first row is t = 0). Each texel is the mean of the source over
// the texel's footprint in linear light, scaled by 2^ev, clipped at 1 and
// encoded as sRGB. Texels outside the map's disc hold the colour straight
// ahead (the mean over the outermost ring of texels). turn turns the view
// first: at a yaw of +90 degrees, what lay at longitude +90 degrees is
// straight ahead.
// sums: the map's texel sums from map_texel_sums, perhaps begun while the
// picture was decoded; null to make them here where the map uses them.
std::vector<uint8_t> render_sphere_map(const Pyramid &pyramid, const Projection &projection,
                                       int size, double ev, const ViewTurn &turn = {}, TexelSums *sums = nullptr);

// The EV that brings the log-average luminance of the surroundings, each
// direction counted by the share of the sphere it covers, to 18% grey;
// found over a map of kExposureMapSize, whose sums are as above.
constexpr int kExposureMapSize = 128;
double auto_exposure(const Pyramid &pyramid, const Projection &projection, const ViewTurn &turn = {},
                     TexelSums *sums = nullptr);

// The texel sums a size x size map is made with, over the finest level
// `level` (width x height pixels) of the picture's pyramid: for a panorama
// whose texels span enough of its pixels, otherwise null.
std::unique_ptr<TexelSums> map_texel_sums(const Projection &projection, int size, const ViewTurn &turn, int level,
                                          int width, int height);

}  // namespace envmap

#endif
