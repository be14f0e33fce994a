/*
 * Decides how a source picture is laid out and converts between directions and places in it.
 * choose_projection checks the size and fills a Projection, which locate_any and held_columns then
 * rely on: the first finds the point showing a direction, the second the columns of a row that
 * hold any picture. Directions have -z straight ahead, +x right and +y up, while picture rows run
 * downwards, hence the sign changes on y. equirect_direction goes the other way, from a point of a
 * panorama to its direction.
 */
#include "projection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace envmap {

namespace {

// A cube face: its centre direction and the directions of its pixel
// columns (right) and rows (down), as seen from inside the cube.
struct Face {
    Vec centre, right, down;
    int column, row;  // cell in the horizontal cross
};

// Front is straight ahead; left, front, right and back in the middle row,
// up above front, down below it.
const Face kFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, 1, 1},   // front
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, 0, 1},  // left
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 2, 1},    // right
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, 3, 1},   // back
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1, 0},    // up
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1, 2},    // down
};
// Index into kFaces. face_of and locate_cross use the same numbering, so the table's order must
// not change without them.
constexpr int kBack = 3;

// The component of largest size names the face, its sign which of the two opposite ones. On a tie
// front and back win, then left and right.
int face_of(Vec d) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (az >= ax && az >= ay) return d.z < 0 ? 0 : 3;
    if (ax >= ay) return d.x < 0 ? 1 : 2;
    return d.y > 0 ? 4 : 5;
}

// Projects d onto its face's plane. With faces of 256 pixels, (0.6, 0, -0.8) is on the front face
// at depth 0.8, so u = 0.75, v = 0, and the point is (1.875 * 256, 1.5 * 256) = (480, 384).
SourcePoint locate_cross(const Projection &p, Vec d) {
    const int index = face_of(d);
    const Face &face = kFaces[index];
    const double depth = dot(d, face.centre);
    // depth is the largest component's size, so neither quotient leaves -1 to 1.
    double u = dot(d, face.right) / depth, v = dot(d, face.down) / depth;  // -1 to 1
    int column = face.column, row = face.row;
    if (p.verticalCross) {
        // up, then left, front, right, then down, then back upside down
        column = index == 1 ? 0 : index == 2 ? 2 : 1;
        row = index == 4 ? 0 : index == 5 ? 2 : index == kBack ? 3 : 1;
        // The back face is turned by half a turn here, which negates both coordinates.
        if (index == kBack) u = -u, v = -v;
    }
    return {(column + (u + 1) / 2) * p.face, (row + (v + 1) / 2) * p.face};
}

// Distance from the centre grows evenly with the angle from straight ahead, up to the rim for
// straight behind. (1, 0, 0) is at 90 degrees, so it lies half a radius right of the centre.
SourcePoint locate_angular(const Projection &p, Vec d) {
    // Rounding can push a unit vector's z just past 1, where acos would return NaN.
    const double angle = std::acos(std::clamp(-d.z, -1.0, 1.0));  // from straight ahead
    const double side = std::hypot(d.x, d.y);
    // Straight ahead and straight behind have no sideways part to divide by. Ahead, the distance
    // is 0 and the choice has no effect; behind, it picks the rim's rightmost point.
    const double dx = side > 0 ? d.x / side : 1, dy = side > 0 ? d.y / side : 0;
    const double distance = angle / kPi * p.radius;
    return {p.centreX + distance * dx, p.centreY - distance * dy};
}

// Inverts sphere_map_reflection: the ball's normal lies halfway between d and (0, 0, 1). (1, 0, 0)
// gives m = 2.828 and bx = 0.707, while straight behind lands at the centre.
SourcePoint locate_mirror_ball(const Projection &p, Vec d) {
    const double m = 2 * std::sqrt(d.x * d.x + d.y * d.y + (d.z + 1) * (d.z + 1));
    double bx, by;  // on the ball, -1 to 1, y up
    if (m > 1e-12) {
        bx = 2 * d.x / m, by = 2 * d.y / m;
    } else {
        // Straight ahead is shown by the whole rim, so one point of it is chosen.
        bx = 1, by = 0;
    }
    return {p.centreX + bx * p.radius, p.centreY - by * p.radius};
}

// The allowance is 1% of the width: for ratio 2, 2000 x 1005 is off by 10 and passes, 2000 x 1011
// is off by 22 and does not.
bool near_ratio(int width, int height, int ratio) {
    return std::abs(width - ratio * height) * 100 <= width;
}

}  // namespace

namespace {

const struct {
    const char *name;
    Kind kind;
} kNames[] = {{"auto", Kind::Auto},
              {"equirect", Kind::Equirect},
              {"cross", Kind::Cross},
              {"angular", Kind::Angular},
              {"mirror-ball", Kind::MirrorBall}};

}  // namespace

// Names must match exactly; *kind is left as it was when none does.
bool parse_kind(const std::string &name, Kind *kind) {
    for (const auto &entry : kNames)
        if (name == entry.name) {
            *kind = entry.kind;
            return true;
        }
    return false;
}

const char *kind_name(Kind kind) {
    for (const auto &entry : kNames)
        if (kind == entry.kind) return entry.name;
    return "auto";
}

bool shape_fits(Kind kind, int width, int height) {
    switch (kind) {
    case Kind::Equirect: return near_ratio(width, height, 2);
    // Compared exactly, in 64 bits so that the products cannot overflow.
    case Kind::Cross: return int64_t(width) * 3 == int64_t(height) * 4 || int64_t(width) * 4 == int64_t(height) * 3;
    case Kind::Angular:
    case Kind::MirrorBall: return near_ratio(width, height, 1);
    default: return true;
    }
}

// *p is written only on success and *error only on failure. Of the kinds asked for by name, only
// the cross is refused for its shape.
bool choose_projection(Kind requested, int width, int height, Projection *p, std::string *error) {
    const std::string shape = std::to_string(width) + " x " + std::to_string(height);
    const bool horizontalCross = int64_t(width) * 3 == int64_t(height) * 4;
    const bool verticalCross = int64_t(width) * 4 == int64_t(height) * 3;
    Kind kind = requested;
    if (kind == Kind::Auto) {
        // A square picture resolves to mirror-ball, so angular has to be asked for.
        if (near_ratio(width, height, 2))
            kind = Kind::Equirect;
        else if (horizontalCross || verticalCross)
            kind = Kind::Cross;
        else if (near_ratio(width, height, 1))
            kind = Kind::MirrorBall;
        else {
            *error = "a picture of " + shape +
                     " fits no projection: 2:1 is equirect, 4:3 or 3:4 is cross, 1:1 is "
                     "mirror-ball; choose angular, cross, equirect or mirror-ball with --projection";
            return false;
        }
    }
    if (kind == Kind::Cross && !horizontalCross && !verticalCross) {
        *error = "a cross must be 4:3 or 3:4 with square faces, not " + shape;
        return false;
    }
    *p = Projection();
    p->kind = kind;
    p->width = width;
    p->height = height;
    p->verticalCross = verticalCross && !horizontalCross;
    // An exact 4:3 or 3:4 shape makes this division come out even: 1024 x 768 and 768 x 1024 both
    // give 256. Other kinds do not use face.
    p->face = p->verticalCross ? width / 3 : width / 4;
    p->centreX = width / 2.0;
    p->centreY = height / 2.0;
    p->radius = std::min(width, height) / 2.0;
    return true;
}

SourcePoint locate_any(const Projection &p, Vec d) {
    switch (p.kind) {
    case Kind::Cross: return locate_cross(p, d);
    case Kind::Angular: return locate_angular(p, d);
    case Kind::MirrorBall: return locate_mirror_ball(p, d);
    default: return locate_equirect(p, d);
    }
}

// The range is the full row unless a case below narrows it.
void held_columns(const Projection &p, int y, int *first, int *last) {
    *first = 0;
    *last = p.width;
    switch (p.kind) {
    case Kind::Cross:
        // The middle band of rows holds faces right across; every other
        // band only in the second column of faces.
        if (y / p.face != 1) *first = p.face, *last = 2 * p.face;
        return;
    case Kind::Angular:
    case Kind::MirrorBall: {
        // Pixels whose centre lies in the disc.
        const double dy = y + 0.5 - p.centreY, left = p.radius * p.radius - dy * dy;
        // The row passes above or below the disc, as happens in a picture taller than wide.
        if (left < 0) {
            *last = 0;
            return;
        }
        // In a 4 x 4 picture, row 0 has dy = -1.5 and half = 1.32, so the range is 1 to 3: columns
        // 1 and 2.
        const double half = std::sqrt(left);
        *first = std::max(0, int(std::ceil(p.centreX - half - 0.5)));
        *last = std::min(p.width, int(std::floor(p.centreX + half - 0.5)) + 1);
        return;
    }
    default: return;
    }
}

// The inverse of locate_equirect. (0.5, 0.25) has longitude 0 and latitude 45 degrees, giving (0,
// 0.707, -0.707).
Vec equirect_direction(double u, double v) {
    const double longitude = (u - 0.5) * 2 * kPi, latitude = (0.5 - v) * kPi;
    return {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
            -std::cos(latitude) * std::cos(longitude)};
}

}  // namespace envmap
