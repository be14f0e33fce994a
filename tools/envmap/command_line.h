// make_map's command line:
//   make_map [--from PICTURE [--projection KIND] [--exposure EV]] [--size N] [OUT.tga]
#ifndef TOOLS_ENVMAP_COMMAND_LINE_H
#define TOOLS_ENVMAP_COMMAND_LINE_H

#include <string>

#include "projection.h"

namespace envmap {

extern const char kUsage[];

struct Options {
    std::string output = "map.tga";
    std::string from;  // empty: the made-up world
    Kind projection = Kind::Auto;
    double exposure = 0;
    int size = 256;
};

enum class Action { Convert, Help, Version, UsageError };

// Reads the arguments left to right; --help or --version ends the reading.
// For a usage error, problem says what is wrong (argument words escaped).
Action parse_command_line(int argc, const char *const *argv, Options *options, std::string *problem);

}  // namespace envmap

#endif
