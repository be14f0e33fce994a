/*
 * Turns make_map's command line into a filled MakeMapOptions, and supplies the usage text and
 * option rules that main passes to the cli code. The options are stored one by one first; only
 * then are the operands divided, because how many of them are faces depends on --from. Problems
 * travel back as text, the empty string meaning success, and the first one found ends the reading
 * with the options partly filled. A new option needs its rule, its branch in read_option and its
 * usage text.
 */
#include "make_map_options.h"

std::string make_map_usage() {
    return std::string(
               "usage: make_map [--from PICTURE [--projection KIND] [--exposure EV|auto] [--yaw DEG]\n"
               "                [--pitch DEG]] [--size N] [--preview PNG] [--quiet] [OUT.tga]\n"
               "       make_map --from FACE1 ... FACE6|FOLDER [--faces ORDER] [--up-turn DEG]\n"
               "                [--down-turn DEG] [other options as above] [OUT.tga]\n"
               "Writes the demo's environment map OUT.tga (default map.tga), a 32-bit run-length TGA\n"
               "sphere map; without --from, of make_map's own made-up world. On success one line on\n"
               "standard error says what was done.\n"
               "  --from PICTURE          the surroundings: a PNG, JPEG, TGA, Radiance HDR or OpenEXR\n"
               "                          picture; or a cube's six square faces, as six files after\n"
               "                          --from (--from sky_*.png) or a folder holding them, named\n"
               "                          posx negx posy negy posz negz, px nx py ny pz nz,\n"
               "                          right left top bottom front back or rt lf up dn ft bk\n"
               "                          (any case, with a prefix or suffix: sky_rt.png); +z is front\n") +
           kFaceOptionsUsage + kPictureOptionsUsage +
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
    const std::vector<cli::OptionRule> faces = face_option_rules();
    rules.insert(rules.end(), faces.begin(), faces.end());
    // Long name, one-letter form or 0 for none, and whether a value follows; the names must match
    // those read_option compares.
    rules.insert(rules.end(), {{"from", 0, true}, {"size", 's', true}, {"preview", 0, true},
                               {"output", 'o', true}, {"quiet", 'q', false}});
    return rules;
}

namespace {

std::string read_size(const std::string &text, int *size) {
    long value;
    // A power of two has a single bit set, so clearing its lowest bit leaves nothing: 256 & 255 is
    // 0, while 48 & 47 is 32 and is refused. Zero would pass this test too, but the range keeps it
    // out. On failure *size stays as it was.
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
    if (is_face_option(name)) return read_face_option(given, &options->cube);
    if (name == "preview") {
        options->preview = value;
        return cli::check_file_name("--preview", value);
    }
    if (name == "output") {
        options->output = value;
        *haveOutput = true;
        return cli::check_file_name("--output", value);
    }
    // Reached by any name not matched above, so a new option's branch must come before this line
    // or it would merely silence the summary.
    options->quiet = true;  // "quiet", the one flag
    return "";
}

// The pointer leads into arguments.options, so it lasts only as long as that vector does; null
// when the option was not given.
const cli::Given *given_option(const cli::Arguments &arguments, const std::string &name) {
    for (const cli::Given &given : arguments.options)
        if (given.name == name) return &given;
    return nullptr;
}

// The six faces of --from FACE1 ... FACE6 (the first five operands after
// the picture) or --from FOLDER, by face; *operands keeps the rest.
std::string read_faces(MakeMapOptions *options, std::vector<std::string> *operands) {
    const std::array<int, envmap::kCubeFaces> *order = options->cube.given_order();
    if (options->facesInFolder) return envmap::faces_in_folder(options->from, order, &options->faces);
    std::vector<std::string> files = {options->from};
    // Needs at least five operands, which the caller's sixFaces test ensures when there is no
    // folder. With --from a b c d e f out.tga, options->from is a, the operands b to f join it
    // here, and the erase leaves out.tga for the output.
    files.insert(files.end(), operands->begin(), operands->begin() + (envmap::kCubeFaces - 1));
    operands->erase(operands->begin(), operands->begin() + (envmap::kCubeFaces - 1));
    for (const std::string &file : files) {
        const std::string problem = cli::check_file_name("--from", file);
        if (!problem.empty()) return problem;
    }
    return envmap::assign_faces(files, order, &options->faces);
}

}  // namespace

std::string read_make_map_options(const cli::Arguments &arguments, MakeMapOptions *options) {
    bool haveOutput = false;
    for (const cli::Given &given : arguments.options) {
        const std::string problem = read_option(given, options, &haveOutput);
        if (!problem.empty()) return problem;
    }
    std::vector<std::string> operands = arguments.operands;
    if (!options->from.empty()) {
        options->facesInFolder = is_folder(options->from);
        // Without a folder, five operands beside --from's own value make six files, and a sixth is
        // the output. One operand or none means a single picture; two to four fit neither reading,
        // and the message counts --from's file too, so three operands are reported as 4 files.
        options->sixFaces = options->facesInFolder || operands.size() >= size_t(envmap::kCubeFaces - 1);
        if (!options->facesInFolder && operands.size() > 1 && !options->sixFaces)
            return "--from takes one picture, six faces or a folder of them, not " +
                   std::to_string(operands.size() + 1) + " files";
    }
    if (options->sixFaces) {
        // Must come before take_output_operand, which would otherwise be given the face files as
        // well.
        const std::string problem = read_faces(options, &operands);
        if (!problem.empty()) return problem;
        if (given_option(arguments, "projection")) return "--projection does not apply to six faces";
    } else {
        const std::string problem = face_options_unused(arguments);
        if (!problem.empty()) return problem;
    }
    const std::string problem = cli::take_output_operand(operands, "OUT.tga", haveOutput, &options->output);
    if (!problem.empty()) return problem;
    if (options->from.empty())
        for (const cli::Given &given : arguments.options)
            if (is_picture_option(given.name))
                return "--" + given.name + " applies only with --from";
    return "";
}
