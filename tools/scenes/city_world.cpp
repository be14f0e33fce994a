#include "city_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace envmap {

namespace {

// Where things stand, as bearing (degrees clockwise from straight ahead,
// -180 to 180: +90 is the right) and elevation (degrees above the horizon).
struct Bearing {
    double bearing, elevation;
};

constexpr double kDegree = kPi / 180.0;

Bearing bearing_of(Vec d) {
    return {std::atan2(d.x, -d.z) / kDegree, std::asin(std::max(-1.0, std::min(1.0, d.y))) / kDegree};
}

// a - b folded into -180 to 180.
double angle_between(double a, double b) {
    double delta = std::fmod(a - b, 360.0);
    if (delta > 180.0) delta -= 360.0;
    if (delta < -180.0) delta += 360.0;
    return delta;
}


const Vec kSkyHorizon = {0.80, 0.88, 0.97};
const Vec kSkyZenith = {0.16, 0.40, 0.84};
const Vec kSunColour = {1.0, 0.98, 0.90};
const Bearing kSun = {150.0, 35.0};
constexpr double kSunRadius = 2.5;  // degrees
const Vec kHaze = {0.74, 0.78, 0.82};
const Vec kPaving = {0.70, 0.67, 0.62};
const Vec kRoad = {0.27, 0.28, 0.30};
const Vec kSkyline = {0.52, 0.56, 0.63};
const Vec kTowerRed = {0.86, 0.12, 0.10};
const Vec kDomeBlue = {0.15, 0.35, 0.90};
const Vec kPyramidGreen = {0.12, 0.70, 0.22};
const Vec kBlockYellow = {0.96, 0.80, 0.12};

Vec direction_of(Bearing b) {
    const double bearing = b.bearing * kDegree, elevation = b.elevation * kDegree;
    return {std::sin(bearing) * std::cos(elevation), std::sin(elevation),
            -std::cos(bearing) * std::cos(elevation)};
}

Vec sky(Vec d) {
    Vec colour = mix(kSkyHorizon, kSkyZenith, std::pow(clamp01(d.y), 0.5));
    const double toSun = dot(d, direction_of(kSun));
    colour = mix(colour, kSunColour, 0.5 * std::pow(clamp01(toSun), 80.0));
    if (toSun > std::cos(kSunRadius * kDegree)) colour = kSunColour;
    return colour;
}

// The ground is the plane y = -1: paving in squares of side 2, a road
// ahead-to-behind and one left-to-right, fading into haze with distance.
Vec ground(Vec d) {
    // Capped far beyond the haze, so that the squares' numbers stay ints.
    const double distance = std::min(1.0 / -d.y, 1e6);
    const double gx = d.x * distance, gz = d.z * distance;
    Vec colour = kPaving;
    if ((int(std::floor(gx / 2.0)) + int(std::floor(gz / 2.0))) % 2 == 0) colour = 0.9 * colour;
    if (std::fabs(gx) < 0.3 || std::fabs(gz) < 0.3) colour = kRoad;
    return mix(colour, kHaze, clamp01(distance / 10.0));
}

// Straight ahead: a tower with white bands and a spire, its right face lit.
bool tower(Bearing b, Vec *colour) {
    const double across = b.bearing;
    const bool body = std::fabs(across) < 4.0 && b.elevation < 45.0;
    const bool spire = std::fabs(across) < 1.5 && b.elevation < 45.0 + 13.0 * (1.0 - std::fabs(across) / 1.5);
    if (!body && !spire) return false;
    const bool band = body && std::fmod(b.elevation, 11.0) > 9.5;
    *colour = band ? Vec{0.95, 0.93, 0.90} : kTowerRed;
    if (across < 0) *colour = 0.75 * *colour;
    return true;
}

// To the right: a dome on a low drum, lit from behind on the right.
bool dome(Bearing b, Vec *colour) {
    const double u = angle_between(b.bearing, 90.0) / 24.0;
    constexpr double kDrum = 5.0;  // degrees
    if (std::fabs(u) >= 1.0) return false;
    if (b.elevation < kDrum) {
        *colour = Vec{0.85, 0.85, 0.88};
        return true;
    }
    const double v = (b.elevation - kDrum) / 20.0;
    if (u * u + v * v >= 1.0) return false;
    const double w = std::sqrt(1.0 - u * u - v * v);
    const Vec light = normalized({0.6, 0.5, 0.6});
    const double lit = 0.45 + 0.55 * clamp01(u * light.x + v * light.y + w * light.z);
    *colour = lit * kDomeBlue;
    return true;
}

// Behind: a pyramid, its face towards the sun lit.
bool pyramid(Bearing b, Vec *colour) {
    const double across = angle_between(b.bearing, 180.0);
    if (b.elevation >= 26.0 * (1.0 - std::fabs(across) / 30.0)) return false;
    *colour = across < 0 ? kPyramidGreen : 0.7 * kPyramidGreen;
    return true;
}

// To the left: a row of yellow blocks of stepped heights.
bool blocks(Bearing b, Vec *colour) {
    const double across = angle_between(b.bearing, -90.0);
    if (std::fabs(across) >= 36.0) return false;
    static const double kHeights[] = {12, 18, 15, 22, 14, 19, 11, 16, 13};
    constexpr int kCount = sizeof kHeights / sizeof kHeights[0];
    const int block = std::min(kCount - 1, int((across + 36.0) / (72.0 / kCount)));
    if (b.elevation >= kHeights[block]) return false;
    *colour = block % 2 == 0 ? kBlockYellow : 0.85 * kBlockYellow;
    return true;
}

// All round: low grey buildings of uneven heights, 6 degrees each.
bool skyline(Bearing b, Vec *colour) {
    const int block = int(std::floor((b.bearing + 180.0) / 6.0));
    const uint32_t hash = uint32_t(block) * 2654435761u;
    const double height = 3.0 + double((hash >> 16) % 7);
    if (b.elevation >= height) return false;
    *colour = (hash >> 8) % 2 == 0 ? kSkyline : 0.88 * kSkyline;
    return true;
}

}  // namespace

Vec city_colour(Vec d) {
    if (d.y < 0.0) return ground(d);
    const Bearing b = bearing_of(d);
    Vec colour;
    if (tower(b, &colour) || dome(b, &colour) || pyramid(b, &colour) || blocks(b, &colour) ||
        skyline(b, &colour))
        return colour;
    return sky(d);
}

}  // namespace envmap
