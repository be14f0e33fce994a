// tgainfo: tells why a TGA picture does or does not load.
//   tgainfo FILE [-v LEVEL] [--no-flip] [-o OUT.png]
// Prints the reader's diagnostics at the chosen verbosity, then the decoded
// record; with -o writes the picture as PNG (colour-mapped pictures expanded
// through their table). The report, failures to open or decode included,
// goes to standard output; failures of the tool's own output go to standard
// error. Exit status: 0 loaded, 1 not loaded or a write failed, 2 usage.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "escape.h"
#include "image_ptr.h"
#include "output_file.h"
#include "tga.h"

namespace {

const char kUsage[] =
    "usage: tgainfo FILE [-v LEVEL] [--no-flip] [-o OUT.png]\n"
    "  -v LEVEL    the reader's diagnostics: 0 none, 1 lines and reasons (default),\n"
    "              2 also byte totals, 3 also one line per run-length packet\n"
    "  --no-flip   decode with the picture's bottom row first\n"
    "  -o OUT.png  also write the decoded picture as PNG\n"
    "  --          ends the options (for a FILE starting with -)\n"
    "  -h, --help  show this text; --version  show the version\n";

struct Options {
    const char *input = nullptr;
    const char *output = nullptr;
    unsigned verbose = 1;
    int flip = 1;
};

enum class Request { Inspect, Help, Version, UsageError };

// A level is one plain digit, 0 to 3.
bool parse_level(const char *text, unsigned *level) {
    if (text[0] < '0' || text[0] > '3' || text[1] != '\0') return false;
    *level = unsigned(text[0] - '0');
    return true;
}

bool is_option_like(const char *word) { return word[0] == '-'; }

Request usage_error(std::string *problem, std::string text) {
    *problem = std::move(text);
    return Request::UsageError;
}

// Reads the arguments left to right; --help or --version ends the reading.
// For a usage error, problem says what is wrong (argument words escaped).
Request parse_command_line(int argc, char **argv, Options *options, std::string *problem) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (optionsEnded || !is_option_like(arg)) {
            if (options->input != nullptr)
                return usage_error(problem, "more than one FILE (\"" + escaped(options->input) +
                                                "\" and \"" + escaped(arg) + "\")");
            options->input = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            return Request::Help;
        } else if (std::strcmp(arg, "--version") == 0) {
            return Request::Version;
        } else if (std::strcmp(arg, "-v") == 0) {
            if (!hasValue) return usage_error(problem, "-v needs a level");
            if (!parse_level(argv[++i], &options->verbose))
                return usage_error(problem,
                                   "bad level for -v: \"" + escaped(argv[i]) + "\" (0 to 3)");
        } else if (std::strcmp(arg, "--no-flip") == 0) {
            options->flip = 0;
        } else if (std::strcmp(arg, "-o") == 0) {
            // Never a second output, and never an option taken for a file.
            if (options->output != nullptr) return usage_error(problem, "-o given twice");
            if (!hasValue || argv[i + 1][0] == '\0' || is_option_like(argv[i + 1]))
                return usage_error(problem, "-o needs a file name");
            options->output = argv[++i];
        } else {
            return usage_error(problem, "unknown option \"" + escaped(arg) + "\"");
        }
    }
    if (options->input == nullptr) return usage_error(problem, "no FILE given");
    return Request::Inspect;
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

bool same_file(FILE *input, const char *path) {
    struct stat in, out;
    return fstat(fileno(input), &in) == 0 && stat(path, &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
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

// libpng reports through these: errors jump back to write_png with the
// message kept, warnings are dropped, bytes go through the OutputFile.
void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}
void write_png_bytes(png_structp png, png_bytep bytes, size_t size) {
    if (!static_cast<OutputFile *>(png_get_io_ptr(png))->write(bytes, size))
        png_error(png, "write failed");
}
void flush_png_bytes(png_structp) {}

// Writes the picture as PNG, top row first whichever row the record holds
// first, through a temporary file renamed into place once complete. On
// failure returns false with the reason.
bool write_png(const Image &image, bool topRowFirst, const char *path, std::string *reason) {
    OutputFile out(path);
    std::string pngError;
    png_structp png = out.ok() ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError,
                                                         on_png_error, on_png_warning)
                               : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *reason = out.ok() ? "cannot set up the PNG writer" : out.error();
        return false;
    }
    const PngLayout layout = png_layout(image);
    std::vector<unsigned char> row(size_t(image.width) * layout.channels);
    const size_t stride =
        size_t(image.width) * (image.format == GL_COLOR_INDEX ? 1 : image.components);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *reason = !out.error().empty() ? out.error() : "PNG: " + pngError;
        return false;
    }
    png_set_write_fn(png, &out, write_png_bytes, flush_png_bytes);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const int recordRow = topRowFirst ? y : image.height - 1 - y;
        to_png_row(image, image.pixels + size_t(recordRow) * stride, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!out.commit()) {
        *reason = out.error();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    report_file_size_limit_as_write_error();

    Options options;
    std::string problem;
    switch (parse_command_line(argc, argv, &options, &problem)) {
    case Request::Help:
        std::fputs(kUsage, stdout);
        return finish(0);
    case Request::Version:
        std::printf("tgainfo %s\n", PROJECT_VERSION);
        return finish(0);
    case Request::UsageError:
        std::fprintf(stderr, "%stgainfo: %s\n", kUsage, problem.c_str());
        return 2;
    case Request::Inspect:
        break;
    }

    // The reader shows the path in its texts; it gets the printable form.
    const std::string shownInput = escaped(options.input);
    errno = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(options.input, "rb"), &std::fclose);
    if (!file) {
        const int error = errno != 0 ? errno : EIO;
        std::printf("tgainfo: cannot open \"%s\"\ntgainfo: reason: %s\n", shownInput.c_str(),
                    std::strerror(error));
        return finish(1);
    }
    if (options.output != nullptr && same_file(file.get(), options.output)) {
        std::fprintf(stderr, "tgainfo: -o \"%s\" names the input file; not written\n",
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
    if (options.output != nullptr) {
        // Out before the PNG: a closed pipe ends the process here, before
        // any temporary file exists.
        std::fflush(stdout);
        std::string reason;
        if (!write_png(im, options.flip != 0, options.output, &reason)) {
            std::fprintf(stderr, "tgainfo: cannot write \"%s\": %s\n",
                         escaped(options.output).c_str(), reason.c_str());
            return finish(1);
        }
        std::printf("written: %s\n", escaped(options.output).c_str());
    }
    return finish(0);
}
