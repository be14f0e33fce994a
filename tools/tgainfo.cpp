// tgainfo: tells why a TGA picture does or does not load.
//   tgainfo [--verbose LEVEL] [--no-flip] [--output OUT.png] FILE
// Prints the reader's diagnostics at the chosen verbosity, then the decoded
// record; with -o writes the picture as PNG (colour-mapped pictures expanded
// through their table). The report, failures to open or decode included,
// goes to standard output; failures of the tool's own output go to standard
// error. Exit status: 0 loaded, 1 not loaded or a write failed, 2 usage.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "png_writer.h"
#include "escape.h"
#include "image_ptr.h"
#include "output_file.h"
#include "tga.h"

namespace {

const char kUsage[] =
    "usage: tgainfo [-v LEVEL] [--no-flip] [-o OUT.png] FILE\n"
    "  -v, --verbose LEVEL  the reader's diagnostics: 0 none, 1 lines and reasons\n"
    "                       (default), 2 also byte totals, 3 also one line per\n"
    "                       run-length packet\n"
    "  --no-flip            decode with the picture's bottom row first\n"
    "  -o, --output OUT.png also write the decoded picture as PNG\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n"
    "  --                   ends the options (for a FILE starting with -)\n";

const std::vector<cli::OptionRule> kOptions = {
    {"verbose", 'v', true}, {"no-flip", 0, false}, {"output", 'o', true}};

struct Options {
    std::string input;
    std::string output;  // "": no PNG
    unsigned verbose = 1;
    int flip = 1;
};

std::string read_options(const cli::Arguments &arguments, Options *options) {
    for (const cli::Given &given : arguments.options) {
        if (given.name == "verbose") {
            long level;
            if (!cli::parse_whole(given.value, 0, 3, &level))
                return cli::bad_value("--verbose", given.value, "0 to 3");
            options->verbose = unsigned(level);
        } else if (given.name == "no-flip") {
            options->flip = 0;
        } else {
            options->output = given.value;
            const std::string problem = cli::check_file_name("--output", given.value);
            if (!problem.empty()) return problem;
        }
    }
    if (arguments.operands.empty()) return "no FILE given";
    if (arguments.operands.size() > 1)
        return "more than one FILE (\"" + escaped(arguments.operands[0]) + "\" and \"" +
               escaped(arguments.operands[1]) + "\")";
    options->input = arguments.operands[0];
    return cli::check_file_name("FILE", options->input);
}

// Standard output is part of the result: a write that failed anywhere makes
// the status 1.
int finish(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tgainfo: cannot write standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}

// After the reader gave up, the system's reason where there is one: a
// directory, or a file that cannot seek (a pipe). 0 when none shows.
int system_reason(FILE *file) {
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
    errno = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) return errno != 0 ? errno : EIO;
    return 0;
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

// The PNG's channels: grey stays grey, alpha is kept, the rest is R, G, B.
int png_channels(const Image &image) {
    if (image.format == GL_LUMINANCE) return 1;
    return image.format == GL_BGRA_EXT ? 4 : 3;
}

// The picture as PNG, top row first whichever row the record holds first.
png_writer::Bytes encode_png(const Image &image, bool topRowFirst) {
    const int channels = png_channels(image);
    std::vector<unsigned char> rgba(size_t(image.width) * 4);
    return png_writer::encode_png_rows(image.width, image.height, channels, [&](int y, uint8_t *out) {
        const int recordRow = topRowFirst ? y : image.height - 1 - y;
        if (!tga_row_rgba(&image, recordRow, rgba.data())) rgba.assign(rgba.size(), 0);
        for (int x = 0; x < image.width; ++x)
            std::memcpy(out + size_t(x) * channels, &rgba[size_t(x) * 4], size_t(channels));
    });
}

int inspect(const Options &options) {
    // The reader shows the path in its texts; it gets the printable form.
    const std::string shownInput = escaped(options.input);
    errno = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(open_for_reading(options.input), &std::fclose);
    if (!file) {
        const int error = errno != 0 ? errno : EIO;
        std::printf("tgainfo: cannot open \"%s\"\ntgainfo: reason: %s\n", shownInput.c_str(),
                    std::strerror(error));
        return finish(1);
    }
    if (!options.output.empty() && same_file(options.input, options.output)) {
        std::fprintf(stderr, "tgainfo: \"%s\" names the input file; not written\n",
                     escaped(options.output).c_str());
        return finish(1);
    }
    tgaVerbose = options.verbose;
    tgaErrorText[0] = '\0';
    ImagePtr image(read_tga(file.get(), shownInput.c_str(), options.flip));
    if (!image) {
        std::string text = tgaErrorText[0] ? tgaErrorText : "unknown reason";
        if (text.back() == '\n') text.pop_back();
        std::printf("tgainfo: not loaded: %s\n", text.c_str());
        if (const int error = system_reason(file.get()))
            std::printf("tgainfo: reason: %s\n", std::strerror(error));
        return finish(1);
    }
    const Image &im = *image;
    std::printf("size: %d x %d\ncomponents: %d\nformat: %s\ncolour-map entries: %d\n", im.width,
                im.height, im.components, format_name(im.format), im.cmapEntries);
    std::printf("first row: %s\n", options.flip ? "top of the picture" : "bottom of the picture");
    if (!options.output.empty()) {
        // Out before the PNG: a closed pipe ends the process here, before
        // any temporary file exists.
        std::fflush(stdout);
        const png_writer::Bytes png = encode_png(im, options.flip != 0);
        std::string reason = "cannot encode the picture as PNG";
        if (png.empty() || !write_file_atomically(options.output, png, &reason)) {
            std::fprintf(stderr, "tgainfo: cannot write \"%s\": %s\n",
                         escaped(options.output).c_str(), reason.c_str());
            return finish(1);
        }
        std::printf("written: %s\n", escaped(options.output).c_str());
    }
    return finish(0);
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    cli::Tool tool;
    tool.name = "tgainfo";
    tool.usage = kUsage;
    tool.options = kOptions;
    tool.read = [&](const cli::Arguments &arguments) { return read_options(arguments, &options); };
    tool.run = [&] { return inspect(options); };
    return cli::main_of(tool, argc, argv);
}
