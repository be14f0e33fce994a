#include "make_map_options.h"

#include "escape.h"
#include "picture_options.h"

std::string make_map_usage() {
    return std::string(
               "usage: make_map [--from PICTURE [--projection KIND] [--exposure EV|auto] [--yaw DEG]\n"
               "                [--pitch DEG]] [--size N] [--preview PNG] [--quiet] [OUT.tga]\n"
               "Writes the demo's environment map OUT.tga (default map.tga), a 32-bit run-length TGA\n"
               "sphere map; without --from, of make_map's own made-up world. On success one line on\n"
               "standard error says what was done.\n"
               "  --from PICTURE          the surroundings: a PNG, JPEG, TGA, Radiance HDR or OpenEXR\n"
               "                          picture\n") +
           kPictureOptionsUsage +
           "  -s, --size N            the map's side, a power of two from 16 to 4096 (default 256)\n"
           "  --preview PNG           also writes the map as PNG, upright as a mirror ball is seen\n"
           "  -o, --output OUT.tga    the map, as OUT.tga\n"
           "  -q, --quiet             no line on success\n"
           "  -h, --help              this text\n"
           "  -V, --version           the version\n"
           "  --                      ends the options\n";
}

std::vector<cli::OptionRule> make_map_option_rules() {
    std::vector<cli::OptionRule> rules = picture_option_rules();
    rules.insert(rules.end(), {{"from", 0, true}, {"size", 's', true}, {"preview", 0, true},
                               {"output", 'o', true}, {"quiet", 'q', false}});
    return rules;
}

namespace {

std::string read_size(const std::string &text, int *size) {
    long value;
    if (!cli::parse_whole(text, 16, 4096, &value) || (value & (value - 1)) != 0)
        return cli::bad_value("--size", text, "a power of two from 16 to 4096");
    *size = int(value);
    return "";
}

std::string read_option(const cli::Given &given, MakeMapOptions *options, bool *haveOutput) {
    const std::string &name = given.name, &value = given.value;
    envmap::ConvertOptions &convert = options->convert;
    if (name == "from") {
        options->from = value;
        return cli::check_file_name("--from", value);
    }
    if (is_picture_option(name)) return read_picture_option(given, &convert);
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
            if (is_picture_option(given.name))
                return "--" + given.name + " applies only with --from";
    if (options->preview == options->output)
        return "--preview and OUT.tga name the same file (\"" + escaped(options->output) + "\")";
    return "";
}
