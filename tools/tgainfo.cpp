// tgainfo: tells why a TGA picture does or does not load.
//   tgainfo FILE [-v LEVEL] [--no-flip] [-o OUT.png]
// Prints the reader's diagnostics at the chosen verbosity, then the decoded
// record; with -o writes the picture as PNG (colour-mapped pictures expanded
// through their table). Exit status: 0 loaded, 1 bad file, 2 usage error.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_ptr.h"
#include "tga.h"

namespace {

struct Options {
    const char *input = nullptr;
    const char *output = nullptr;
    unsigned verbose = 1;
    int flip = 1;
};

const char kUsage[] = "usage: tgainfo FILE [-v LEVEL] [--no-flip] [-o OUT.png]\n";

bool parse_options(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v" && i + 1 < argc) {
            char *end = nullptr;
            const unsigned long level = std::strtoul(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || level > 3) return false;
            options->verbose = unsigned(level);
        } else if (arg == "--no-flip") {
            options->flip = 0;
        } else if (arg == "-o" && i + 1 < argc) {
            options->output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options->input == nullptr) {
            options->input = argv[i];
        } else {
            return false;
        }
    }
    return options->input != nullptr;
}

const char *format_name(GLenum format) {
    switch (format) {
    case GL_COLOR_INDEX: return "colour-mapped (GL_COLOR_INDEX)";
    case GL_LUMINANCE: return "grey-scale (GL_LUMINANCE)";
    case GL_BGR_EXT: return "true-colour B, G, R (GL_BGR_EXT)";
    case GL_BGRA_EXT: return "true-colour B, G, R, A (GL_BGRA_EXT)";
    default: return "unknown";
    }
}

// One PNG row per image row: R, G, B or R, G, B, A, or grey.
struct PngLayout {
    int colorType;
    int channels;
};

PngLayout png_layout(const Image &image) {
    if (image.format == GL_LUMINANCE) return {PNG_COLOR_TYPE_GRAY, 1};
    if (image.format == GL_BGRA_EXT) return {PNG_COLOR_TYPE_RGBA, 4};
    return {PNG_COLOR_TYPE_RGB, 3};
}

void to_png_row(const Image &image, const unsigned char *in, unsigned char *out) {
    for (int x = 0; x < image.width; ++x) {
        if (image.format == GL_COLOR_INDEX) {
            const int index = in[x];
            const unsigned char black[3] = {0, 0, 0};
            const unsigned char *rgb = index < image.cmapEntries ? image.cmap + 3 * index : black;
            std::memcpy(out + 3 * x, rgb, 3);
        } else if (image.format == GL_LUMINANCE) {
            out[x] = in[x];
        } else {
            const int n = image.components;
            out[n * x + 0] = in[n * x + 2];
            out[n * x + 1] = in[n * x + 1];
            out[n * x + 2] = in[n * x + 0];
            if (n == 4) out[n * x + 3] = in[n * x + 3];
        }
    }
}

bool write_png(const Image &image, const char *path) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const PngLayout layout = png_layout(image);
    std::vector<unsigned char> row(size_t(image.width) * layout.channels);
    const size_t stride = size_t(image.width) * (image.format == GL_COLOR_INDEX ? 1 : image.components);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        to_png_row(image, image.pixels + size_t(y) * stride, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse_options(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(options.input, "rb"), &std::fclose);
    if (!file) {
        std::printf("tgainfo: cannot open \"%s\"\n", options.input);
        return 1;
    }
    tgaVerbose = options.verbose;
    tgaErrorText[0] = '\0';
    ImagePtr image(read_tga(file.get(), options.input, options.flip));
    if (!image) {
        std::string reason = tgaErrorText[0] ? tgaErrorText : "unknown reason";
        if (reason.back() == '\n') reason.pop_back();
        std::printf("tgainfo: not loaded: %s\n", reason.c_str());
        return 1;
    }
    const Image &im = *image;
    std::printf("size: %d x %d\ncomponents: %d\nformat: %s\ncolour-map entries: %d\n", im.width,
                im.height, im.components, format_name(im.format), im.cmapEntries);
    std::printf("first row: %s\n", options.flip ? "top of the picture" : "bottom of the picture");
    if (options.output != nullptr) {
        if (!write_png(im, options.output)) {
            std::printf("tgainfo: cannot write \"%s\"\n", options.output);
            return 1;
        }
        std::printf("written: %s\n", options.output);
    }
    return 0;
}
