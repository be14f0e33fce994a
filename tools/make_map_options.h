// make_map's command line:
//   make_map [--from PICTURE [--projection KIND] [--exposure EV|auto] [--yaw DEG]
//            [--pitch DEG]] [--size N] [--preview PNG] [--quiet] [OUT.tga]
#ifndef TOOLS_MAKE_MAP_OPTIONS_H
#define TOOLS_MAKE_MAP_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"

struct MakeMapOptions {
    std::string output = "map.tga";
    std::string from;     // "": the made-up world
    std::string preview;  // "": none
    bool quiet = false;
    envmap::ConvertOptions convert;
};

extern const char kMakeMapUsage[];
extern const std::vector<cli::OptionRule> kMakeMapOptions;

// Takes the parsed words into options: "" or the usage problem.
std::string read_make_map_options(const cli::Arguments &arguments, MakeMapOptions *options);

#endif
