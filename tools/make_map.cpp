// make_map: writes the viewer's environment map, a 32-bit run-length TGA
// sphere map: of our own made-up world, or converted from a picture of the
// user's surroundings (see envmap/command_line.cpp for the options).
// Exit status: 0 written, 1 bad picture or failed write, 2 usage error.
#include <cstdio>
#include <new>
#include <string>

#include "envmap/command_line.h"
#include "envmap/load_picture.h"
#include "envmap/procedural_world.h"
#include "envmap/sphere_map.h"
#include "escape.h"
#include "output_file.h"
#include "tga_writer.h"

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "make_map: %s\n", message.c_str());
    return 1;
}

// Makes the map and writes it; a bad picture or a failed write is status 1.
int make_map(const envmap::Options &options) {
    tga_writer::Picture map;
    map.width = map.height = options.size;
    map.bpp = 32;
    map.rle = true;
    if (options.from.empty()) {
        map.pixels = envmap::render_world_sphere_map(options.size);
    } else {
        const std::string shownPath = escaped(options.from);
        const envmap::Loaded loaded = envmap::load_picture_file(options.from);
        if (!loaded.error.empty()) return fail(shownPath + ": " + escaped(loaded.error));
        envmap::Projection projection;
        std::string error;
        if (!envmap::choose_projection(options.projection, loaded.picture.width,
                                       loaded.picture.height, &projection, &error))
            return fail(shownPath + ": " + error);
        map.pixels = envmap::render_sphere_map(loaded.picture, projection, options.size,
                                               options.exposure);
    }
    std::string reason;
    if (!write_file_atomically(options.output, tga_writer::encode(map), &reason))
        return fail("cannot write \"" + escaped(options.output) + "\": " + reason);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    report_file_size_limit_as_write_error();

    envmap::Options options;
    std::string problem;
    switch (envmap::parse_command_line(argc, argv, &options, &problem)) {
    case envmap::Action::Help: return print_to_stdout("make_map", envmap::kUsage);
    case envmap::Action::Version: return print_to_stdout("make_map", "make_map " PROJECT_VERSION "\n");
    case envmap::Action::UsageError:
        std::fprintf(stderr, "%smake_map: %s\n", envmap::kUsage, problem.c_str());
        return 2;
    case envmap::Action::Convert: break;
    }
    // Reading the file, converting and encoding all allocate.
    try {
        return make_map(options);
    } catch (const std::bad_alloc &) {
        return fail((options.from.empty() ? "" : escaped(options.from) + ": ") +
                    "not enough memory to make the map");
    }
}
