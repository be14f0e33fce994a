// make_panorama: writes make_map's made-up world as a 360 x 180 degree
// equirect panorama, a 2048 x 1024 PNG: a sample picture for
// make_map --from.
//   make_panorama [OUT.png]     (default "panorama.png")
#include <cstdio>
#include <string>

#include "envmap/picture_writers.h"
#include "envmap/procedural_world.h"
#include "envmap/projection.h"
#include "envmap/srgb.h"
#include "escape.h"
#include "output_file.h"

namespace {

const char kUsage[] = "usage: make_panorama [OUT.png]\n"
                      "Writes make_map's made-up world as a 2048 x 1024 equirect panorama\n"
                      "(default panorama.png).\n";

constexpr int kWidth = 2048, kHeight = 1024;
constexpr int kSamples = 2;  // per pixel side

// The mean colour over pixel (column, row), averaged in linear light.
envmap::Vec pixel_colour(int column, int row) {
    envmap::Vec sum = {0, 0, 0};
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            const double u = (column + (i + 0.5) / kSamples) / kWidth;
            const double v = (row + (j + 0.5) / kSamples) / kHeight;
            const envmap::Vec c = envmap::world_colour(envmap::equirect_direction(u, v));
            auto linear = [](double value) { return envmap::srgb_to_linear(envmap::to_code(value)); };
            sum = sum + envmap::Vec{linear(c.x), linear(c.y), linear(c.z)};
        }
    return (1.0 / (kSamples * kSamples)) * sum;
}

}  // namespace

int main(int argc, char **argv) {
    report_file_size_limit_as_write_error();

    std::string output = "panorama.png";
    bool haveOutput = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "-h" || word == "--help" || word == "--version")) {
            return print_to_stdout("make_panorama",
                                   word == "--version" ? "make_panorama " PROJECT_VERSION "\n" : kUsage);
        } else if ((optionsEnded || word.empty() || word[0] != '-') && !haveOutput) {
            output = word;
            haveOutput = true;
        } else {
            std::fprintf(stderr, "%smake_panorama: unexpected argument \"%s\"\n", kUsage,
                         escaped(word).c_str());
            return 2;
        }
    }
    envmap::Bytes rgb(size_t(kWidth) * kHeight * 3);
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column) {
            const envmap::Vec c = pixel_colour(column, row);
            uint8_t *out = rgb.data() + (size_t(row) * kWidth + column) * 3;
            out[0] = envmap::linear_to_srgb(c.x);
            out[1] = envmap::linear_to_srgb(c.y);
            out[2] = envmap::linear_to_srgb(c.z);
        }
    const envmap::Bytes png = envmap::encode_png(rgb, kWidth, kHeight);
    if (png.empty()) {
        std::fprintf(stderr, "make_panorama: cannot encode the panorama as PNG\n");
        return 1;
    }
    std::string reason;
    if (!write_file_atomically(output, png, &reason)) {
        std::fprintf(stderr, "make_panorama: cannot write \"%s\": %s\n",
                     escaped(output).c_str(), reason.c_str());
        return 1;
    }
    return 0;
}
