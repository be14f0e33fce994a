#include "make_map_options.h"

const char kMakeMapUsage[] =
    "usage: make_map [--from PICTURE [--projection KIND] [--exposure EV|auto] [--yaw DEG]\n"
    "                [--pitch DEG]] [--size N] [--preview PNG] [--quiet] [OUT.tga]\n"
    "Writes the demo's environment map OUT.tga (default map.tga), a 32-bit run-length TGA\n"
    "sphere map; without --from, of make_map's own made-up world. On success one line on\n"
    "standard error says what was done.\n"
    "  --from PICTURE          the surroundings: a PNG, JPEG, TGA, Radiance HDR or OpenEXR\n"
    "                          picture\n"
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
    "                          straight up is ahead; with -30 the view looks down a little\n"
    "  -s, --size N            the map's side, a power of two from 16 to 4096 (default 256)\n"
    "  --preview PNG           also writes the map as PNG, upright as a mirror ball is seen\n"
    "  -o, --output OUT.tga    the map, as OUT.tga\n"
    "  -q, --quiet             no line on success\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n"
    "  --                      ends the options\n";

const std::vector<cli::OptionRule> kMakeMapOptions = {
    {"from", 0, true},      {"projection", 'p', true}, {"exposure", 'e', true},
    {"yaw", 0, true},       {"pitch", 0, true},        {"size", 's', true},
    {"preview", 0, true},   {"output", 'o', true},     {"quiet", 'q', false},
};

namespace {

std::string read_size(const std::string &text, int *size) {
    long value;
    if (!cli::parse_whole(text, 16, 4096, &value) || (value & (value - 1)) != 0)
        return cli::bad_value("--size", text, "a power of two from 16 to 4096");
    *size = int(value);
    return "";
}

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

std::string read_option(const cli::Given &given, MakeMapOptions *options, bool *haveOutput) {
    const std::string &name = given.name, &value = given.value;
    envmap::ConvertOptions &convert = options->convert;
    if (name == "from") {
        options->from = value;
        return cli::check_file_name("--from", value);
    }
    if (name == "projection") {
        if (envmap::parse_kind(value, &convert.projection)) return "";
        return cli::bad_value("--projection", value,
                              "one of auto, equirect, cross, angular, mirror-ball");
    }
    if (name == "exposure") return read_exposure(value, &convert);
    if (name == "yaw" || name == "pitch") {
        double &degrees = name == "yaw" ? convert.yawDegrees : convert.pitchDegrees;
        if (cli::parse_number(value, -360, 360, &degrees)) return "";
        return cli::bad_value("--" + name, value, "degrees from -360 to 360");
    }
    if (name == "size") return read_size(value, &convert.size);
    if (name == "preview") {
        options->preview = value;
        return cli::check_file_name("--preview", value);
    }
    if (name == "output") {
        options->output = value;
        *haveOutput = true;
        return cli::check_file_name("--output", value);
    }
    options->quiet = true;  // "quiet", the one flag
    return "";
}

}  // namespace

std::string read_make_map_options(const cli::Arguments &arguments, MakeMapOptions *options) {
    bool haveOutput = false;
    for (const cli::Given &given : arguments.options) {
        const std::string problem = read_option(given, options, &haveOutput);
        if (!problem.empty()) return problem;
    }
    const std::string problem =
        cli::take_output_operand(arguments.operands, "OUT.tga", haveOutput, &options->output);
    if (!problem.empty()) return problem;
    if (options->from.empty())
        for (const cli::Given &given : arguments.options)
            if (given.name == "projection" || given.name == "exposure" || given.name == "yaw" ||
                given.name == "pitch")
                return "--" + given.name + " applies only with --from";
    return "";
}
