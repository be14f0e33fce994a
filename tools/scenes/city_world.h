// A made-up city under a clear sky, with one landmark in each direction so
// that a turned or mirrored map shows at once: a red tower straight ahead,
// a blue dome to the right, a green pyramid behind and a yellow row of
// blocks to the left, a low grey skyline between them, the sun behind on
// the right and a paved square crossed by two roads.
#ifndef TOOLS_SCENES_CITY_WORLD_H
#define TOOLS_SCENES_CITY_WORLD_H

#include "vec3.h"

namespace envmap {

// The city's colour in eye-space direction d (unit length), 0 to 1 per
// channel, as sRGB values.
Vec city_colour(Vec d);

}  // namespace envmap

#endif
