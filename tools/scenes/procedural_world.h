// The made-up world of make_map: a sky darkening towards the zenith, a
// bright sun, hills along the horizon and a chequered ground.
#ifndef TOOLS_SCENES_PROCEDURAL_WORLD_H
#define TOOLS_SCENES_PROCEDURAL_WORLD_H

#include <cstdint>
#include <vector>

#include "vec3.h"

namespace envmap {

// The world's colour in eye-space direction r (unit length), 0 to 1 per
// channel, as sRGB values.
Vec world_colour(Vec r);

// The world as a size x size sphere map, B, G, R, A bytes, first row t = 0:
// each texel holds what a mirror ball seen from the viewer reflects there,
// the mean of 4 x 4 samples. The first row is where the ball reflects the
// ground, so the stored picture shows the ground on top.
std::vector<uint8_t> render_world_sphere_map(int size);

}  // namespace envmap

#endif
