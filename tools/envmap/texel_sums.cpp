#include "texel_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "int_rounding.h"
#include "parallel.h"

namespace envmap {

namespace {

// Rows of the level per band. Each band sums into its own tiles of the
// map, and the bands are added in their order: the result is the same
// however many cores share them.
constexpr int kBandRows = 32;
// Texels per tile side: a band takes memory only for the tiles it reaches.
constexpr int kTileSide = 16;
// A pixel whose image reaches across more texels than this lies next to
// straight ahead, the one direction the map spreads over its whole rim,
// whose texels are read from the other side (sphere_map.cpp): it is left
// out.
constexpr double kWidestImage = 8;
// A pixel across a texel's edge is cut into parts whose images are at most
// this many texels long, each shared out by the area of its box.
constexpr double kLongestPart = 1.0;

// A pixel corner's place on the map, in texels from the map's corner
// (column, row), and the texel it lies in.
struct Corner {
    double u, v;
    int column, row;
};

struct Tile {
    Weighted texels[kTileSide * kTileSide];
};

// The tiles one band of rows adds to.
class BandSums {
public:
    explicit BandSums(int size)
        : size_(size), tilesAcross_((size + kTileSide - 1) / kTileSide), tiles_(size_t(tilesAcross_) * tilesAcross_) {}

    // Adds share of the pixel to the texel.
    void add(int column, int row, const Weighted &pixel, float share) {
        if (unsigned(column) >= unsigned(size_) || unsigned(row) >= unsigned(size_)) return;
        std::unique_ptr<Tile> &tile = tiles_[size_t(row / kTileSide) * tilesAcross_ + column / kTileSide];
        if (!tile) {
            tile.reset(new Tile);
            std::memset(static_cast<void *>(tile.get()), 0, sizeof(Tile));
        }
        Weighted &to = tile->texels[(row % kTileSide) * kTileSide + column % kTileSide];
        to.r += share * pixel.r, to.g += share * pixel.g, to.b += share * pixel.b, to.w += share * pixel.w;
    }

    // Adds share of the pixel whose image is the quadrilateral a b c d
    // (corners in order round it: top left, top right, bottom left, bottom
    // right) to the texels of the box of its area around its centre, by
    // the share of the box each holds.
    void add_box(Corner a, Corner b, Corner c, Corner d, const Weighted &pixel, double share) {
        const double area =
            0.5 * std::fabs((d.u - a.u) * (c.v - b.v) - (d.v - a.v) * (c.u - b.u));
        const double u0 = std::min({a.u, b.u, c.u, d.u}), u1 = std::max({a.u, b.u, c.u, d.u});
        const double v0 = std::min({a.v, b.v, c.v, d.v}), v1 = std::max({a.v, b.v, c.v, d.v});
        const double mu = (u0 + u1) / 2, mv = (v0 + v1) / 2;
        const double bounds = (u1 - u0) * (v1 - v0);
        if (!(area > 1e-18 && bounds > 1e-18)) {
            add(floor_int(mu), floor_int(mv), pixel, float(share));
            return;
        }
        const double fit = std::min(1.0, std::sqrt(area / bounds));
        const double hu = (u1 - u0) * fit / 2, hv = (v1 - v0) * fit / 2;
        const double bu0 = mu - hu, bu1 = mu + hu, bv0 = mv - hv, bv1 = mv + hv;
        const double perArea = share / (4 * hu * hv);
        for (int row = floor_int(bv0); row < bv1; ++row) {
            const double dv = std::min(bv1, row + 1.0) - std::max(bv0, double(row));
            for (int column = floor_int(bu0); column < bu1; ++column) {
                const double du = std::min(bu1, column + 1.0) - std::max(bu0, double(column));
                add(column, row, pixel, float(perArea * du * dv));
            }
        }
    }

    // Adds the pixel whose image has these corners: wholly to the texel
    // all four lie in, otherwise in parts at most kLongestPart long.
    void add_pixel(const Corner &a, const Corner &b, const Corner &c, const Corner &d, const Weighted &pixel) {
        if (a.column == b.column && a.column == c.column && a.column == d.column && a.row == b.row &&
            a.row == c.row && a.row == d.row) {
            add(a.column, a.row, pixel, 1);
            return;
        }
        auto length = [](const Corner &p, const Corner &q) {
            return std::sqrt((q.u - p.u) * (q.u - p.u) + (q.v - p.v) * (q.v - p.v));
        };
        const double across = std::max(length(a, b), length(c, d)), down = std::max(length(a, c), length(b, d));
        if (!(across <= kWidestImage && down <= kWidestImage)) return;
        const int n = std::max(1, ceil_int(across / kLongestPart));
        const int m = std::max(1, ceil_int(down / kLongestPart));
        if (n == 1 && m == 1) {
            add_box(a, b, c, d, pixel, 1);
            return;
        }
        // The parts' corners, between the pixel's own.
        auto at = [&](double s, double t) {
            Corner p;
            p.u = (1 - t) * ((1 - s) * a.u + s * b.u) + t * ((1 - s) * c.u + s * d.u);
            p.v = (1 - t) * ((1 - s) * a.v + s * b.v) + t * ((1 - s) * c.v + s * d.v);
            return p;
        };
        const double share = 1.0 / (n * m);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i) {
                const double s0 = double(i) / n, s1 = double(i + 1) / n, t0 = double(j) / m, t1 = double(j + 1) / m;
                add_box(at(s0, t0), at(s1, t0), at(s0, t1), at(s1, t1), pixel, share);
            }
    }

    const Tile *tile(size_t index) const { return tiles_[index].get(); }

private:
    int size_, tilesAcross_;
    std::vector<std::unique_ptr<Tile>> tiles_;
};

}  // namespace

double TexelSums::centre_pixels(const Projection &projection, int size, int level) {
    if (projection.kind != Kind::Equirect) return 0;
    // At the centre a texel spans 4 / size radians each way.
    return 4.0 / size / (2 * kPi / projection.width) / std::ldexp(1.0, level);
}

TexelSums::TexelSums(const Pyramid &pyramid, const Projection &projection, int size, double yawDegrees, int level)
    : size_(size), sums_(size_t(size) * size * 4, 0) {
    const Level &pixels = pyramid.level(level);
    const int width = pixels.width(), height = pixels.height();
    const double block = std::ldexp(1.0, level);
    // The map shows what lies at longitude yaw straight ahead: a pixel's
    // longitude counts from there.
    const double yaw = yawDegrees * kPi / 180;
    std::vector<double> sines(size_t(width) + 1), cosines(size_t(width) + 1);
    for (int i = 0; i <= width; ++i) {
        const double longitude = (std::min(i * block, double(projection.width)) / projection.width - 0.5) * 2 * kPi;
        sines[size_t(i)] = std::sin(longitude - yaw), cosines[size_t(i)] = std::cos(longitude - yaw);
    }
    // Where the corners of row j of the pixels lie on the map: the disc
    // point (x, y) whose reflection is the corner's direction d is
    // (d.x, d.y) / sqrt(2 (1 + d.z)).
    auto corner_row = [&](int j, std::vector<Corner> *corners) {
        const double latitude = (0.5 - std::min(j * block, double(projection.height)) / projection.height) * kPi;
        const double up = std::sin(latitude), flat = std::cos(latitude);
        for (int i = 0; i <= width; ++i) {
            Corner &c = (*corners)[size_t(i)];
            const double z = -flat * cosines[size_t(i)], lift = 2 * (1 + z);
            if (lift > 1e-24) {
                const double scale = 1 / std::sqrt(lift);
                c.u = (flat * sines[size_t(i)] * scale + 1) * size / 2;
                c.v = (up * scale + 1) * size / 2;
            } else {
                // Straight ahead, every point of the rim: placed far from
                // the others, so that its pixels count as too wide.
                c.u = c.v = 1e9;
            }
            c.column = floor_int(c.u), c.row = floor_int(c.v);
        }
    };

    const int bands = (height + kBandRows - 1) / kBandRows;
    std::vector<std::unique_ptr<BandSums>> bandSums(static_cast<size_t>(bands));
    in_parallel(bands, [&](int first, int last) {
        std::vector<Corner> upper(size_t(width) + 1), lower(size_t(width) + 1);
        for (int band = first; band < last; ++band) {
            bandSums[size_t(band)].reset(new BandSums(size));
            BandSums &sums = *bandSums[size_t(band)];
            const int rowFirst = band * kBandRows, rowEnd = std::min(height, rowFirst + kBandRows);
            corner_row(rowFirst, &upper);
            for (int y = rowFirst; y < rowEnd; ++y) {
                corner_row(y + 1, &lower);
                if (const Weighted *row = pixels.row_if_any(y))
                    for (int x = 0; x < width; ++x)
                        if (row[x].w > 0) sums.add_pixel(upper[x], upper[x + 1], lower[x], lower[x + 1], row[x]);
                upper.swap(lower);
            }
        }
    });
    // Tile by tile, the bands added in their order.
    const int tilesAcross = (size + kTileSide - 1) / kTileSide;
    in_parallel(tilesAcross * tilesAcross, [&](int first, int last) {
        for (int index = first; index < last; ++index) {
            const int row0 = index / tilesAcross * kTileSide, column0 = index % tilesAcross * kTileSide;
            for (const auto &band : bandSums) {
                const Tile *tile = band->tile(size_t(index));
                if (!tile) continue;
                for (int j = 0; j < kTileSide && row0 + j < size; ++j)
                    for (int i = 0; i < kTileSide && column0 + i < size; ++i) {
                        const Weighted &t = tile->texels[j * kTileSide + i];
                        double *to = &sums_[(size_t(row0 + j) * size + column0 + i) * 4];
                        to[0] += t.r, to[1] += t.g, to[2] += t.b, to[3] += t.w;
                    }
            }
        }
    });
}

bool TexelSums::mean(int column, int row, Vec *colour) const {
    const double *sum = &sums_[(size_t(row) * size_ + column) * 4];
    if (!(sum[3] > 0)) return false;
    *colour = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
    return true;
}

}  // namespace envmap
