// Synthetic pictures of the surroundings whose colour encodes direction,
// one per projection, drawn straight from each projection's definition,
// and the sphere-map texel colours those pictures must convert to.
#ifndef TESTS_MAKE_MAP_DIRECTION_PICTURES_H
#define TESTS_MAKE_MAP_DIRECTION_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace make_map_test {

struct Direction {
    double x, y, z;
};

// Linear-light colour of direction d: (d + 1) / 2 per channel, x in red,
// y in green, z in blue.
inline Direction direction_colour(Direction d) { return {(d.x + 1) / 2, (d.y + 1) / 2, (d.z + 1) / 2}; }

enum class Layout { Equirect, HorizontalCross, VerticalCross, Angular, MirrorBall };

// The direction pixel (column, row) of a picture in the layout shows, at
// the pixel's centre; false for pixels that show nothing (outside a disc,
// between the faces of a cross).
bool pixel_direction(Layout layout, int width, int height, int column, int row, Direction *d);

// A width x height picture coloured by direction, as 8-bit sRGB R, G, B
// (black where it shows nothing), or as linear floats times gain.
std::vector<uint8_t> direction_picture_srgb(Layout layout, int width, int height);
std::vector<float> direction_picture_linear(Layout layout, int width, int height, float gain);

// The direction the sphere-map point (s, t) shows; false outside the disc.
bool sphere_map_point(double s, double t, Direction *d);

// What a size x size map must hold: for each texel (first row t = 0) the
// mean linear colour over its footprint from dense sampling, the colour
// straight ahead (the mean over the outermost ring of texels) outside the
// disc, encoded as sRGB, R, G, B.
std::vector<uint8_t> expected_map(int size);

uint8_t to_srgb(double linear);

}  // namespace make_map_test

#endif
