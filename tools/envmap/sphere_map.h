// Resamples a picture of the surroundings into the demo's sphere map.
#ifndef TOOLS_ENVMAP_SPHERE_MAP_H
#define TOOLS_ENVMAP_SPHERE_MAP_H

#include <cstdint>
#include <vector>

#include "picture.h"
#include "projection.h"

namespace envmap {

// size x size texels, B, G, R, A bytes, rows in the order the demo uploads
// them (the first row is t = 0). Each texel is the mean of the source over
// the texel's footprint in linear light, scaled by 2^exposure, then
// encoded as sRGB. Texels outside the map's disc hold the colour straight
// ahead (the mean over the outermost ring of texels).
std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double exposure);

}  // namespace envmap

#endif
