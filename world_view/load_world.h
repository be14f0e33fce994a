// Taking a picture, or a folder of a cube's six faces, into a held world,
// as the command line says.
#ifndef WORLD_VIEW_LOAD_WORLD_H
#define WORLD_VIEW_LOAD_WORLD_H

#include <memory>
#include <string>

#include "held_world.h"
#include "options.h"

namespace world_view {

constexpr int kMapSize = 256;

// Decodes the picture, or the six cube faces in a folder of that name, as
// options say; "" or the message that says why not, the picture's name
// first.
std::string load_world(const std::string &picture, const Options &options,
                       std::shared_ptr<const envmap::HeldWorld> *world);

}  // namespace world_view

#endif
