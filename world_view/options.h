// world_view's command line:
//   world_view PICTURE... [--projection KIND] [--exposure EV|auto] [--yaw DEG]
//              [--pitch DEG] [--faces ORDER] [--up-turn DEG] [--down-turn DEG]
//              [-- GLUT options]
// where a PICTURE that is a folder holds a cube's six faces.
#ifndef WORLD_VIEW_OPTIONS_H
#define WORLD_VIEW_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"
#include "picture_options.h"

namespace world_view {

struct Options {
    std::vector<std::string> pictures;
    envmap::ConvertOptions convert;  // how to take each picture; yaw and pitch: where the view starts
    FaceOptions cube;                // how to take each folder of six faces
};

std::string usage_text();

// Takes the parsed words into options: "" or the usage problem.
std::string read_options(const cli::Arguments &arguments, Options *options);

// The words for world_view itself: argv up to the first "--"; the rest,
// after the program's name, goes to GLUT.
struct SplitArguments {
    std::vector<const char *> own;
    std::vector<char *> glut;
};
SplitArguments split_arguments(int argc, char **argv);

}  // namespace world_view

#endif
