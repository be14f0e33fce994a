// The options that say how to take a picture of the surroundings, shared by
// make_map and world_view: --projection, --exposure, --yaw and --pitch.
#ifndef TOOLS_PICTURE_OPTIONS_H
#define TOOLS_PICTURE_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"

std::vector<cli::OptionRule> picture_option_rules();

// Their lines of a usage text.
extern const char kPictureOptionsUsage[];

// True for an option of picture_option_rules().
bool is_picture_option(const std::string &name);

// Takes one of them into convert: "" or the usage problem.
std::string read_picture_option(const cli::Given &given, envmap::ConvertOptions *convert);

#endif
