#include "pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "int_rounding.h"
#include "parallel.h"

namespace envmap {

namespace {

// A box read at its level spans at least this many pixels, so that its
// edges' share of the level's coarseness stays small.
constexpr double kBoxPixels = 8;

// The memory a level's rows are taken in at most, as whole rows.
constexpr size_t kBlockBytes = size_t(1) << 20;

// The sides of each level above finest, its parent first, up to 1 x 1.
std::vector<std::pair<int, int>> sides_above(const Level &finest) {
    std::vector<std::pair<int, int>> sides;
    for (int width = finest.width(), height = finest.height(); width > 1 || height > 1;) {
        width = (width + 1) / 2, height = (height + 1) / 2;
        sides.emplace_back(width, height);
    }
    return sides;
}

// The share of [a, b) that pixel i, [i, i + 1), covers.
inline double overlap(double a, double b, int i) { return std::min(b, i + 1.0) - std::max(a, double(i)); }

// Four floats (a Weighted) handled as one: SSE2 is part of the x86-64
// baseline; elsewhere plain floats.
#if defined(__SSE2__)
using Quad = __m128;
inline Quad zero_quad() { return _mm_setzero_ps(); }
inline Quad load_quad(const Weighted &t) { return _mm_loadu_ps(&t.r); }
inline Quad add_quads(Quad a, Quad b) { return _mm_add_ps(a, b); }

// A sum of Weighted in double.
struct Sum {
    __m128d rg = _mm_setzero_pd(), bw = _mm_setzero_pd();
    void add(Quad q, double share) {
        const __m128d s = _mm_set1_pd(share);
        rg = _mm_add_pd(rg, _mm_mul_pd(s, _mm_cvtps_pd(q)));
        bw = _mm_add_pd(bw, _mm_mul_pd(s, _mm_cvtps_pd(_mm_movehl_ps(q, q))));
    }
    void add(const Sum &other, double share) {
        const __m128d s = _mm_set1_pd(share);
        rg = _mm_add_pd(rg, _mm_mul_pd(s, other.rg));
        bw = _mm_add_pd(bw, _mm_mul_pd(s, other.bw));
    }
    void add_to(double out[4]) const {
        _mm_storeu_pd(out, _mm_add_pd(_mm_loadu_pd(out), rg));
        _mm_storeu_pd(out + 2, _mm_add_pd(_mm_loadu_pd(out + 2), bw));
    }
};
#else
using Quad = Weighted;
inline Quad zero_quad() { return {0, 0, 0, 0}; }
inline Quad load_quad(const Weighted &t) { return t; }
inline Quad add_quads(Quad a, Quad b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.w + b.w}; }

struct Sum {
    double v[4] = {0, 0, 0, 0};
    void add(Quad q, double share) {
        v[0] += share * q.r, v[1] += share * q.g, v[2] += share * q.b, v[3] += share * q.w;
    }
    void add(const Sum &other, double share) {
        for (int c = 0; c < 4; ++c) v[c] += share * other.v[c];
    }
    void add_to(double out[4]) const {
        for (int c = 0; c < 4; ++c) out[c] += v[c];
    }
};
#endif

}  // namespace

Level::Level(int width, int height) : width_(width), height_(height), rows_(size_t(height)) {
    const size_t rowBytes = sizeof(Weighted) * size_t(width);
    blockRows_ = int(std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, size_t(std::max(height, 1))));
    blocks_.resize((size_t(height) + size_t(blockRows_) - 1) / size_t(blockRows_));
}

Weighted *Level::row(int y) {
    Weighted *&row = rows_[size_t(y)];
    if (!row) {
        ZeroedBlock &block = blocks_[size_t(y / blockRows_)];
        const int first = y / blockRows_ * blockRows_;
        const size_t bytes = sizeof(Weighted) * size_t(width_) * size_t(std::min(blockRows_, height_ - first));
        if (!block.data()) {
            if (source_ && bytes == block_bytes()) block = source_();
            if (!block.data()) block = ZeroedBlock(bytes);
        }
        row = static_cast<Weighted *>(block.data()) + size_t(y - first) * size_t(width_);
    }
    return row;
}

size_t Level::bytes() const {
    size_t bytes = 0;
    for (const ZeroedBlock &block : blocks_) bytes += block.bytes();
    return bytes;
}

void Level::share_among(int readers) {
    readsLeft_.reset(new std::atomic<int>[blocks_.size()]);
    for (size_t b = 0; b < blocks_.size(); ++b)
        readsLeft_[b] = readers * std::min(blockRows_, height_ - int(b) * blockRows_);
}

void Level::done_with(int first, int end) const {
    if (!readsLeft_) return;
    first = std::max(first, 0), end = std::min(end, height_);
    while (first < end) {
        const int block = first / blockRows_, blockEnd = std::min(end, (block + 1) * blockRows_);
        const int rows = blockEnd - first;
        if (readsLeft_[size_t(block)].fetch_sub(rows) == rows) {
            for (int y = block * blockRows_; y < std::min(height_, (block + 1) * blockRows_); ++y)
                rows_[size_t(y)] = nullptr;
            blocks_[size_t(block)] = ZeroedBlock();
        }
        first = blockEnd;
    }
}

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

int read_level(double area) {
    if (!(area > 4)) return 0;  // also NaN
    if (area < 2 * kBoxPixels) return 1;
    return std::clamp(std::ilogb(std::min(area / kBoxPixels, 1e18)) / 2, 1, 30);
}

int texel_read_level(const Projection &p, int size) {
    double largestPixel;
    switch (p.kind) {
    case Kind::Cross: largestPixel = 4.0 / (double(p.face) * p.face); break;
    case Kind::Angular: largestPixel = kPi * kPi / (p.radius * p.radius); break;
    case Kind::MirrorBall: largestPixel = 4.0 / (p.radius * p.radius); break;
    default: largestPixel = 2 * kPi * kPi / (double(p.width) * p.height); break;
    }
    // A texel's cells are at least a quarter of it; a texel of more than
    // a few pixels never reads the picture's own pixels (see read_level).
    const double texel = 16.0 / (double(size) * size) / largestPixel;
    const int level = read_level(texel / 4);
    return texel > 4 ? std::max(level, 1) : level;
}

// The levels above the finest, each made once, when first read.
struct Pyramid::Coarser {
    explicit Coarser(const Level &finest) {
        for (const std::pair<int, int> &sides : sides_above(finest)) levels.emplace_back(sides.first, sides.second);
        made.reset(new std::once_flag[levels.size()]);
    }
    // Reduces levels[index] from the level below it, which is made.
    void reduce(size_t index, const Level &finest) {
        const Level &below = index == 0 ? finest : levels[index - 1];
        Level &level = levels[index];
        // The rows' memory taken one at a time, then filled in parallel.
        struct Task {
            const Weighted *upper, *lower;
            Weighted *out;
        };
        std::vector<Task> tasks;
        for (int y = 0; y < level.height(); ++y) {
            const Weighted *upper = below.row_if_any(2 * y);
            const Weighted *lower = 2 * y + 1 < below.height() ? below.row_if_any(2 * y + 1) : nullptr;
            if (upper || lower) tasks.push_back({upper, lower, level.row(y)});
        }
        in_parallel(int(tasks.size()), [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                const Task &task = tasks[size_t(i)];
                reduce_rows(task.upper, task.lower, below.width(), task.out);
            }
        });
    }

    std::vector<Level> levels;                 // the finest's parent first
    std::unique_ptr<std::once_flag[]> made;  // one for each of levels
};

Pyramid::Pyramid(Level finest, int finestLevel, bool wraps)
    : finest_(finestLevel), wraps_(wraps), finestRows_(new Level(std::move(finest))),
      coarser_(new Coarser(*finestRows_)) {
    top_ = finest_ + int(coarser_->levels.size());
}

Pyramid::Pyramid(Pyramid &&) noexcept = default;
Pyramid::~Pyramid() = default;

const Level &Pyramid::level(int level) const {
    if (level <= finest_) return *finestRows_;
    const size_t index = size_t(std::min(level, top_) - finest_ - 1);
    for (size_t i = 0; i <= index; ++i)
        std::call_once(coarser_->made[i], [&] { coarser_->reduce(i, *finestRows_); });
    return coarser_->levels[index];
}

void Pyramid::add_box(int level, double x0, double y0, double x1, double y1, double sum[4]) const {
    level = std::clamp(level, finest_, top_level());
    const Level &at = this->level(level);
    const double scale = 1.0 / double(int64_t(1) << level);
    x0 *= scale, x1 *= scale, y0 *= scale, y1 *= scale;
    const int width = at.width();
    const int rowFirst = std::max(0, floor_int(y0)), rowEnd = std::min(at.height(), ceil_int(y1));
    int columnFirst = floor_int(x0), columnEnd = ceil_int(x1);
    if (!wraps_) columnFirst = std::max(0, columnFirst), columnEnd = std::min(width, columnEnd);
    else {
        if (columnEnd - columnFirst > width) {
            // A box wider than the whole circle: every column once.
            const double middle = (x0 + x1) / 2;
            x0 = middle - width / 2.0, x1 = middle + width / 2.0;
            columnFirst = floor_int(x0), columnEnd = ceil_int(x1);
        }
        // Moved round by whole turns to start within the picture.
        const int turns = columnFirst / width - (columnFirst % width < 0);
        const int shift = turns * width;
        x0 -= shift, x1 -= shift, columnFirst -= shift, columnEnd -= shift;
    }
    const int columns = columnEnd - columnFirst;
    if (columns <= 0 || rowFirst >= rowEnd) return;
    // Every column but the first and the last lies wholly inside the box
    // (share 1): those are summed as they are, in float, and the two end
    // columns and each row added in double with their shares. A box across
    // the wrapped edge reads its columns in two runs: [columnFirst, aEnd)
    // and [0, bEnd), the last column left out of whichever holds it.
    const double firstShare = overlap(x0, x1, columnFirst);
    const double lastShare = columns > 1 ? overlap(x0, x1, columnEnd - 1) : 0;
    const int lastColumn = columnEnd - 1 < width ? columnEnd - 1 : columnEnd - 1 - width;
    const int aFirst = columnFirst + 1;
    int aEnd = std::min(columnEnd, width), bEnd = columnEnd > width ? columnEnd - width : 0;
    if (bEnd > 0) --bEnd;
    else --aEnd;
    Sum total;
    for (int y = rowFirst; y < rowEnd; ++y) {
        const Weighted *row = at.row_if_any(y);
        if (!row) continue;
        Quad middle = zero_quad();
        for (int i = aFirst; i < aEnd; ++i) middle = add_quads(middle, load_quad(row[i]));
        for (int i = 0; i < bEnd; ++i) middle = add_quads(middle, load_quad(row[i]));
        Sum inRow;
        inRow.add(middle, 1);
        inRow.add(load_quad(row[columnFirst]), firstShare);
        if (columns > 1) inRow.add(load_quad(row[lastColumn]), lastShare);
        total.add(inRow, overlap(y0, y1, y));
    }
    total.add_to(sum);
}

}  // namespace envmap
