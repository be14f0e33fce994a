// Three doubles: directions in the viewer's eye space (camera looking along
// -z, +y up, +x right) and linear-light colours.
#ifndef TOOLS_ENVMAP_VEC3_H
#define TOOLS_ENVMAP_VEC3_H

#include <algorithm>
#include <cmath>

namespace envmap {

struct Vec {
    double x, y, z;
};

inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec normalized(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
// From a at t = 0 to b at t = 1.
inline Vec mix(Vec a, Vec b, double t) { return a + t * (b - a); }
inline double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Direction d of a world turned about the vertical (y) axis by yaw
// (radians), given its cosine and sine: straight ahead, (0, 0, -1), becomes
// the direction at longitude yaw (+x lies at +90 degrees).
inline Vec turned_about_vertical(Vec d, double cosine, double sine) {
    return {d.x * cosine - d.z * sine, d.y, d.x * sine + d.z * cosine};
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace envmap

#endif
