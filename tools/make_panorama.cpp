// make_panorama: writes one of the made-up scenes (make_map's world by
// default) as a 360 x 180 degree equirect panorama PNG: a sample picture
// for make_map --from.
//   make_panorama [--scene NAME] [--size W] [OUT.png]   (default "panorama.png")
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "png_writer.h"
#include "projection.h"
#include "scenes.h"
#include "srgb.h"
#include "escape.h"
#include "output_file.h"

namespace {

// Built at run time because the scene list comes from envmap::scene_names(), the same call that
// read_options uses in its error, so the two lists agree.
std::string usage_text() {
    return "usage: make_panorama [--scene NAME] [--size W] [OUT.png]\n"
           "Writes a made-up scene as an equirect panorama PNG of W x W/2 pixels\n"
           "(default panorama.png).\n"
           "  --scene NAME         the scene, one of " + envmap::scene_names() + "\n"
           "                       (default world, make_map's own)\n"
           "  -s, --size W         the width, an even number from 16 to 8192 (default 2048)\n"
           "  -o, --output OUT.png the panorama, as OUT.png\n"
           "  -h, --help           this text\n"
           "  -V, --version        the version\n"
           "  --                   ends the options\n";
}

// read_options takes a name that is neither "scene" nor "size" as the output, so an option added
// here needs its own branch there.
const std::vector<cli::OptionRule> kOptions = {
    {"scene", 0, true}, {"size", 's', true}, {"output", 'o', true}};

// The cost grows with the square: 2 means four scene evaluations for each pixel.
constexpr int kSamples = 2;  // per pixel side

struct Options {
    std::string output = "panorama.png";
    envmap::SceneColour scene = envmap::find_scene("world");
    int width = 2048;
};

// Fills options from the parsed command line and returns "" or the usage problem. Options are
// taken in order, so a later one overwrites an earlier one of the same name.
std::string read_options(const cli::Arguments &arguments, Options *options) {
    bool haveOutput = false;
    for (const cli::Given &given : arguments.options) {
        if (given.name == "scene") {
            options->scene = envmap::find_scene(given.value);
            // The null is already stored in options at this point, so nothing may be drawn from
            // them after a problem is returned.
            if (options->scene == nullptr)
                return cli::bad_value("--scene", given.value, "one of " + envmap::scene_names());
        } else if (given.name == "size") {
            long width;
            // The height is half the width, so an odd width would lose the exact 2:1 shape: 2047
            // would give 1023 rows.
            if (!cli::parse_whole(given.value, 16, 8192, &width) || width % 2 != 0)
                return cli::bad_value("--size", given.value, "an even number from 16 to 8192");
            options->width = int(width);
        } else {
            options->output = given.value;
            // The name alone cannot tell a given "panorama.png" from the default, so the flag
            // tells take_output_operand that the option was used.
            haveOutput = true;
            const std::string problem = cli::check_file_name("--output", given.value);
            if (!problem.empty()) return problem;
        }
    }
    return cli::take_output_operand(arguments.operands, "OUT.png", haveOutput, &options->output);
}

// The mean colour over pixel (column, row), averaged in linear light.
envmap::Vec pixel_colour(const Options &options, int column, int row) {
    const int width = options.width, height = options.width / 2;
    envmap::Vec sum = {0, 0, 0};
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            // Samples sit at the centres of the subcells, 0.25 and 0.75 of the way across a pixel,
            // so u and v stay strictly between 0 and 1 and never land on a pole or the seam.
            const double u = (column + (i + 0.5) / kSamples) / width;
            const double v = (row + (j + 0.5) / kSamples) / height;
            const envmap::Vec c = options.scene(envmap::equirect_direction(u, v));
            // The scene's values are treated as sRGB encoded and are decoded before they are
            // summed. Half black and half white then averages to 0.5 in linear light, about code
            // 188, where averaging the codes would give a darker 128.
            auto linear = [](double value) { return envmap::srgb_to_linear(envmap::to_code(value)); };
            sum = sum + envmap::Vec{linear(c.x), linear(c.y), linear(c.z)};
        }
    return (1.0 / (kSamples * kSamples)) * sum;
}

// Draws, encodes and writes the panorama, returning the exit status. Each row is computed from its
// number alone, so the callback does not depend on the order in which rows are asked for; it fills
// three bytes per pixel from out onwards.
int make_panorama(const Options &options) {
    const int width = options.width, height = options.width / 2;
    const png_writer::Bytes png = png_writer::encode_png_rows(width, height, 3, [&](int row, uint8_t *out) {
        for (int column = 0; column < width; ++column, out += 3) {
            const envmap::Vec c = pixel_colour(options, column, row);
            out[0] = envmap::linear_to_srgb(c.x);
            out[1] = envmap::linear_to_srgb(c.y);
            out[2] = envmap::linear_to_srgb(c.z);
        }
    });
    // An empty result is the encoder's failure. The output file has not been touched yet, so an
    // earlier panorama survives.
    if (png.empty()) {
        std::fprintf(stderr, "make_panorama: cannot encode the panorama as PNG\n");
        return 1;
    }
    std::string reason;
    if (!write_file_atomically(options.output, png, &reason)) {
        std::fprintf(stderr, "make_panorama: cannot write \"%s\": %s\n",
                     escaped(options.output).c_str(), reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    cli::Tool tool;
    tool.name = "make_panorama";
    // tool.usage keeps only a pointer into this string, and the lambdas below hold options by
    // reference, so both must live until main_of returns.
    const std::string usage = usage_text();
    tool.usage = usage.c_str();
    tool.options = kOptions;
    tool.read = [&](const cli::Arguments &arguments) { return read_options(arguments, &options); };
    tool.run = [&] { return make_panorama(options); };
    return cli::main_of(tool, argc, argv);
}
