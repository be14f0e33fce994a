#include "quick_sphere_map.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "srgb.h"
#include "vec3.h"

namespace envmap {

namespace {

// The bilinear mean around level-0 point (x, y) at `level`, and the
// weight it found: pixels that hold no part of the surroundings weigh
// nothing. An equirect panorama's columns wrap.
Vec bilinear(const Pyramid &pyramid, int level, bool wraps, double x, double y, double *weight) {
    const Level &rows = pyramid.level(level);
    const double scale = std::ldexp(1.0, -level);
    const double fx = x * scale - 0.5, fy = y * scale - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    const int width = rows.width(), height = rows.height();
    double sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
        const int row = std::clamp(y0 + j, 0, height - 1);
        const Weighted *texels = rows.row_if_any(row);
        if (!texels) continue;
        const double wy = j ? ay : 1 - ay;
        for (int i = 0; i < 2; ++i) {
            int column = x0 + i;
            column = wraps ? (column % width + width) % width : std::clamp(column, 0, width - 1);
            const double w = wy * (i ? ax : 1 - ax);
            const Weighted &t = texels[column];
            sum[0] += w * t.r, sum[1] += w * t.g, sum[2] += w * t.b, sum[3] += w * t.w;
        }
    }
    *weight = sum[3];
    if (sum[3] <= 0) return {0, 0, 0};
    return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
}

// About the fewest pixels of the picture per radian of the surroundings
// around direction d: a panorama's rows, a cube face's middle, an angular
// map's radius; a mirror ball's radius, squeezed towards its rim, which
// holds straight ahead.
double pixels_per_radian(const Projection &projection, Vec d) {
    switch (projection.kind) {
    case Kind::Cross: return projection.face / 2.0;
    case Kind::Angular: return projection.radius / kPi;
    case Kind::MirrorBall: return projection.radius / 2 * std::sqrt(std::max(0.0, (1 + d.z) / 2));
    default: return projection.height / kPi;
    }
}

// The angle between two directions of unit length.
double angle(Vec a, Vec b) { return 2 * std::asin(std::min(1.0, 0.5 * std::sqrt(dot(a - b, a - b)))); }

class QuickTexels {
public:
    QuickTexels(const Pyramid &pyramid, const Projection &projection, int size, const ViewTurn &turn)
        : pyramid_(pyramid), projection_(projection), side_(2.0 / size), turn_(turn) {}

    Vec direction(double x, double y) const {
        return turn_.to_world(sphere_map_reflection(x, y));
    }

    // The linear colour of the texel centred on disc point (x, y), inside
    // the disc: a bilinear look-up at the level whose pixels span about the
    // footprint's narrow side (near the rim it is a long sliver). Each side
    // is the angle to the next texel towards the disc's centre, which stays
    // inside; angles, unlike steps in the picture, do not jump at a cube's
    // edges or wrap round near a panorama's poles.
    Vec colour(double x, double y) const {
        const Vec d = direction(x, y);
        const SourcePoint centre = locate(projection_, d);
        const double h = side_;
        const double nextX = x + (x > 0 ? -h : h), nextY = y + (y > 0 ? -h : h);
        const double across = pixels_per_radian(projection_, d) *
                              std::min(angle(d, direction(nextX, y)), angle(d, direction(x, nextY)));
        // Between the two levels about that size, so that no ring shows
        // where one level gives way to the next.
        const double exact = std::clamp(std::log2(std::max(across, 1.0)), double(pyramid_.finest_level()),
                                        double(pyramid_.top_level()));
        const int level = int(exact);
        const double coarser = exact - level;
        double weight;
        const Vec fine = look_up(level, centre, &weight);
        if (coarser == 0 || weight == 0) return fine;
        return mix(fine, look_up(level + 1, centre, &weight), coarser);
    }

    // The bilinear mean around point at level; where no pixel near holds
    // the picture, at a coarser level, which reaches further.
    Vec look_up(int level, SourcePoint point, double *weight) const {
        const bool wraps = projection_.kind == Kind::Equirect;
        for (; level <= pyramid_.top_level(); ++level) {
            const Vec c = bilinear(pyramid_, level, wraps, point.x, point.y, weight);
            if (*weight > 0) return c;
        }
        return {0, 0, 0};
    }

private:
    const Pyramid &pyramid_;
    const Projection &projection_;
    double side_;
    ViewTurn turn_;
};

}  // namespace

std::vector<uint8_t> render_quick_sphere_map(const Pyramid &pyramid, const Projection &projection, int size,
                                             double ev, const ViewTurn &turn) {
    const QuickTexels texels(pyramid, projection, size, turn);
    const double h = 2.0 / size;
    // Linear colours of the texels inside the disc; the others are set
    // once the ring's mean is known.
    std::vector<Vec> colours(size_t(size) * size, Vec{0, 0, 0});
    std::vector<uint8_t> inside(size_t(size) * size, 0);
    in_parallel(size, [&](int first, int last) {
        for (int row = first; row < last; ++row)
            for (int column = 0; column < size; ++column) {
                const double x = (column + 0.5) * h - 1, y = (row + 0.5) * h - 1;
                if (x * x + y * y >= 1) continue;
                const size_t at = size_t(row) * size + column;
                colours[at] = texels.colour(x, y);
                inside[at] = 1;
            }
    });
    // Straight ahead: the mean over the outermost ring of texels inside.
    Vec ring = {0, 0, 0};
    int ringCount = 0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            const double x = (column + 0.5) * h - 1, y = (row + 0.5) * h - 1;
            const size_t at = size_t(row) * size + column;
            if (inside[at] && std::sqrt(x * x + y * y) >= 1 - h) ring = ring + colours[at], ++ringCount;
        }
    const Vec ahead = ringCount > 0 ? (1.0 / ringCount) * ring : Vec{0, 0, 0};
    const double gain = std::exp2(ev);
    std::vector<uint8_t> bgra(size_t(size) * size * 4);
    for (size_t at = 0; at < colours.size(); ++at) {
        const Vec c = gain * (inside[at] ? colours[at] : ahead);
        store_bgra(c.x, c.y, c.z, bgra.data() + at * 4);
    }
    return bgra;
}

}  // namespace envmap
