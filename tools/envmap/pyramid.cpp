#include "pyramid.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "srgb.h"

namespace envmap {

namespace {

// Sums two rows of texels pairwise into one of half the width (rounded up;
// a missing last texel adds nothing) and scales the sums to means.
template <class Texel>
void reduce_rows(const Texel *upper, const Texel *lower, int width, Texel *out) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const Texel &a = upper[2 * x], &b = upper[2 * x + 1], &c = lower[2 * x], &d = lower[2 * x + 1];
        out[x] = {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                  (a.b + b.b + c.b + d.b) / 4, (a.w + b.w + c.w + d.w) / 4};
    }
    if (width % 2) {
        const Texel &a = upper[width - 1], &c = lower[width - 1];
        out[pairs] = {(a.r + c.r) / 4, (a.g + c.g) / 4, (a.b + c.b) / 4, (a.w + c.w) / 4};
    }
}

}  // namespace

// Left uninitialised: every texel is written once, by the reduction.
Pyramid::Level Pyramid::make_level(int width, int height) {
    return {width, height, std::unique_ptr<Texel[]>(new Texel[size_t(width) * height])};
}

Pyramid::Pyramid(const Picture &picture, const Projection &projection, int finestLevel)
    : picture_(picture), projection_(projection), wraps_(projection.kind == Kind::Equirect),
      finest_(std::clamp(finestLevel, 1, 24)) {
    // The finest stored level straight from the picture, a band of rows at
    // a time.
    const int block = 1 << finest_;
    Level first = make_level(int((picture.width + block - 1) >> finest_),
                             int((picture.height + block - 1) >> finest_));
    auto reduce_picture = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            Texel *out = first.texels.get() + size_t(y) * first.width;
            std::fill(out, out + first.width, Texel{0, 0, 0, 0});
            for (int row = y * block; row < std::min(picture.height, (y + 1) * block); ++row)
                add_base_row(row, out);
            const float scale = 1.0f / float(block * block);
            for (int x = 0; x < first.width; ++x)
                out[x] = {out[x].r * scale, out[x].g * scale, out[x].b * scale, out[x].w * scale};
        }
    };
    if (size_t(picture.width) * picture.height >= (1u << 20))
        in_two_halves(first.height, reduce_picture);
    else
        reduce_picture(0, first.height);
    levels_.push_back(std::move(first));

    while (levels_.back().width > 1 || levels_.back().height > 1) {
        const Level &below = levels_.back();
        Level next = make_level((below.width + 1) / 2, (below.height + 1) / 2);
        const std::vector<Texel> none(below.width, Texel{0, 0, 0, 0});
        for (int y = 0; y < next.height; ++y) {
            const Texel *upper = below.texels.get() + size_t(2 * y) * below.width;
            const Texel *lower = 2 * y + 1 < below.height ? upper + below.width : none.data();
            reduce_rows(upper, lower, below.width, next.texels.get() + size_t(y) * next.width);
        }
        levels_.push_back(std::move(next));
    }
}

void Pyramid::add_base_row(int y, Texel *sums) const {
    int first, last;
    held_columns(projection_, y, &first, &last);
    const int shift = finest_;
    if (picture_.is_linear()) {
        const float *in = picture_.linear.data() + size_t(y) * picture_.width * 3;
        for (int x = first; x < last; ++x) {
            Texel &sum = sums[x >> shift];
            sum.r += in[3 * x], sum.g += in[3 * x + 1], sum.b += in[3 * x + 2], sum.w += 1;
        }
    } else {
        const float *table = srgb_to_linear_table();
        const uint8_t *in = picture_.srgb.data() + size_t(y) * picture_.width * 3;
        for (int x = first; x < last; ++x) {
            Texel &sum = sums[x >> shift];
            sum.r += table[in[3 * x]], sum.g += table[in[3 * x + 1]], sum.b += table[in[3 * x + 2]];
            sum.w += 1;
        }
    }
}

Pyramid::Texel Pyramid::base_texel(int x, int y) const {
    if (!holds_picture(projection_, x, y)) return {0, 0, 0, 0};
    const size_t at = (size_t(y) * picture_.width + x) * 3;
    if (picture_.is_linear())
        return {picture_.linear[at], picture_.linear[at + 1], picture_.linear[at + 2], 1};
    const float *table = srgb_to_linear_table();
    return {table[picture_.srgb[at]], table[picture_.srgb[at + 1]], table[picture_.srgb[at + 2]], 1};
}

// Outside the level (after wrapping) a texel has no weight.
Pyramid::Texel Pyramid::texel(int level, int x, int y) const {
    const Level *stored = level == 0 ? nullptr : &levels_[level - finest_];
    const int width = level == 0 ? picture_.width : stored->width;
    const int height = level == 0 ? picture_.height : stored->height;
    if (wraps_ && (x < 0 || x >= width)) x = ((x % width) + width) % width;
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    if (level == 0) return base_texel(x, y);
    return stored->texels.get()[size_t(y) * width + x];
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
    auto stored = [&](int l) { return l == 0 || (l >= finest_ && l <= top); };
    // Where no pixel nearby holds the picture, average over more.
    for (; lower <= top; ++lower, upperShare = 0) {
        if (!stored(lower)) lower = finest_, upperShare = 0;
        if (!stored(lower + 1)) upperShare = 0;
        double sum[4] = {0, 0, 0, 0};
        const double scale = std::ldexp(1.0, -lower);
        accumulate(lower, x * scale, y * scale, 1 - upperShare, sum);
        if (upperShare > 0) accumulate(lower + 1, x * scale / 2, y * scale / 2, upperShare, sum);
        if (sum[3] > 1e-6) return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
    }
    return {0, 0, 0};
}

}  // namespace envmap
