// make_map: writes the viewer's environment map, a 32-bit run-length TGA
// sphere map: of our own made-up world, or converted from a picture of the
// user's surroundings (the options are in make_map_options.cpp).
// Exit status: 0 written, 1 bad picture or failed write, 2 usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "convert.h"
#include "png_writer.h"
#include "procedural_world.h"
#include "escape.h"
#include "make_map_options.h"
#include "make_map_summary.h"
#include "make_map_warnings.h"
#include "output_file.h"
#include "tga_writer.h"

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "make_map: %s\n", message.c_str());
    return 1;
}

std::string cannot_write(const std::string &name, const std::string &reason) {
    return "cannot write \"" + escaped(name) + "\": " + reason;
}

// The map as a person sees the mirror ball: its last row on top, R, G, B.
png_writer::Bytes encode_preview(const std::vector<uint8_t> &bgra, int size) {
    return png_writer::encode_png_rows(size, size, 3, [&](int y, uint8_t *rgb) {
        const uint8_t *texel = bgra.data() + size_t(size - 1 - y) * size_t(size) * 4;
        for (int x = 0; x < size; ++x, texel += 4, rgb += 3) {
            rgb[0] = texel[2];
            rgb[1] = texel[1];
            rgb[2] = texel[0];
        }
    });
}

// The outputs are written whole first. The map replaces its file first and
// the preview only once it has: a map that cannot be replaced leaves the
// map and the preview as they were, never a new preview beside an old map.
int write_outputs(const MakeMapOptions &options, std::vector<uint8_t> bgra) {
    const int size = options.convert.size;
    png_writer::Bytes previewBytes;
    if (!options.preview.empty()) {
        previewBytes = encode_preview(bgra, size);
        if (previewBytes.empty()) return fail("cannot encode the preview as PNG");
    }
    tga_writer::Picture map;
    map.width = map.height = size;
    map.bpp = 32;
    map.rle = true;
    map.pixels = std::move(bgra);
    const tga_writer::Bytes mapBytes = tga_writer::encode(map);
    OutputFile mapFile(options.output);
    if (!mapFile.write(mapBytes.data(), mapBytes.size()))
        return fail(cannot_write(options.output, mapFile.error()));
    std::optional<OutputFile> previewFile;
    if (!options.preview.empty()) {
        previewFile.emplace(options.preview);
        if (!previewFile->write(previewBytes.data(), previewBytes.size()))
            return fail(cannot_write(options.preview, previewFile->error()));
    }
    if (!mapFile.commit()) return fail(cannot_write(options.output, mapFile.error()));
    if (previewFile && !previewFile->commit()) return fail(cannot_write(options.preview, previewFile->error()));
    return 0;
}

// The conversion of six faces: "" and the summary, or the error.
std::string convert_cube(const MakeMapOptions &options, std::vector<uint8_t> *bgra, std::string *summary) {
    envmap::ConvertReport report;
    envmap::CubeReport cube;
    const std::string error =
        envmap::convert_cube_files(options.faces, options.cube.turns, options.convert, bgra, &report, &cube);
    if (!error.empty())
        return (cube.failedFace >= 0 ? escaped(options.faces[size_t(cube.failedFace)]) + ": " : "") +
               escaped(error);
    *summary = cube_summary(options.facesInFolder ? options.from : "", options.faces, report, cube,
                            options.output, options.convert.size, options.preview);
    return "";
}

int make_map(const MakeMapOptions &options) {
    std::vector<std::string> inputs;
    if (options.sixFaces) inputs.assign(options.faces.begin(), options.faces.end());
    else if (!options.from.empty()) inputs.push_back(options.from);
    for (const std::string &input : inputs)
        for (const std::string *output : {&options.output, &options.preview})
            if (same_file(input, *output))
                return fail("\"" + escaped(*output) + "\" names the input file; not written");
    if (!options.preview.empty() && same_file(options.output, options.preview))
        return fail("--preview and OUT.tga name the same file; not written");

    std::vector<uint8_t> bgra;
    std::string summary, warnings;
    if (options.from.empty()) {
        bgra = envmap::render_world_sphere_map(options.convert.size);
        summary = made_up_world_summary(options.output, options.convert.size, options.preview);
    } else if (options.sixFaces) {
        const std::string error = convert_cube(options, &bgra, &summary);
        if (!error.empty()) return fail(error);
    } else {
        envmap::ConvertReport report;
        const std::string error =
            envmap::convert_picture_file(options.from, options.convert, &bgra, &report);
        if (!error.empty()) return fail(escaped(options.from) + ": " + escaped(error));
        summary = conversion_summary(options.from, report, options.output, options.convert.size,
                                     options.preview);
        warnings = conversion_warnings(options.from, report, options.convert.size);
    }
    const int status = write_outputs(options, std::move(bgra));
    if (status == 0 && !options.quiet) std::fputs(summary.c_str(), stderr);
    if (status == 0) std::fputs(warnings.c_str(), stderr);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    MakeMapOptions options;
    cli::Tool tool;
    tool.name = "make_map";
    const std::string usage = make_map_usage();
    tool.usage = usage.c_str();
    tool.options = make_map_option_rules();
    tool.read = [&](const cli::Arguments &arguments) {
        return read_make_map_options(arguments, &options);
    };
    tool.run = [&] { return make_map(options); };
    return cli::main_of(tool, argc, argv);
}
