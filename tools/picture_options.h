// The options that say how to take a picture of the surroundings, shared by
// make_map and world_view: --projection, --exposure and --yaw.
#ifndef TOOLS_PICTURE_OPTIONS_H
#define TOOLS_PICTURE_OPTIONS_H

#include <string>
#include <vector>

#include "cli.h"
#include "envmap/convert.h"

extern const std::vector<cli::OptionRule> kPictureOptions;

// Their lines of a usage text.
extern const char kPictureOptionsUsage[];

// True for an option of kPictureOptions.
bool is_picture_option(const std::string &name);

// Takes one of them into convert: "" or the usage problem.
std::string read_picture_option(const cli::Given &given, envmap::ConvertOptions *convert);

#endif
