#include "picture_options.h"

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

namespace {

std::string read_exposure(const std::string &text, envmap::ConvertOptions *convert) {
    if (text == "auto") {
        convert->exposure = envmap::Exposure::Auto;
        return "";
    }
    if (!cli::parse_number(text, -64, 64, &convert->ev))
        return cli::bad_value("--exposure", text, "a number from -64 to 64, or auto");
    convert->exposure = envmap::Exposure::Fixed;
    return "";
}

}  // namespace

bool is_picture_option(const std::string &name) {
    for (const cli::OptionRule &rule : picture_option_rules())
        if (name == rule.name) return true;
    return false;
}

std::string read_picture_option(const cli::Given &given, envmap::ConvertOptions *convert) {
    const std::string &name = given.name, &value = given.value;
    if (name == "projection") {
        if (envmap::parse_kind(value, &convert->projection)) return "";
        return cli::bad_value("--projection", value,
                              "one of auto, equirect, cross, angular, mirror-ball");
    }
    if (name == "exposure") return read_exposure(value, convert);
    double &degrees = name == "yaw" ? convert->yawDegrees : convert->pitchDegrees;  // or "pitch"
    if (cli::parse_number(value, -360, 360, &degrees)) return "";
    return cli::bad_value("--" + name, value, "degrees from -360 to 360");
}
