// The source picture in linear light at every power-of-two reduction from
// the finest one a conversion needs, for exact area means over boxes of
// any size. Pixels that hold no part of the surroundings (outside a disc,
// between the faces of a cross) have no weight, so they never mix into a
// mean; the others weigh by the solid angle they span.
#ifndef TOOLS_ENVMAP_PYRAMID_H
#define TOOLS_ENVMAP_PYRAMID_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "projection.h"
#include "zeroed_block.h"

namespace envmap {

// Colour times weight, and the weight.
struct Weighted {
    float r, g, b, w;
};

// Hands out a zeroed block of a level's block_bytes(), or an empty one
// when it has none.
using BlockSource = std::function<ZeroedBlock()>;

// width x height texels of one reduction, its rows taken a block of about
// a MiB at a time when one of them is first written, so that a picture
// whose data ends early costs only about the rows it filled.
class Level {
public:
    Level(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Row y for adding to, zeroed on first use.
    Weighted *row(int y);
    // Row y, or null when nothing was ever added to it.
    const Weighted *row_if_any(int y) const { return rows_[size_t(y)]; }
    // Rows block_rows() * i onwards are taken together.
    int block_rows() const { return blockRows_; }
    size_t block_bytes() const { return sizeof(Weighted) * size_t(width_) * size_t(blockRows_); }
    // Where full blocks come from first: none (null), as once the rows are
    // filled, or a source, such as blocks made ahead on another core.
    void take_blocks_from(BlockSource source) { source_ = std::move(source); }
    // The memory the rows taken so far take.
    size_t bytes() const;

    // A level read once as its rows complete, by this many readers: each
    // tells done_with() the rows it will not read again, on any thread,
    // and a block is freed once every reader is done with all its rows.
    void share_among(int readers);
    void done_with(int first, int end) const;

private:
    int width_, height_, blockRows_;
    // Freed by done_with, which the readers call on their own threads: a
    // block's rows are never written once complete.
    mutable std::vector<Weighted *> rows_;
    mutable std::vector<ZeroedBlock> blocks_;  // rows blockRows_ * i onwards
    std::unique_ptr<std::atomic<int>[]> readsLeft_;  // per block, rows times readers
    BlockSource source_;
};

class Pyramid {
public:
    // finest holds the picture reduced 2^finestLevel times each way; each
    // coarser level is reduced from the one below it when first read, on
    // every core, so that a map that reads only the finest (as most do)
    // costs no more. wraps: the left and right edges meet (equirect).
    Pyramid(Level finest, int finestLevel, bool wraps);
    Pyramid(Pyramid &&) noexcept;
    Pyramid(const Pyramid &) = delete;
    Pyramid &operator=(const Pyramid &) = delete;
    ~Pyramid();

    int finest_level() const { return finest_; }
    int top_level() const { return top_; }
    // The reduction at level (from finest_level() to top_level()), reduced
    // when first asked for; safe from many threads at once.
    const Level &level(int level) const;

    // Adds the exact area-weighted sum over the box [x0, x1) x [y0, y1),
    // in level-0 pixels, read at level (from finest_level() to
    // top_level()) to sum: colour times weight, and weight.
    void add_box(int level, double x0, double y0, double x1, double y1, double sum[4]) const;

private:
    struct Coarser;

    int finest_, top_;
    bool wraps_;
    std::unique_ptr<Level> finestRows_;
    std::unique_ptr<Coarser> coarser_;
};

// Sums two rows (either may be null: none) pairwise into one of half the
// width, rounded up: a level's row from the two below it.
void reduce_rows(const Weighted *upper, const Weighted *lower, int width, Weighted *out);

// Which level reads a box of about this many level-0 pixels (its area):
// the finest at which it still spans kBoxPixels, and never level 0 for a
// box of more than four pixels, so that detail at the picture's own
// resolution (one-pixel stripes) averages out wherever a box covers it.
int read_level(double area);

// The finest level a texel of a size x size map reads from a picture of
// this projection: where one source pixel spans the largest solid angle,
// a texel covers the fewest pixels.
int texel_read_level(const Projection &projection, int size);

}  // namespace envmap

#endif
