// A sphere map for while the view moves: the texels of render_sphere_map's
// directions, each one bilinear look-up in the pyramid level whose pixels
// are about the size of the texel's footprint, instead of the footprint's
// exact mean.
#ifndef TOOLS_ENVMAP_QUICK_SPHERE_MAP_H
#define TOOLS_ENVMAP_QUICK_SPHERE_MAP_H

#include <cstdint>
#include <vector>

#include "projection.h"
#include "pyramid.h"
#include "view_turn.h"

namespace envmap {

// size x size texels, B, G, R, A bytes, first row t = 0, as
// render_sphere_map lays them out; the view turned by turn first,
// the linear colours scaled by 2^ev. Texels outside the disc hold the mean
// of the outermost ring inside it.
std::vector<uint8_t> render_quick_sphere_map(const Pyramid &pyramid, const Projection &projection, int size,
                                             double ev, const ViewTurn &turn);

}  // namespace envmap

#endif
