// The source picture in linear light at every power-of-two reduction from
// the finest one a conversion needs, for exact area means over boxes of
// any size. Pixels that hold no part of the surroundings (outside a disc,
// between the faces of a cross) have no weight, so they never mix into a
// mean; the others weigh by the solid angle they span.
#ifndef TOOLS_ENVMAP_PYRAMID_H
#define TOOLS_ENVMAP_PYRAMID_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

private:
    int width_, height_, blockRows_;
    std::vector<Weighted *> rows_;
    std::vector<ZeroedBlock> blocks_;  // rows blockRows_ * i onwards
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

// Which level reads a box of about this many level-0 pixels (its area):
// the finest at which it still spans kBoxPixels, and never level 0 for a
// box of more than four pixels, so that detail at the picture's own
// resolution (one-pixel stripes) averages out wherever a box covers it.
int read_level(double area);

}  // namespace envmap

#endif
