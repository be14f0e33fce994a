// The options that say how to take a picture of the surroundings, shared by
// make_map and world_view: --projection, --exposure, --yaw and --pitch, and
// for a cube's six face files --faces, --up-turn and --down-turn.
#ifndef TOOLS_PICTURE_OPTIONS_H
#define TOOLS_PICTURE_OPTIONS_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "convert.h"
#include "cube_conversion.h"
#include "face_names.h"

std::vector<cli::OptionRule> picture_option_rules();

// Their lines of a usage text.
extern const char kPictureOptionsUsage[];

// True for an option of picture_option_rules().
bool is_picture_option(const std::string &name);

// Takes one of them into convert: "" or the usage problem.
std::string read_picture_option(const cli::Given &given, envmap::ConvertOptions *convert);

// How six face files are taken: their faces in order (--faces), and the
// up and down faces' turns.
struct FaceOptions {
    std::optional<std::array<int, envmap::kCubeFaces>> order;
    envmap::CubeTurns turns;

    const std::array<int, envmap::kCubeFaces> *given_order() const { return order ? &*order : nullptr; }
};

std::vector<cli::OptionRule> face_option_rules();
extern const char kFaceOptionsUsage[];
bool is_face_option(const std::string &name);
std::string read_face_option(const cli::Given &given, FaceOptions *faces);

// "" or, when any of face_option_rules() was given, "--NAME applies only to
// six faces".
std::string face_options_unused(const cli::Arguments &arguments);

// True for a path that names a folder (or a link to one).
bool is_folder(const std::string &path);

#endif
