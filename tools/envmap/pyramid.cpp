#include "pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "parallel.h"

namespace envmap {

namespace {

// A box read at its level spans at least this many pixels, so that its
// edges' share of the level's coarseness stays small.
constexpr double kBoxPixels = 8;

// Sums two rows pairwise into one of half the width (rounded up).
void reduce_rows(const Weighted *upper, const Weighted *lower, int width, Weighted *out) {
    const int pairs = width / 2;
    auto add = [](Weighted &to, const Weighted &from) {
        to.r += from.r, to.g += from.g, to.b += from.b, to.w += from.w;
    };
    for (int x = 0; x < pairs; ++x) {
        Weighted sum = {0, 0, 0, 0};
        if (upper) add(sum, upper[2 * x]), add(sum, upper[2 * x + 1]);
        if (lower) add(sum, lower[2 * x]), add(sum, lower[2 * x + 1]);
        out[x] = sum;
    }
    if (width % 2) {
        Weighted sum = {0, 0, 0, 0};
        if (upper) add(sum, upper[width - 1]);
        if (lower) add(sum, lower[width - 1]);
        out[pairs] = sum;
    }
}

// The share of [a, b) that pixel i, [i, i + 1), covers.
inline double overlap(double a, double b, int i) { return std::min(b, i + 1.0) - std::max(a, double(i)); }

}  // namespace

Weighted *Level::row(int y) {
    std::unique_ptr<Weighted[]> &row = rows_[size_t(y)];
    if (!row) {
        row.reset(new Weighted[size_t(width_)]);
        std::memset(static_cast<void *>(row.get()), 0, sizeof(Weighted) * size_t(width_));
    }
    return row.get();
}

size_t Level::bytes() const {
    size_t rows = 0;
    for (const auto &row : rows_) rows += row != nullptr;
    return rows * size_t(width_) * sizeof(Weighted);
}

int read_level(double area) {
    if (!(area > 4)) return 0;  // also NaN
    if (area < 2 * kBoxPixels) return 1;
    return std::clamp(std::ilogb(std::min(area / kBoxPixels, 1e18)) / 2, 1, 30);
}

Pyramid::Pyramid(Level finest, int finestLevel, bool wraps) : finest_(finestLevel), wraps_(wraps) {
    levels_.push_back(std::move(finest));
    while (levels_.back().width() > 1 || levels_.back().height() > 1) {
        const Level &below = levels_.back();
        Level next((below.width() + 1) / 2, (below.height() + 1) / 2);
        // Rows first, one at a time, then filled in parallel.
        std::vector<char> any(size_t(next.height()));
        for (int y = 0; y < next.height(); ++y) {
            const bool lowerExists = 2 * y + 1 < below.height();
            any[y] = below.row_if_any(2 * y) || (lowerExists && below.row_if_any(2 * y + 1));
            if (any[y]) next.row(y);
        }
        in_parallel(next.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                if (!any[y]) continue;
                const Weighted *lower = 2 * y + 1 < below.height() ? below.row_if_any(2 * y + 1) : nullptr;
                reduce_rows(below.row_if_any(2 * y), lower, below.width(), next.row(y));
            }
        });
        levels_.push_back(std::move(next));
    }
}

void Pyramid::add_box(int level, double x0, double y0, double x1, double y1, double sum[4]) const {
    level = std::clamp(level, finest_, top_level());
    const Level &at = levels_[size_t(level - finest_)];
    const double scale = 1.0 / double(int64_t(1) << level);
    x0 *= scale, x1 *= scale, y0 *= scale, y1 *= scale;
    const int width = at.width();
    const int rowFirst = std::max(0, int(std::floor(y0))), rowEnd = std::min(at.height(), int(std::ceil(y1)));
    int columnFirst = int(std::floor(x0)), columnEnd = int(std::ceil(x1));
    if (!wraps_) columnFirst = std::max(0, columnFirst), columnEnd = std::min(width, columnEnd);
    else {
        if (columnEnd - columnFirst > width) {
            // A box wider than the whole circle: every column once.
            const double middle = (x0 + x1) / 2;
            x0 = middle - width / 2.0, x1 = middle + width / 2.0;
        }
        // Moved round by whole turns to start within the picture.
        const double turns = std::floor(std::floor(x0) / width) * width;
        x0 -= turns, x1 -= turns;
        columnFirst = int(std::floor(x0)), columnEnd = int(std::ceil(x1));
    }
    // Column shares once, then rows; a box across the wrapped edge reads
    // its columns in two runs.
    const int columns = columnEnd - columnFirst;
    double columnShare[64];
    std::vector<double> wide;
    double *shares = columnShare;
    if (columns > 64) wide.resize(size_t(columns)), shares = wide.data();
    for (int i = 0; i < columns; ++i) shares[i] = overlap(x0, x1, columnFirst + i);
    struct Run {
        int first, count;  // in the level's columns
        const double *shares;
    } runs[2];
    int runCount = 0;
    if (wraps_ && columnEnd > width) {
        runs[runCount++] = {columnFirst, width - columnFirst, shares};
        runs[runCount++] = {0, columnEnd - width, shares + (width - columnFirst)};
    } else if (columns > 0) {
        runs[runCount++] = {columnFirst, columns, shares};
    }
    for (int y = rowFirst; y < rowEnd; ++y) {
        const Weighted *row = at.row_if_any(y);
        if (!row) continue;
        const double rowShare = overlap(y0, y1, y);
        double r = 0, g = 0, b = 0, w = 0;
        for (int k = 0; k < runCount; ++k) {
            const Weighted *t = row + runs[k].first;
            const double *share = runs[k].shares;
            for (int i = 0; i < runs[k].count; ++i)
                r += share[i] * t[i].r, g += share[i] * t[i].g, b += share[i] * t[i].b, w += share[i] * t[i].w;
        }
        sum[0] += rowShare * r, sum[1] += rowShare * g, sum[2] += rowShare * b, sum[3] += rowShare * w;
    }
}

}  // namespace envmap
