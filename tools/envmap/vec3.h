// Three doubles: directions in the viewer's eye space (camera looking along
// -z, +y up, +x right) and linear-light colours.
#ifndef TOOLS_ENVMAP_VEC3_H
#define TOOLS_ENVMAP_VEC3_H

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

constexpr double kPi = 3.14159265358979323846;

}  // namespace envmap

#endif
