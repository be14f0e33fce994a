/*
 * Builds the usage text, checks the parsed command line into Options, and divides the raw words
 * between this program and GLUT. The division comes first, since only the words before "--" are
 * parsed as options; the first problem found ends the reading with its message.
 */
#include "options.h"

#include <cmath>
#include <cstring>

#include "camera.h"
#include "keys.h"
#include "picture_options.h"

namespace world_view {

std::string usage_text() {
    // The key list comes from the same table as the help in the window, so a key added there
    // appears here too.
    return std::string(
               "usage: world_view PICTURE... [--projection KIND] [--exposure EV|auto] [--yaw DEG]\n"
               "                  [--pitch DEG] [--faces ORDER] [--up-turn DEG] [--down-turn DEG]\n"
               "                  [-- GLUT options]\n"
               "Shows each PICTURE of the surroundings (a PNG, JPEG, TGA, Radiance HDR or OpenEXR\n"
               "panorama, cube cross, angular map or mirror-ball photo, a sphere-map TGA, or a\n"
               "folder of a cube's six faces named as make_map takes them) around a mirrored\n"
               "object, in its own colours. The words after -- go to GLUT.\n") +
           kPictureOptionsUsage +
           "                          (--yaw and --pitch: where the view starts; the pitch\n"
           "                          from -89 to 89)\n"
           "For each folder of six faces:\n" +
           kFaceOptionsUsage +
           "  -h, --help              this text\n"
           "  -V, --version           the version\n"
           "Keys and pointer, in the window:\n" +
           key_help_text();
}

std::string read_options(const cli::Arguments &arguments, Options *options) {
    for (const cli::Given &given : arguments.options) {
        // Options are stored as they are read, so after a returned problem convert and cube may be
        // partly filled.
        const std::string problem = is_face_option(given.name) ? read_face_option(given, &options->cube)
                                                               : read_picture_option(given, &options->convert);
        if (!problem.empty()) return problem;
        // The view never quite looks straight up or down.
        if (given.name == "pitch" && std::fabs(options->convert.pitchDegrees) > kPitchLimit)
            return cli::bad_value("--pitch", given.value, "degrees from -89 to 89");
    }
    for (const std::string &picture : arguments.operands) {
        const std::string problem = cli::check_file_name("PICTURE", picture);
        if (!problem.empty()) return problem;
    }
    if (arguments.operands.empty()) return "no PICTURE given";
    bool anyFolder = false;
    for (const std::string &picture : arguments.operands) anyFolder = anyFolder || is_folder(picture);
    // Face options mean something only for a folder. One folder among the pictures is enough to
    // allow them; with none, giving them can be a usage error.
    if (!anyFolder) {
        const std::string problem = face_options_unused(arguments);
        if (!problem.empty()) return problem;
    }
    options->pictures = arguments.operands;
    return "";
}

SplitArguments split_arguments(int argc, char **argv) {
    SplitArguments split;
    int i = 0;
    // For "world_view a.png -- -geometry 300x300", own gets "world_view" and "a.png", and glut
    // gets "world_view", "-geometry" and "300x300". Both lists hold pointers into argv, not
    // copies.
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) split.own.push_back(argv[i]);
    // glutInit expects the program's name as its first word, even when nothing follows.
    split.glut.push_back(argc > 0 ? argv[0] : const_cast<char *>("world_view"));
    // The first ++i steps over "--"; without one, i already equals argc and the loop adds nothing.
    for (++i; i < argc; ++i) split.glut.push_back(argv[i]);
    return split;
}

}  // namespace world_view
