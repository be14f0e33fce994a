#include "make_map_warnings.h"

#include <algorithm>

#include "escape.h"
#include "projection.h"

namespace {

// The pixels of the picture that show the surroundings: all of a panorama,
// the six faces of a cross, the disc of an angular map or a mirror ball.
double pixels_shown(const envmap::ConvertReport &report) {
    const double width = report.width, height = report.height, side = std::min(width, height);
    switch (report.projection) {
    case envmap::Kind::Cross: {
        const double face = std::max(width, height) / 4;
        return 6 * face * face;
    }
    case envmap::Kind::Angular:
    case envmap::Kind::MirrorBall: return envmap::kPi / 4 * side * side;
    default: return width * height;
    }
}

// What a picture of the wrong shape becomes under the projection it was
// given.
const char *misfit_result(envmap::Kind kind) {
    return kind == envmap::Kind::Equirect ? "2:1, the shape of an equirect panorama: it is stretched over the sphere"
                                          : "square, the shape of its projection: only the disc in its middle is used";
}

}  // namespace

std::string conversion_warnings(const std::string &from, const envmap::ConvertReport &report, int size) {
    const std::string start = "make_map: " + escaped(from) + ": warning: " + std::to_string(report.width) + " x " +
                              std::to_string(report.height);
    std::string text;
    // Each way more than four texels of the map's disc to a pixel shown.
    const double texels = envmap::kPi / 4 * double(size) * size;
    if (pixels_shown(report) * 16 < texels)
        text += start + " pixels are far fewer than a " + std::to_string(size) + " x " + std::to_string(size) +
                " map shows: the map will be a blur\n";
    if (!envmap::shape_fits(report.projection, report.width, report.height))
        text += start + " is not " + misfit_result(report.projection) + "\n";
    return text;
}
