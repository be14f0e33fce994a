/*
 * Declares, checks and stores the command-line options for reading a picture, and those for
 * ordering and turning six cube faces. Each of the two families has a rule table, a test that
 * looks a name up in that table, and a reader that stores one parsed option. The readers return ""
 * or the text of the usage problem. They rely on the name having passed their family's test,
 * because each handles its last name without checking it.
 */
#include "picture_options.h"

#include <sys/stat.h>

std::vector<cli::OptionRule> picture_option_rules() {
    return {{"projection", 'p', true}, {"exposure", 'e', true}, {"yaw", 0, true}, {"pitch", 0, true}};
}

const char kPictureOptionsUsage[] =
    "  -p, --projection KIND   auto (default) goes by the shape: 2:1 equirect, 4:3 or 3:4\n"
    "                          cross, 1:1 mirror-ball (an angular map needs\n"
    "                          --projection angular); or equirect, cross, angular,\n"
    "                          mirror-ball\n"
    "  -e, --exposure EV|auto  scales the light by 2^EV, EV from -64 to 64; auto puts the\n"
    "                          surroundings' log-average at 18% grey. Default: auto for\n"
    "                          HDR and EXR pictures, 0 for 8-bit ones. Light above 1\n"
    "                          after it is clipped at 1\n"
    "  --yaw DEG               turns the world about the vertical axis first, -360 to\n"
    "                          360: with 90, what lay 90 degrees to the right is ahead\n"
    "  --pitch DEG             then tilts the view, -360 to 360: with 90, what lay\n"
    "                          straight up is ahead; with -30 the view looks down a little\n";

const char kFaceOptionsUsage[] =
    "  --faces ORDER           the six files' faces in their order, for names that tell\n"
    "                          none: +x,-x,+y,-y,+z,-z or any order of those (or of px,\n"
    "                          right, rt, ...); a folder's six files go by name\n"
    "  --up-turn DEG           turn the up face clockwise, as its file shows it, by 0, 90,\n"
    "  --down-turn DEG         180 or 270 degrees (likewise the down face); by default\n"
    "                          the turn whose edges best continue the sides', and 0\n"
    "                          where none is clearly best\n";

namespace {

// Both name tests search the same tables that the parser is given, so a new rule is recognised at
// once; its reader still needs a branch for it.
bool has_rule(const std::vector<cli::OptionRule> &rules, const std::string &name) {
    for (const cli::OptionRule &rule : rules)
        if (name == rule.name) return true;
    return false;
}

std::string read_turn(const cli::Given &given, int *quarterTurns) {
    long degrees;
    // The range and the remainder do separate work: 360 fails the first, 45 the second. An
    // accepted 270 is stored as 3 quarter turns, and a refused value leaves the target alone.
    if (!cli::parse_whole(given.value, 0, 270, &degrees) || degrees % 90 != 0)
        return cli::bad_value("--" + given.name, given.value, "0, 90, 180 or 270");
    *quarterTurns = int(degrees / 90);
    return "";
}

// The last exposure given decides the mode: a number after "auto" switches back to Fixed, and
// "auto" after a number leaves ev as it was but changes the mode.
std::string read_exposure(const std::string &text, envmap::ConvertOptions *convert) {
    if (text == "auto") {
        convert->exposure = envmap::Exposure::Auto;
        return "";
    }
    if (!cli::parse_number(text, -64, 64, &convert->ev))
        return cli::bad_value("--exposure", text, "a number from -64 to 64, or auto");
    // Set only after the number has parsed, so a refused value does not change the mode.
    convert->exposure = envmap::Exposure::Fixed;
    return "";
}

}  // namespace

bool is_picture_option(const std::string &name) { return has_rule(picture_option_rules(), name); }

std::string read_picture_option(const cli::Given &given, envmap::ConvertOptions *convert) {
    const std::string &name = given.name, &value = given.value;
    if (name == "projection") {
        if (envmap::parse_kind(value, &convert->projection)) return "";
        return cli::bad_value("--projection", value,
                              "one of auto, equirect, cross, angular, mirror-ball");
    }
    if (name == "exposure") return read_exposure(value, convert);
    // The reference picks the field that parse_number fills. Any name other than "yaw" lands on
    // pitch, so a new picture option must be handled above this line. Angles are stored as given,
    // not wrapped: -90 and 270 stay different numbers.
    double &degrees = name == "yaw" ? convert->yawDegrees : convert->pitchDegrees;  // or "pitch"
    if (cli::parse_number(value, -360, 360, &degrees)) return "";
    return cli::bad_value("--" + name, value, "degrees from -360 to 360");
}

std::vector<cli::OptionRule> face_option_rules() {
    return {{"faces", 0, true}, {"up-turn", 0, true}, {"down-turn", 0, true}};
}

bool is_face_option(const std::string &name) { return has_rule(face_option_rules(), name); }

std::string read_face_option(const cli::Given &given, FaceOptions *faces) {
    if (given.name == "up-turn") return read_turn(given, &faces->turns.up);
    if (given.name == "down-turn") return read_turn(given, &faces->turns.down);
    // Parsed into a local first, so that a refused order leaves faces->order as it was.
    std::array<int, envmap::kCubeFaces> order;  // "faces"
    if (!envmap::parse_face_order(given.value, &order))
        return cli::bad_value("--faces", given.value, "the six faces once each, such as +x,-x,+y,-y,+z,-z");
    faces->order = order;
    return "";
}

// For a source that is not six faces: returns the problem for the first face option on the command
// line, or "" when there is none. Further face options are not mentioned.
std::string face_options_unused(const cli::Arguments &arguments) {
    for (const cli::Given &given : arguments.options)
        if (is_face_option(given.name)) return "--" + given.name + " applies only to six faces";
    return "";
}

// stat follows symbolic links, so a link to a folder counts as one. A missing path or one that
// cannot be examined gives false, just as a plain file does, so false does not mean that a file is
// there.
bool is_folder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
