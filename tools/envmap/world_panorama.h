// The surroundings of a held picture, whatever its projection, as an
// equirectangular panorama for a background sphere.
#ifndef TOOLS_ENVMAP_WORLD_PANORAMA_H
#define TOOLS_ENVMAP_WORLD_PANORAMA_H

#include <cstdint>
#include <vector>

#include "held_rows.h"
#include "projection.h"

namespace envmap {

// width x width / 2 pixels, R, G, B, A bytes (A 255), top row first; the
// linear colours scaled by 2^ev, clipped at 1 and encoded as sRGB. Pixel
// (column, row) holds the direction equirect_direction((column + 0.5) /
// width, (row + 0.5) / (width / 2)): longitude (column + 0.5) * 360 / width
// - 180 degrees, latitude 90 - (row + 0.5) * 360 / width degrees, that is
// (cos lat sin lon, sin lat, -cos lat cos lon) in eye space: row 0 just
// below the zenith, column 0 just right of straight behind (longitude
// -180), the middle column straight ahead (0, 0, -1), longitude +90 (+x) at
// three quarters. Each pixel is the mean of the picture over the pixel's
// footprint in it (at least a pixel across), counting only the pixels that
// hold the surroundings. rows.info() and projection are the upright
// picture's.
std::vector<uint8_t> render_panorama(const HeldRows &rows, const Projection &projection, int width, double ev);

}  // namespace envmap

#endif
