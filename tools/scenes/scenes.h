// The made-up scenes make_panorama draws: make_map's own world, and others
// that show what a conversion does.
#ifndef TOOLS_SCENES_SCENES_H
#define TOOLS_SCENES_SCENES_H

#include <string>

#include "vec3.h"

namespace envmap {

// A scene's colour in direction d (unit length), 0 to 1 per channel, as
// sRGB values.
using SceneColour = Vec (*)(Vec d);

// The scene of that name ("world", the default map's), or null.
SceneColour find_scene(const std::string &name);

// The names find_scene knows, for messages: "world, ...".
std::string scene_names();

}  // namespace envmap

#endif
