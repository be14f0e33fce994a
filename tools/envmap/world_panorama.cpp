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

}  // namespace

std::vector<uint8_t> render_panorama(const HeldRows &rows, const Projection &projection, int width, double ev) {
    const int height = width / 2;
    const double gain = std::exp2(ev);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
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
                uint8_t *out = rgba.data() + (size_t(row) * width + column) * 4;
                out[0] = linear_to_srgb(c.x);
                out[1] = linear_to_srgb(c.y);
                out[2] = linear_to_srgb(c.z);
                out[3] = 255;
            }
        }
    });
    return rgba;
}

}  // namespace envmap
