/*
 * Works out by formula which direction each pixel of a source picture, or each point of the sphere
 * map, shows, and colours it by that direction. Straight ahead is -z, with x to the right and y
 * up. Source pictures go pixel by pixel through pixel_direction, while expected_map samples
 * sphere_map_point densely; the mirror ball layout uses that same function, so both follow one
 * rule. Colours stay linear until the last step, where to_srgb or the gain is applied.
 */
#include "direction_pictures.h"

#include <algorithm>
#include <cmath>

namespace make_map_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The length must not be zero; on_face meets this, since a point on a cube face lies at least 1
// from the centre.
Direction unit(Direction d) {
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / length, d.y / length, d.z / length};
}

// A cube face seen from inside: centre, then the directions its columns
// (left to right) and rows (top to bottom) run.
struct Face {
    Direction centre, right, down;
};
// Neighbouring faces must agree along their shared edge: left's right edge and front's left edge
// are both (-1, y, -1).
const Face kFront = {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
const Face kLeft = {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
const Face kRight = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
const Face kBack = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
const Face kUp = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}};    // its bottom edge meets front's top
const Face kDown = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};  // its top edge meets front's bottom

Direction on_face(const Face &f, double u, double v) {  // u, v from 0 to 1
    const double a = 2 * u - 1, b = 2 * v - 1;
    return unit({f.centre.x + a * f.right.x + b * f.down.x, f.centre.y + a * f.right.y + b * f.down.y,
                 f.centre.z + a * f.right.z + b * f.down.z});
}

}  // namespace

uint8_t to_srgb(double linear) {
    // Clamping keeps the rounded result within 0 to 255, so the cast cannot wrap. A linear 0.5
    // becomes 188.
    linear = std::clamp(linear, 0.0, 1.0);
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(v * 255));
}

bool sphere_map_point(double s, double t, Direction *d) {
    const double x = 2 * s - 1, y = 2 * t - 1, r2 = x * x + y * y;
    // The rim itself counts as outside, and *d is then left unset. The centre shows (0, 0, 1),
    // straight behind, and the directions near straight ahead as the rim nears: x = 0, y = 0.6
    // gives nz = 0.8 and (0, 0.96, 0.28).
    if (r2 >= 1) return false;
    // The ball's normal there mirrors the view ray (0, 0, -1).
    const double nz = std::sqrt(1 - r2);
    *d = {2 * nz * x, 2 * nz * y, 2 * nz * nz - 1};
    return true;
}

bool pixel_direction(Layout layout, int width, int height, int column, int row, Direction *d) {
    const double u = (column + 0.5) / width, v = (row + 0.5) / height;
    switch (layout) {
    case Layout::Equirect: {
        // The middle column is straight ahead, u = 0.75 is +x, and both side edges meet straight
        // behind; the top row looks up.
        const double longitude = (u - 0.5) * 2 * kPi, latitude = (0.5 - v) * kPi;
        *d = {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
              -std::cos(latitude) * std::cos(longitude)};
        return true;
    }
    case Layout::HorizontalCross:
    case Layout::VerticalCross: {
        const bool vertical = layout == Layout::VerticalCross;
        // The width must be a whole number of faces, at least one pixel each, because cellX
        // indexes middle unchecked. A 512 x 384 horizontal cross has faces of 128.
        const int face = vertical ? width / 3 : width / 4;
        const int cellX = column / face, cellY = row / face;
        const double fu = (column % face + 0.5) / face, fv = (row % face + 0.5) / face;
        const Face *f = nullptr;
        bool upsideDown = false;
        if (!vertical) {
            const Face *middle[4] = {&kLeft, &kFront, &kRight, &kBack};
            if (cellY == 1) f = middle[cellX];
            if (cellX == 1 && cellY == 0) f = &kUp;
            if (cellX == 1 && cellY == 2) f = &kDown;
        } else {
            const Face *middle[3] = {&kLeft, &kFront, &kRight};
            if (cellY == 1) f = middle[cellX];
            if (cellX == 1 && cellY == 0) f = &kUp;
            if (cellX == 1 && cellY == 2) f = &kDown;
            // The back face hangs below down, so it is turned by half a turn: its first row then
            // meets down's last one at (x, -1, 1).
            if (cellX == 1 && cellY == 3) f = &kBack, upsideDown = true;
        }
        if (f == nullptr) return false;
        *d = upsideDown ? on_face(*f, 1 - fu, 1 - fv) : on_face(*f, fu, fv);
        return true;
    }
    case Layout::Angular:
    case Layout::MirrorBall: {
        // The disc is centred and touches the shorter sides; y is flipped so that it grows upwards
        // while rows grow downwards.
        const double radius = std::min(width, height) / 2.0;
        const double x = (column + 0.5 - width / 2.0) / radius, y = (height / 2.0 - row - 0.5) / radius;
        const double r = std::hypot(x, y);
        if (r > 1) return false;
        if (layout == Layout::MirrorBall) return sphere_map_point((x + 1) / 2, (y + 1) / 2, d);
        const double angle = r * kPi;  // from straight ahead
        // Scales (x, y) to length sin(angle): x = 0.5, y = 0 gives 90 degrees, k = 2 and (1, 0,
        // 0). At the centre x and y are zero, so k = 0 only avoids 0 / 0.
        const double k = r > 0 ? std::sin(angle) / r : 0;
        *d = {k * x, k * y, -std::cos(angle)};
        return true;
    }
    }
    return false;
}

namespace {

// The picture coloured by direction, each linear channel value stored as
// encode gives it; zero where the picture shows nothing.
template <typename Sample, typename Encode>
std::vector<Sample> direction_picture(Layout layout, int width, int height, Encode encode) {
    std::vector<Sample> rgb(size_t(width) * height * 3, 0);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            Direction d;
            if (!pixel_direction(layout, width, height, column, row, &d)) continue;
            const Direction c = direction_colour(d);
            Sample *out = rgb.data() + (size_t(row) * width + column) * 3;
            out[0] = encode(c.x), out[1] = encode(c.y), out[2] = encode(c.z);
        }
    return rgb;
}

}  // namespace

std::vector<uint8_t> direction_picture_srgb(Layout layout, int width, int height) {
    return direction_picture<uint8_t>(layout, width, height, to_srgb);
}

std::vector<float> direction_picture_linear(Layout layout, int width, int height, float gain) {
    return direction_picture<float>(layout, width, height,
                                    [gain](double value) { return gain * float(value); });
}

std::vector<uint8_t> expected_map(int size) {
    constexpr int kDense = 8;  // samples per texel side
    const int cells = size * kDense;
    // Leaves *c untouched outside the disc, so callers must test the result.
    auto colour_at = [&](int i, int j, Direction *c) {
        Direction d;
        if (!sphere_map_point((i + 0.5) / cells, (j + 0.5) / cells, &d)) return false;
        *c = direction_colour(d);
        return true;
    };
    // Straight ahead: the mean over the outermost ring of texels.
    Direction ahead = {0, 0, 0};
    int ringCount = 0;
    // The disc's radius is size / 2 texels, so a ring one texel wide starts at 1 - 2 / size, or
    // 0.96875 for size 64. The size must be at least 2 for the ring to hold samples.
    const double inner = 1 - 2.0 / size;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const double x = 2 * (i + 0.5) / cells - 1, y = 2 * (j + 0.5) / cells - 1;
            Direction c;
            if (x * x + y * y >= inner * inner && colour_at(i, j, &c)) {
                ahead = {ahead.x + c.x, ahead.y + c.y, ahead.z + c.z};
                ++ringCount;
            }
        }
    ahead = {ahead.x / ringCount, ahead.y / ringCount, ahead.z / ringCount};
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            Direction sum = {0, 0, 0};
            for (int j = 0; j < kDense; ++j)
                for (int i = 0; i < kDense; ++i) {
                    Direction c;
                    // Samples outside the disc count as straight ahead, so a texel crossing the
                    // rim blends both and a corner texel is wholly that colour. This is why ahead
                    // is computed first.
                    if (!colour_at(column * kDense + i, row * kDense + j, &c)) c = ahead;
                    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
                }
            const double n = kDense * kDense;
            uint8_t *out = rgb.data() + (size_t(row) * size + column) * 3;
            out[0] = to_srgb(sum.x / n), out[1] = to_srgb(sum.y / n), out[2] = to_srgb(sum.z / n);
        }
    return rgb;
}

}  // namespace make_map_test
