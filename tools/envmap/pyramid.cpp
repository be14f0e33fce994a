#include "pyramid.h"

#include <cmath>

#include "parallel.h"
#include "srgb.h"

namespace envmap {

Pyramid::Pyramid(const Picture &picture, const Projection &projection)
    : picture_(picture), projection_(projection), wraps_(projection.kind == Kind::Equirect),
      allHeld_(projection.kind == Kind::Equirect) {
    int width = picture.width, height = picture.height;
    for (int level = 1; width > 1 || height > 1; ++level) {
        Level next{(width + 1) / 2, (height + 1) / 2, {}};
        next.texels.resize(size_t(next.width) * next.height);
        auto reduce_rows = [&](int first, int last) {
            for (int y = first; y < last; ++y)
                for (int x = 0; x < next.width; ++x) {
                    Texel sum{0, 0, 0, 0};
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const Texel t = texel(level - 1, 2 * x + dx, 2 * y + dy);
                            sum.r += t.r, sum.g += t.g, sum.b += t.b, sum.w += t.w;
                        }
                    next.texels[size_t(y) * next.width + x] = {sum.r / 4, sum.g / 4, sum.b / 4,
                                                               sum.w / 4};
                }
        };
        if (level == 1 && size_t(width) * height >= (1u << 20))
            in_two_halves(next.height, reduce_rows);
        else
            reduce_rows(0, next.height);
        levels_.push_back(std::move(next));
        width = levels_.back().width;
        height = levels_.back().height;
    }
}

Pyramid::Texel Pyramid::base_texel(int x, int y) const {
    if (!allHeld_ && !holds_picture(projection_, x, y)) return {0, 0, 0, 0};
    const size_t at = (size_t(y) * picture_.width + x) * 3;
    if (picture_.is_linear())
        return {picture_.linear[at], picture_.linear[at + 1], picture_.linear[at + 2], 1};
    const float *table = srgb_to_linear_table();
    return {table[picture_.srgb[at]], table[picture_.srgb[at + 1]], table[picture_.srgb[at + 2]], 1};
}

// Outside the level (after wrapping) a texel has no weight.
Pyramid::Texel Pyramid::texel(int level, int x, int y) const {
    const int width = level == 0 ? picture_.width : levels_[level - 1].width;
    const int height = level == 0 ? picture_.height : levels_[level - 1].height;
    if (wraps_ && (x < 0 || x >= width)) x = ((x % width) + width) % width;
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    if (level == 0) return base_texel(x, y);
    return levels_[level - 1].texels[size_t(y) * width + x];
}

void Pyramid::accumulate(int level, double x, double y, double share, double sum[4]) const {
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double weight = share * (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
            if (weight == 0) continue;
            const Texel t = texel(level, x0 + i, y0 + j);
            sum[0] += weight * t.r, sum[1] += weight * t.g, sum[2] += weight * t.b;
            sum[3] += weight * t.w;
        }
}

Vec Pyramid::sample(double x, double y, double level) const {
    const int top = levels() - 1;
    if (!(level > 0)) level = 0;  // also NaN
    if (level > top) level = top;
    int lower = int(level);
    double upperShare = level - lower;
    // Where no pixel nearby holds the picture, average over more.
    for (; lower <= top; ++lower, upperShare = 0) {
        double sum[4] = {0, 0, 0, 0};
        const double scale = std::ldexp(1.0, -lower);
        accumulate(lower, x * scale, y * scale, 1 - upperShare, sum);
        if (upperShare > 0 && lower < top)
            accumulate(lower + 1, x * scale / 2, y * scale / 2, upperShare, sum);
        if (sum[3] > 1e-6) return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
    }
    return {0, 0, 0};
}

}  // namespace envmap
