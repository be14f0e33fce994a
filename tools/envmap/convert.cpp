// A stand-in conversion over the whole-picture loader, until the streaming
// one replaces it: fixed exposures only, no yaw.
#include "convert.h"

#include <cstdio>
#include <cstring>

#include "load_picture.h"
#include "sphere_map.h"

namespace envmap {

namespace {

std::string format_of(const std::string &path) {
    unsigned char head[8] = {};
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        (void)!std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    if (std::memcmp(head, "\x89PNG", 4) == 0) return "PNG";
    if (std::memcmp(head, "\xFF\xD8\xFF", 3) == 0) return "JPEG";
    if (std::memcmp(head, "#?", 2) == 0) return "Radiance HDR";
    return "TGA";
}

}  // namespace

std::string convert_picture_file(const std::string &path, const ConvertOptions &options,
                                 std::vector<uint8_t> *bgra, ConvertReport *report) {
    if (options.exposure == Exposure::Auto) return "--exposure auto is not yet supported";
    if (options.yawDegrees != 0) return "--yaw is not yet supported";
    const Loaded loaded = load_picture_file(path);
    if (!loaded.error.empty()) return loaded.error;
    Projection projection;
    std::string error;
    if (!choose_projection(options.projection, loaded.picture.width, loaded.picture.height,
                           &projection, &error))
        return error;
    const double ev = options.exposure == Exposure::Fixed ? options.ev : 0;
    *bgra = render_sphere_map(loaded.picture, projection, options.size, ev);
    report->format = format_of(path);
    report->width = loaded.picture.width;
    report->height = loaded.picture.height;
    report->projection = projection.kind;
    report->ev = ev;
    report->evAuto = false;
    return "";
}

}  // namespace envmap
