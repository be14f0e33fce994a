// How a source picture maps the directions around the viewer, and back:
// equirect (latitude-longitude), cross (cube faces, 4 x 3 or 3 x 4),
// angular (light probe) and mirror-ball (a sphere map seen upright).
#ifndef TOOLS_ENVMAP_PROJECTION_H
#define TOOLS_ENVMAP_PROJECTION_H

#include <algorithm>
#include <cmath>
#include <string>

#include "vec3.h"

namespace envmap {

enum class Kind { Auto, Equirect, Cross, Angular, MirrorBall };

// "equirect", "cross", "angular", "mirror-ball", "auto"; false if none.
bool parse_kind(const std::string &name, Kind *kind);

// The name parse_kind reads, for messages.
const char *kind_name(Kind kind);

struct Projection {
    Kind kind = Kind::Equirect;
    int width = 0;
    int height = 0;
    bool verticalCross = false;
    int face = 0;                   // cube face side in pixels
    double centreX = 0, centreY = 0; // disc of angular and mirror-ball pictures
    double radius = 0;
};

// Whether a picture of this size has the shape the projection is made for:
// 2:1 for equirect, 1:1 for angular and mirror-ball (each within 1%), 4:3
// or 3:4 for a cross.
bool shape_fits(Kind kind, int width, int height);

// The projection for a picture of this size, the shape telling for Auto.
// False, with the reason, when the shape fits none (or not the one asked).
bool choose_projection(Kind requested, int width, int height, Projection *projection,
                       std::string *error);

// Where direction d (unit length) lies in the picture, in pixels from its
// top-left corner (pixel (i, j) spans [i, i + 1) x [j, j + 1)).
struct SourcePoint {
    double x, y;
};

// atan2 to within 1e-5 radians (a hundredth of a pixel across an 8192
// pixel panorama), by a polynomial over [0, 1]: sampling calls it millions
// of times, hence inline here.
inline double quick_atan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double larger = std::max(ax, ay);
    if (larger == 0) return 0;
    const double a = std::min(ax, ay) / larger, s = a * a;
    double r = a * (0.99997726 + s * (-0.33262347 + s * (0.19354346 + s * (-0.11643287 + s * (0.05265332 + s * -0.01172120)))));
    if (ay > ax) r = kPi / 2 - r;
    if (x < 0) r = kPi - r;
    return y < 0 ? -r : r;
}

inline SourcePoint locate_equirect(const Projection &p, Vec d) {
    const double longitude = quick_atan2(d.x, -d.z);
    const double latitude = quick_atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    return {(longitude / (2 * kPi) + 0.5) * p.width, (0.5 - latitude / kPi) * p.height};
}

// Where direction d lies in the picture, for any projection, out of line.
SourcePoint locate_any(const Projection &projection, Vec d);

// The same, with the panorama's case inline: sampling asks it millions of
// times.
inline SourcePoint locate(const Projection &projection, Vec d) {
    return projection.kind == Kind::Equirect ? locate_equirect(projection, d) : locate_any(projection, d);
}

// The pixels of row y that hold part of the surroundings (the faces of a
// cross, the disc of angular and mirror-ball pictures): columns from
// *first up to but not including *last; none when *first >= *last.
void held_columns(const Projection &projection, int y, int *first, int *last);

inline bool holds_picture(const Projection &projection, int x, int y) {
    int first, last;
    held_columns(projection, y, &first, &last);
    return x >= first && x < last;
}

// The direction at (u, v) of an equirect panorama, both from 0 to 1 (u from
// the left edge, longitude -180 degrees; v from the top, the zenith):
// straight ahead (0, 0, -1) at the centre, +x at longitude +90 degrees.
Vec equirect_direction(double u, double v);

// The direction the point (s, t) of a sphere map shows, by OpenGL's
// sphere-map rule, over the disc's own coordinates, x = 2s - 1 and
// y = 2t - 1, with x * x + y * y <= 1: the view ray (0, 0, -1) mirrored
// about the ball's normal there.
inline Vec sphere_map_reflection(double x, double y) {
    const double nz = std::sqrt(1 - x * x - y * y);
    return {2 * nz * x, 2 * nz * y, 2 * nz * nz - 1};
}

}  // namespace envmap

#endif
