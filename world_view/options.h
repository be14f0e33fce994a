// world_view's command line:
//   world_view PICTURE... [--projection KIND] [--exposure EV|auto] [--yaw DEG]
//              [--pitch DEG] [-- GLUT options]
#ifndef WORLD_VIEW_OPTIONS_H
#define WORLD_VIEW_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"

namespace world_view {

struct Options {
    std::vector<std::string> pictures;
    envmap::ConvertOptions convert;  // how to take each picture; yaw and pitch: where the view starts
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
