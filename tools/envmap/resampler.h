// A sphere map's texels read texel by texel from a picture's pyramid: each
// texel's footprint cut into cells, each cell into pieces along its long
// axis, each piece the exact area mean over a box. The map and its
// automatic exposure read through it.
#ifndef TOOLS_ENVMAP_RESAMPLER_H
#define TOOLS_ENVMAP_RESAMPLER_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parallel.h"
#include "projection.h"
#include "pyramid.h"
#include "texel_sums.h"
#include "vec3.h"
#include "view_turn.h"

namespace envmap {

// Cells per texel side at most (fewer where a texel spans few pixels).
// Texels near the disc's edge, where the stretch changes fastest, use at
// least kRimCells, so that their footprints' far corners count; those
// across it cut each cell across it kEdgeSplit times each way, and find
// the parts inside the disc from kEdgePoints x kEdgePoints points.
constexpr int kCells = 4, kRimCells = 4, kEdgeSplit = 2, kEdgePoints = 8;
// Texels per side of the tiles rendered together, whose reads share the
// cache.
constexpr int kTile = 32;
// Pieces along a cell's long side at most, where the map squeezes most.
constexpr int kMostPieces = 64;

// The parts of a texel, each counted by its share of the texel: the mean
// colour over those inside the disc, and over those in the outermost ring,
// weighed by their area (so that texels cut finer than their neighbours
// count no more), for the colour straight ahead.
struct TexelParts {
    Vec inside = {0, 0, 0};
    double insideCount = 0, count = 0;
    Vec ring = {0, 0, 0};
    double ringArea = 0;
};

// A texel of the outermost ring (kept by row, in column order): its
// cells, those inside the disc, and their colours' sum.
struct RingTexel {
    int column;
    double count, insideCount;
    Vec inside;
};
using RingTexels = std::vector<std::vector<RingTexel>>;

// What a row of texels holds of the outermost ring: its texels there, and
// the ring's colour sum and area in it.
struct RingRow {
    std::vector<RingTexel> texels;
    Vec sum = {0, 0, 0};
    double area = 0;
};


// std::ilogb of a finite value of at least 1, read from its bits rather
// than by a library call: each piece's box asks for it.
inline int exponent_of(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return int((bits >> 52) & 0x7ff) - 1023;
}

// The share of the square of side `side` centred on (*x, *y) that lies
// inside the unit disc, from kEdgePoints x kEdgePoints points; where any
// does, *x and *y become that part's centre.
inline double inside_disc(double side, double *x, double *y) {
    double sx = 0, sy = 0;
    int in = 0;
    for (int v = 0; v < kEdgePoints; ++v)
        for (int u = 0; u < kEdgePoints; ++u) {
            const double px = *x + ((u + 0.5) / kEdgePoints - 0.5) * side;
            const double py = *y + ((v + 0.5) / kEdgePoints - 0.5) * side;
            if (px * px + py * py < 1) sx += px, sy += py, ++in;
        }
    if (in == 0) return 0;
    *x = sx / in, *y = sy / in;
    return double(in) / (kEdgePoints * kEdgePoints);
}

class Resampler {
public:
    Resampler(const Pyramid &pyramid, const Projection &projection, int size, const ViewTurn &turn)
        : pyramid_(pyramid), projection_(projection), size_(size), side_(2.0 / size), turn_(turn),
          finest_(std::min(std::max(pyramid.finest_level(), texel_read_level(projection, size)),
                           pyramid.top_level())) {}

    // Where the disc point (x, y) (x = 2s - 1, y = 2t - 1, inside the
    // disc) finds the surroundings in the picture.
    SourcePoint source(double x, double y) const {
        return locate(projection_, turn_.to_world(sphere_map_reflection(x, y)));
    }

    // The texel's parts: an even grid of cells, each found in the picture
    // on its own and cut along its footprint's long axis into pieces about
    // as long as wide; each piece is read as the exact area mean over a
    // box of its footprint's area.
    TexelParts texel(int column, int row, bool ringOnly) const {
        TexelParts parts;
        const double h = side_;
        const double cx = (column + 0.5) * h - 1, cy = (row + 0.5) * h - 1;
        const double r = std::sqrt(cx * cx + cy * cy);
        const double inner = 1 - h;  // the outermost ring of texels lies beyond
        const bool straddles = r + 0.71 * h > 1;
        if (r - 0.71 * h >= 1 || (ringOnly && r + 0.71 * h < inner)) {
            parts.count = 1;
            return parts;
        }
        // The footprint's stretch at the centre (pulled inside the disc),
        // along the radius and across it: for a panorama from its formulas
        // (panorama_stretch), otherwise each from the one-sided difference
        // that stays on one side of any seam or cube edge.
        Frame frame;
        frame.rx = r > 1e-12 ? cx / r : 1, frame.ry = r > 1e-12 ? cy / r : 0;
        const double re = std::min(r, 1 - h);
        const double ex = frame.rx * re, ey = frame.ry * re, delta = h / 4;
        const SourcePoint p0 = source(ex, ey);
        Vec alongX, alongY;
        if (panorama_stretch(ex, ey, &alongX, &alongY)) {
            frame.radial = frame.rx * alongX + frame.ry * alongY;
            frame.across = frame.rx * alongY - frame.ry * alongX;
        } else {
            frame.radial = stretch(p0, ex, ey, frame.rx, frame.ry, delta);
            frame.across = stretch(p0, ex, ey, -frame.ry, frame.rx, delta);
        }
        frame.x0 = ex, frame.y0 = ey, frame.p0 = p0;
        frame.squeeze = std::sqrt(std::max(1e-12, 1 - re * re));
        frame.nearFold = near_fold(cx, cy, r, h);
        frame.rim = 1 - 3 * h;

        // Cells of a texel spanning few pixels of the finest level would
        // only read the same pixels again.
        const double across = std::sqrt(std::fabs(frame.radial.x * frame.across.y - frame.radial.y * frame.across.x)) *
                              h / std::ldexp(1.0, finest_);
        const int usual = std::max(straddles ? kRimCells : 1, std::min(kCells, int(std::lround(across / 2.5))));
        const int cells = r + 0.71 * h > frame.rim ? std::max(kRimCells, usual) : usual;
        const double c = h / cells;
        // Cells added near the edge are cut into fewer pieces each, so that
        // together they read no more than the usual cells would.
        const double fewer = double(cells) * cells / (usual * usual);
        // A part of the texel of the given share, side x side around (qx,
        // qy), its pieces a divisor-th of what its shape asks for.
        auto add_inside = [&](double qx, double qy, double side, double share, double divisor) {
            Vec mean;
            if (!cell_mean(qx, qy, side, divisor, frame, &mean)) return;
            parts.inside = parts.inside + share * mean;
            parts.insideCount += share;
            if (std::sqrt(qx * qx + qy * qy) >= inner)
                parts.ring = parts.ring + side * side * mean, parts.ringArea += side * side;
        };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const double qx = cx + (i + 0.5 - cells / 2.0) * c, qy = cy + (j + 0.5 - cells / 2.0) * c;
                ++parts.count;
                if (!straddles || std::fabs(std::sqrt(qx * qx + qy * qy) - 1) >= 0.71 * c) {
                    add_inside(qx, qy, c, 1, fewer);
                    continue;
                }
                // Across the edge, in parts: of each, what lies inside the
                // disc, by its share of the part, read around its centre.
                const double part = c / kEdgeSplit, weight = 1.0 / (kEdgeSplit * kEdgeSplit);
                for (int b = 0; b < kEdgeSplit; ++b)
                    for (int a = 0; a < kEdgeSplit; ++a) {
                        double x = qx + ((a + 0.5) / kEdgeSplit - 0.5) * c;
                        double y = qy + ((b + 0.5) / kEdgeSplit - 0.5) * c;
                        const double share = inside_disc(part, &x, &y);
                        if (share > 0)
                            add_inside(x, y, part * std::sqrt(share), weight * share, fewer * kEdgeSplit * kEdgeSplit);
                    }
            }
        return parts;
    }

    // The mean colour over the box of half sides (hx, hy) around (x, y);
    // where no pixel in it holds the picture, over a larger one.
    Vec box_mean(double x, double y, double hx, double hy, int level) const {
        for (; level <= pyramid_.top_level(); ++level) {
            double sum[4] = {0, 0, 0, 0};
            pyramid_.add_box(level, x - hx, y - hy, x + hx, y + hy, sum);
            if (sum[3] > 1e-9 * std::max(1.0, 4 * hx * hy)) return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
            const double least = 0.5 * std::ldexp(1.0, level + 1);
            hx = std::max(hx, least), hy = std::max(hy, least);
        }
        return {0, 0, 0};
    }

    // The colour straight ahead: the mean over the outermost ring of the
    // disc. The parts of the texels it reads go to ring, row by row, so
    // that the map need not find them again.
    Vec straight_ahead(RingTexels *ring) const {
        ring->assign(size_t(size_), {});
        // By row, then added in row order, so that the sum is the same
        // however the rows were shared out.
        std::vector<RingRow> rows(static_cast<size_t>(size_));
        in_parallel(size_, [&](int first, int last) {
            for (int row = first; row < last; ++row) rows[size_t(row)] = ring_row(row);
        });
        Vec sum = {0, 0, 0};
        double area = 0;
        for (int row = 0; row < size_; ++row) {
            RingRow &read = rows[size_t(row)];
            sum = sum + read.sum, area += read.area;
            (*ring)[size_t(row)] = std::move(read.texels);
        }
        if (area > 0) return (1.0 / area) * sum;
        const SourcePoint at = source(0.999, 0);
        return box_mean(at.x, at.y, 0.5, 0.5, finest_);
    }

    // The texel's linear colour, the parts outside the disc straight ahead;
    // its parts from ring when they are there.
    Vec colour(int column, int row, Vec ahead, const RingTexels &ring, const TexelSums *sums) const {
        // The sums hold a texel's part inside the disc, however small: only
        // a texel wholly inside is that part alone, the ring's included.
        Vec summed;
        if (sums && wholly_inside(column, row) && sums->mean(column, row, &summed)) return summed;
        const std::vector<RingTexel> &found = ring[size_t(row)];
        const auto at = std::lower_bound(found.begin(), found.end(), column,
                                         [](const RingTexel &t, int c) { return t.column < c; });
        if (at != found.end() && at->column == column) return with_ahead(at->inside, at->count, at->insideCount, ahead);
        const TexelParts t = texel(column, row, false);
        return with_ahead(t.inside, t.count, t.insideCount, ahead);
    }

    // The least and the greatest distance from the disc's centre of the
    // texel's points, to within a little (its corners lie 0.71 of its side
    // from its centre).
    double nearest(int column, int row) const { return centre_distance(column, row) - 0.71 * side_; }
    double furthest(int column, int row) const { return centre_distance(column, row) + 0.71 * side_; }
    // Whether the texel's corner furthest from the disc's centre lies
    // inside the disc.
    bool wholly_inside(int column, int row) const {
        const double x = std::max(std::fabs(column * side_ - 1), std::fabs((column + 1) * side_ - 1));
        const double y = std::max(std::fabs(row * side_ - 1), std::fabs((row + 1) * side_ - 1));
        return x * x + y * y <= 1;
    }
    double centre_distance(int column, int row) const {
        const double cx = (column + 0.5) * side_ - 1, cy = (row + 0.5) * side_ - 1;
        return std::sqrt(cx * cx + cy * cy);
    }

private:
    // The ring's part in one row of texels.
    RingRow ring_row(int row) const {
        RingRow read;
        for (int column = ring_column(row, 0); column < size_; column = ring_column(row, column + 1))
            add_ring_texel(column, row, &read);
        return read;
    }
    // The first column from `column` on whose texel may hold some of the
    // ring: texels well inside the ring's inner edge hold none of it.
    int ring_column(int row, int column) const {
        return column == ring_start(row) && column < size_ - column ? size_ - column : column;
    }
    void add_ring_texel(int column, int row, RingRow *read) const {
        const TexelParts t = texel(column, row, true);
        if (t.insideCount > 0) read->texels.push_back({column, t.count, t.insideCount, t.inside});
        read->sum = read->sum + t.ring;
        read->area += t.ringArea;
    }

    // The first column of the row's run of texels that lie, with a texel
    // to spare, inside the outermost ring's inner edge; size_ when none do.
    int ring_start(int row) const {
        const double h = side_, cy = (row + 0.5) * h - 1, inner = 1 - 2.71 * h;
        if (inner <= 0 || std::fabs(cy) >= inner) return size_;
        const double half = std::sqrt(inner * inner - cy * cy);  // the run's half width in disc units
        const int start = int(std::ceil((1 - half) / h - 0.5));
        return start < size_ - start ? start : size_;
    }

    // The mean over count cells, of which those not inside the disc are
    // the colour ahead.
    static Vec with_ahead(Vec inside, double count, double insideCount, Vec ahead) {
        return (1.0 / count) * (inside + (count - insideCount) * ahead);
    }

    // The change from a to b in pixels per unit of the disc, the shorter
    // way round where the picture's edges meet.
    Vec difference(const SourcePoint &b, const SourcePoint &a, double step) const {
        double dx = b.x - a.x;
        if (projection_.kind == Kind::Equirect) dx = std::remainder(dx, double(projection_.width));
        return {dx / step, (b.y - a.y) / step, 0};
    }

    // How the picture stretches around a texel: the radial direction on
    // the map, the source's change per unit of the disc along it and
    // across it there, and the sphere map's own squeeze there.
    struct Frame {
        double x0, y0;  // where the stretch was taken, and its source point
        SourcePoint p0;
        double rx, ry;
        Vec radial, across;
        double squeeze;
        bool nearFold;
        double rim;  // beyond this radius, every piece is found on its own
    };

    // The mean colour over the cell of side c centred on (qx, qy), its
    // pieces a fewer-th of what its footprint's shape asks for; false
    // outside the disc.
    bool cell_mean(double qx, double qy, double c, double fewer, const Frame &f, Vec *mean) const {
        const double rho = std::sqrt(qx * qx + qy * qy);
        if (rho >= 1) return false;
        // The sphere map stretches radially by 1 / sqrt(1 - rho^2) and
        // squeezes across by the same factor: a and b are the source's
        // change over the cell radially and across.
        const double k = std::min(64.0, f.squeeze / std::sqrt(std::max(1e-12, 1 - rho * rho)));
        Vec a = (k * c) * f.radial, b = (c / k) * f.across;
        double fx = f.rx, fy = f.ry;
        const SourcePoint centre = qx == f.x0 && qy == f.y0 ? f.p0 : source(qx, qy);
        if (f.nearFold) {
            // Where the picture folds a point of the sphere into a circle,
            // the stretch changes too fast to share.
            fx = qx / rho, fy = qy / rho;
            a = c * stretch(centre, qx, qy, fx, fy, c / 8);
            b = c * stretch(centre, qx, qy, -fy, fx, c / 8);
        }
        // Near the rim the stretch grows fast, and near a fold the cells'
        // footprints curve: each piece there is found on its own.
        const bool exact = rho > f.rim || f.nearFold;
        // The footprint's sides: the change over the cell along s and t.
        const Axes axes = axes_of(fx * a - fy * b, fy * a + fx * b);
        // A footprint along the picture's rows or columns fills its box
        // already; only a slanted one is cut, the more the longer it is.
        // Where each piece is found on its own, the footprint is cut
        // whatever its slant: its stretch changes along it.
        const double slant =
            exact ? 1.0 : std::min(1.0, 3 * std::min(std::fabs(axes.along.x), std::fabs(axes.along.y)));
        // Clamped, then rounded by adding a half: std::round's result for
        // values of at least 1, without its library call.
        const double asked = slant * axes.longest / std::max(axes.shortest, 1e-9) / fewer;
        const int pieces = int(std::clamp(std::min(asked, axes.longest), 1.0, std::max(1.0, kMostPieces / fewer)) +
                               0.5);
        const Vec longer = axes.longest * axes.along;
        // Each piece's box has the piece's own area and its bounding box's
        // shape, so that the boxes of neighbouring pieces, like the pieces,
        // neither overlap nor leave gaps on the whole.
        const double lx = std::fabs(axes.along.x), ly = std::fabs(axes.along.y);
        double hx = 0.5 * (lx * axes.longest / pieces + ly * axes.shortest);
        double hy = 0.5 * (ly * axes.longest / pieces + lx * axes.shortest);
        if (hx * hy > 0) {
            const double fit = std::sqrt(axes.longest * axes.shortest / pieces / (4 * hx * hy));
            hx *= fit, hy *= fit;
        }
        const int level = piece_level(hx, hy);
        const double halfPixel = 0.5 * double(int64_t(1) << level);
        hx = std::max(hx, halfPixel), hy = std::max(hy, halfPixel);

        Vec sum = {0, 0, 0};
        int count = 0;
        for (int piece = 0; piece < pieces; ++piece) {
            const double offset = (piece + 0.5) / pieces - 0.5;
            double px = centre.x + offset * longer.x, py = centre.y + offset * longer.y;
            if (exact && pieces > 1) {
                const double ox = qx + offset * c * axes.s, oy = qy + offset * c * axes.t;
                if (ox * ox + oy * oy >= 1) continue;
                const SourcePoint there = source(ox, oy);
                px = there.x, py = there.y;
            }
            sum = sum + box_mean(px, py, hx, hy, level);
            ++count;
        }
        if (count == 0) return false;
        *mean = (1.0 / count) * sum;
        return true;
    }

    // The axes of the footprint whose sides are a and b (the images of a
    // cell's sides along s and t): the long axis's direction and
    // length in the picture, the short one's length, and the long axis's
    // preimage on the map, its shares along s and t.
    struct Axes {
        Vec along;
        double longest, shortest;
        double s, t;
    };
    static Axes axes_of(Vec a, Vec b) {
        // Eigenvectors of M^T M, M = [a b].
        const double p = a.x * a.x + a.y * a.y, q = a.x * b.x + a.y * b.y, r = b.x * b.x + b.y * b.y;
        const double mean = (p + r) / 2, spread = std::sqrt((p - r) * (p - r) / 4 + q * q);
        const double large = mean + spread, small = std::max(0.0, mean - spread);
        double vr = 1, va = 0;
        if (std::fabs(q) > 1e-12 * (p + r)) {
            vr = q, va = large - p;
            const double length = std::sqrt(vr * vr + va * va);
            vr /= length, va /= length;
        } else if (r > p) {
            vr = 0, va = 1;
        }
        Vec image = vr * a + va * b;
        const double longest = std::sqrt(large);
        image = longest > 0 ? (1 / longest) * image : Vec{1, 0, 0};
        return {image, longest, std::sqrt(small), vr, va};
    }

    // The level to read a piece's box of half sides hx and hy from: the
    // coarsest at which its narrow side still spans two pixels. The area
    // weights are exact at any level, so a coarser one would only blur the
    // box's edges, and a finer one read more pixels for the same mean.
    int piece_level(double hx, double hy) const {
        const int level = std::max(finest_, exponent_of(std::max(std::min(hx, hy), 1.0)));
        return std::min(level, pyramid_.top_level());
    }

    // Whether the texel centred on (x, y), r from the disc's centre, sees
    // near the one direction the picture spreads over a circle: the back
    // of an angular map, straight ahead in a mirror ball (the rims of
    // their discs).
    bool near_fold(double x, double y, double r, double h) const {
        if (projection_.kind != Kind::Angular && projection_.kind != Kind::MirrorBall) return false;
        const double fold = projection_.kind == Kind::Angular ? 1 : -1;  // its z
        if (r >= 1) return false;
        const Vec d = turn_.to_world(sphere_map_reflection(x, y));
        // Within a few texels: a texel spans about 2h / sqrt(1 - r^2) radians.
        const double reach = 6 * h / std::sqrt(std::max(1e-6, 1 - r * r));
        return d.z * fold > std::cos(std::min(reach, 0.5));
    }

    // For an equirect panorama, the source's change per unit of the disc
    // along x and along y at (x, y), from the derivatives of the
    // sphere-map rule and of longitude and latitude; false for other
    // projections.
    bool panorama_stretch(double x, double y, Vec *alongX, Vec *alongY) const {
        if (projection_.kind != Kind::Equirect) return false;
        const double nz = std::sqrt(std::max(1e-12, 1 - x * x - y * y));
        const Vec dx = {2 * nz - 2 * x * x / nz, -2 * x * y / nz, -4 * x};
        const Vec dy = {-2 * x * y / nz, 2 * nz - 2 * y * y / nz, -4 * y};
        const Vec d = turn_.to_world(sphere_map_reflection(x, y));
        // Turned like the direction; longitude atan2(d.x, -d.z), latitude asin(d.y).
        const Vec tx = turn_.to_world(dx), ty = turn_.to_world(dy);
        const double flat = std::max(1e-12, d.x * d.x + d.z * d.z), cosLatitude = std::sqrt(flat);
        const double perLongitude = projection_.width / (2 * kPi), perLatitude = -projection_.height / kPi;
        auto change = [&](Vec t) {
            return Vec{perLongitude * (-d.z * t.x + d.x * t.z) / flat, perLatitude * t.y / cosLatitude, 0};
        };
        *alongX = change(tx), *alongY = change(ty);
        return true;
    }

    // How fast the source point moves from p0 at (x, y) in direction
    // (ux, uy): the smaller of the differences forwards and backwards,
    // the other one crossing a jump (the back of an angular map, a cube's
    // edge) if they differ. An equirect panorama has no jump but its seam,
    // which difference takes the short way across: one side is enough there.
    Vec stretch(const SourcePoint &p0, double x, double y, double ux, double uy, double delta) const {
        const double ax = x + delta * ux, ay = y + delta * uy, bx = x - delta * ux, by = y - delta * uy;
        const bool forwardInside = ax * ax + ay * ay < 1, backwardInside = bx * bx + by * by < 1;
        if (forwardInside && (projection_.kind == Kind::Equirect || !backwardInside))
            return difference(source(ax, ay), p0, delta);
        const Vec backward = difference(p0, source(bx, by), delta);
        if (!forwardInside) return backward;
        const Vec forward = difference(source(ax, ay), p0, delta);
        return dot(forward, forward) <= dot(backward, backward) ? forward : backward;
    }

    const Pyramid &pyramid_;
    const Projection &projection_;
    int size_;
    double side_;  // a texel's side in disc units
    ViewTurn turn_;
    // The finest level the texels read: that of a map whose texels are all
    // read here, where the texel sums have the picture at a finer one.
    int finest_;
};

}  // namespace envmap

#endif
