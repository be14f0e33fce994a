// Resamples a picture of the surroundings into the demo's sphere map.
#ifndef TOOLS_ENVMAP_SPHERE_MAP_H
#define TOOLS_ENVMAP_SPHERE_MAP_H

#include <cstdint>
#include <vector>

#include "picture.h"
#include "projection.h"
#include "pyramid.h"

namespace envmap {

// size x size texels, B, G, R, A bytes, rows in the order the demo uploads
// them (the first row is t = 0). Each texel is the mean of the source over
// the texel's footprint in linear light, scaled by 2^ev, clipped at 1 and
// encoded as sRGB. Texels outside the map's disc hold the colour straight
// ahead (the mean over the outermost ring of texels). yawDegrees turns the
// world first: at +90, what lay at longitude +90 degrees is straight ahead.
std::vector<uint8_t> render_sphere_map(const Pyramid &pyramid, const Projection &projection,
                                       int size, double ev, double yawDegrees = 0);

// The EV that brings the log-average luminance of the surroundings, each
// direction counted by the share of the sphere it covers, to 18% grey.
double auto_exposure(const Pyramid &pyramid, const Projection &projection, double yawDegrees = 0);

// The same for a whole decoded picture, handed over row by row to the
// reduction a map of this size needs.
std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double ev);

}  // namespace envmap

#endif
