// make_map's command line:
//   make_map [--from PICTURE [--projection KIND] [--exposure EV|auto] [--yaw DEG]
//            [--pitch DEG]] [--size N] [--preview PNG] [--quiet] [OUT.tga]
// where PICTURE may also be six cube face files or a folder of them, with
// [--faces ORDER] [--up-turn DEG] [--down-turn DEG].
#ifndef TOOLS_MAKE_MAP_OPTIONS_H
#define TOOLS_MAKE_MAP_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"
#include "cube_conversion.h"
#include "picture_options.h"

struct MakeMapOptions {
    std::string output = "map.tga";
    std::string from;     // "": the made-up world; with six faces, the folder or the first file
    bool sixFaces = false;
    bool facesInFolder = false;
    envmap::FaceFiles faces;  // with sixFaces, by face
    FaceOptions cube;         // their order and turns
    std::string preview;  // "": none
    bool quiet = false;
    envmap::ConvertOptions convert;
};

std::string make_map_usage();
std::vector<cli::OptionRule> make_map_option_rules();

// Takes the parsed words into options: "" or the usage problem.
std::string read_make_map_options(const cli::Arguments &arguments, MakeMapOptions *options);

#endif
