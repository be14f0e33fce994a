/*
 * Finds colour functions by name in one fixed table, which also supplies the list of names, so an
 * entry added there reaches both functions.
 */
#include "scenes.h"

#include "city_world.h"
#include "procedural_world.h"

namespace envmap {

namespace {

struct Scene {
    const char *name;
    SceneColour colour;
};

const Scene kScenes[] = {
    {"world", world_colour},
    {"city", city_colour},
};

}  // namespace

SceneColour find_scene(const std::string &name) {
    for (const Scene &scene : kScenes)
        if (name == scene.name) return scene.colour;
    return nullptr;
}

std::string scene_names() {
    std::string names;
    // No separator precedes the first name, giving "world, city".
    for (const Scene &scene : kScenes) names += std::string(names.empty() ? "" : ", ") + scene.name;
    return names;
}

}  // namespace envmap
