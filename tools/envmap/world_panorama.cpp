#include "world_panorama.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "srgb.h"
#include "vec3.h"

namespace envmap {

namespace {

// The area-weighted mean over the box [x0, x1) x [y0, y1) of upright
// pixels, each counting by its alpha and only where it holds the
// surroundings; an equirect panorama's columns wrap.
Vec box_mean(const HeldRows &rows, const Projection &projection, double x0, double y0, double x1, double y1) {
    const int width = projection.width, height = projection.height;
    const bool wraps = projection.kind == Kind::Equirect;
    double sum[4] = {0, 0, 0, 0};
    const int v0 = std::max(0, int(std::floor(y0))), v1 = std::min(height, int(std::ceil(y1)));
    const int u0 = int(std::floor(x0)), u1 = int(std::ceil(x1));
    for (int v = v0; v < v1; ++v) {
        const double wy = std::min(v + 1.0, y1) - std::max(double(v), y0);
        if (wy <= 0) continue;
        int first, last;
        held_columns(projection, v, &first, &last);
        for (int i = u0; i < u1; ++i) {
            const double wx = std::min(i + 1.0, x1) - std::max(double(i), x0);
            const int u = wraps ? (i % width + width) % width : i;
            if (wx <= 0 || u < first || u >= last) continue;
            float rgb[3], alpha;
            rows.upright_pixel(u, v, rgb, &alpha);
            const double w = wx * wy * alpha;
            sum[0] += w * rgb[0], sum[1] += w * rgb[1], sum[2] += w * rgb[2], sum[3] += w;
        }
    }
    if (sum[3] <= 0) return {0, 0, 0};
    return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
}

// How far apart two source points lie along x and y, an equirect
// panorama's the short way round.
void spacing(const Projection &projection, SourcePoint a, SourcePoint b, double *dx, double *dy) {
    *dx = std::fabs(a.x - b.x), *dy = std::fabs(a.y - b.y);
    if (projection.kind == Kind::Equirect) *dx = std::min(*dx, projection.width - *dx);
}

// One pixel of the output's box over the picture along one axis: the
// picture's pixel and the share of it the box covers.
struct Tap {
    int pixel;
    float weight;
};

// The taps of each of count output pixels along an axis of the picture
// `length` pixels long, output pixel i centred on (i + 0.5) * length /
// count and at least a pixel wide; wraps: the axis is round (a
// panorama's columns), else it stops at the ends.
std::vector<std::vector<Tap>> box_taps(int count, int length, bool wraps) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
    const double scale = double(length) / count, half = std::max(scale, 1.0) / 2;
    for (int i = 0; i < count; ++i) {
        const double centre = (i + 0.5) * scale, x0 = centre - half, x1 = centre + half;
        for (int p = int(std::floor(x0)); p < int(std::ceil(x1)); ++p) {
            const double w = std::min(p + 1.0, x1) - std::max(double(p), x0);
            if (w <= 0) continue;
            if (wraps)
                taps[size_t(i)].push_back({(p % length + length) % length, float(w)});
            else if (p >= 0 && p < length)
                taps[size_t(i)].push_back({p, float(w)});
        }
    }
    return taps;
}

// An equirect picture to the panorama: the same directions at another
// scale, so each output pixel's box is a fixed run of rows by a fixed run
// of columns, summed a row of the picture at a time.
void equirect_to_panorama(const HeldRows &rows, const Projection &projection, int width, double gain,
                          std::vector<uint8_t> *rgba) {
    const int height = width / 2;
    const std::vector<std::vector<Tap>> columns = box_taps(width, projection.width, true);
    const std::vector<std::vector<Tap>> rowTaps = box_taps(height, projection.height, false);
    in_parallel(height, [&](int first, int last) {
        std::vector<float> row(size_t(projection.width) * 4), sums(size_t(projection.width) * 4);
        for (int j = first; j < last; ++j) {
            // Colour times alpha, and alpha, down the box's rows.
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (const Tap &tap : rowTaps[size_t(j)]) {
                rows.upright_row(tap.pixel, row.data());
                for (int u = 0; u < projection.width; ++u) {
                    const float *in = row.data() + 4 * u;
                    float *sum = sums.data() + 4 * u;
                    const float w = tap.weight * in[3];
                    sum[0] += w * in[0], sum[1] += w * in[1], sum[2] += w * in[2], sum[3] += w;
                }
            }
            for (int i = 0; i < width; ++i) {
                double total[4] = {0, 0, 0, 0};
                for (const Tap &tap : columns[size_t(i)])
                    for (int c = 0; c < 4; ++c) total[c] += tap.weight * sums[4 * size_t(tap.pixel) + size_t(c)];
                const double k = total[3] > 0 ? gain / total[3] : 0;
                store_rgba(k * total[0], k * total[1], k * total[2], rgba->data() + (size_t(j) * width + i) * 4);
            }
        }
    });
}

}  // namespace

std::vector<uint8_t> render_panorama(const HeldRows &rows, const Projection &projection, int width, double ev) {
    const int height = width / 2;
    const double gain = std::exp2(ev);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    if (projection.kind == Kind::Equirect) {
        equirect_to_panorama(rows, projection, width, gain, &rgba);
        return rgba;
    }
    auto point = [&](int column, int row) {
        return locate(projection, equirect_direction((column + 0.5) / width, (row + 0.5) / height));
    };
    // Beyond this, two neighbours' points lie across a jump of the picture
    // (a cube's edge, the back of an angular map), not a pixel's footprint.
    const double jump = std::max(projection.width, projection.height) / 8.0;
    in_parallel(height, [&](int first, int last) {
        // The points of one row of pixels, the first again at the end.
        auto points_of = [&](int row, std::vector<SourcePoint> *points) {
            points->resize(size_t(width) + 1);
            for (int column = 0; column <= width; ++column) (*points)[size_t(column)] = point(column % width, row);
        };
        std::vector<SourcePoint> here, next;
        for (int row = first; row < last; ++row) {
            // Each pixel's point and its neighbours' to the right and below
            // (above, on the last row) give its footprint.
            const int other = row + 1 < height ? row + 1 : std::max(0, row - 1);
            if (row == first || other != row + 1) {
                points_of(row, &here);
            } else {
                std::swap(here, next);
            }
            points_of(other, &next);
            for (int column = 0; column < width; ++column) {
                const SourcePoint p = here[size_t(column)];
                double fx, fy, gx, gy;
                spacing(projection, p, here[size_t(column) + 1], &fx, &fy);
                spacing(projection, p, next[size_t(column)], &gx, &gy);
                // The footprint's extent along x and y, at least a pixel.
                double ex = fx + gx, ey = fy + gy;
                if (std::max(ex, ey) > jump) ex = ey = 1;
                ex = std::max(ex, 1.0), ey = std::max(ey, 1.0);
                const Vec c = gain * box_mean(rows, projection, p.x - ex / 2, p.y - ey / 2, p.x + ex / 2, p.y + ey / 2);
                store_rgba(c.x, c.y, c.z, rgba.data() + (size_t(row) * width + column) * 4);
            }
        }
    });
    return rgba;
}

}  // namespace envmap
