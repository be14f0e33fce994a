// Holds a picture's world as the viewer does and makes a quick and a full
// map from it, for measuring the memory that takes. The quick map first:
// it waits for the reduction made on a thread of its own, which then no
// longer overlaps the full map by chance.
//   hold_world PICTURE
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "held_world.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_world PICTURE\n");
        return 2;
    }
    envmap::ConvertOptions options;
    std::unique_ptr<envmap::HeldWorld> world;
    std::string error = envmap::HeldWorld::load(argv[1], options, &world);
    std::vector<uint8_t> map;
    options.yawDegrees = 90;
    if (error.empty()) error = world->quick_sphere_map(options, &map);
    if (error.empty()) error = world->sphere_map(options, &map);
    if (!error.empty()) {
        std::fprintf(stderr, "hold_world: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
