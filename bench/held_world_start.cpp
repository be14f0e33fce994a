// What the viewer does with a picture before its first frame, for timing
// beside make_map --from: loads the world, makes its first map at 256 and,
// with a width, the background's panorama; then ends at once, as the
// viewer would go on, without waiting for the quick maps' reduction.
//   held_world_start PICTURE [PANORAMA_WIDTH]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "held_world.h"

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: held_world_start PICTURE [PANORAMA_WIDTH]\n");
        return 2;
    }
    const envmap::ConvertOptions options;
    std::unique_ptr<envmap::HeldWorld> world;
    std::string error = envmap::HeldWorld::load(argv[1], options, &world);
    std::vector<uint8_t> map, panorama;
    if (error.empty()) error = world->sphere_map(options, &map);
    if (error.empty() && argc == 3) error = world->panorama(std::atoi(argv[2]), world->report().ev, &panorama);
    if (!error.empty()) {
        std::fprintf(stderr, "held_world_start: %s\n", error.c_str());
        return 1;
    }
    std::fflush(stdout);
    _exit(0);
}
