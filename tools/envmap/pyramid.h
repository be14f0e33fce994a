// The source picture in linear light at every power-of-two reduction from
// the finest one a conversion needs, for exact area means over boxes of
// any size. Pixels that hold no part of the surroundings (outside a disc,
// between the faces of a cross) have no weight, so they never mix into a
// mean; the others weigh by the solid angle they span.
#ifndef TOOLS_ENVMAP_PYRAMID_H
#define TOOLS_ENVMAP_PYRAMID_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "projection.h"
#include "zeroed_block.h"

namespace envmap {

class BlockSupply;

// Colour times weight, and the weight.
struct Weighted {
    float r, g, b, w;
};

// width x height texels of one reduction, its rows taken a block of about
// a MiB at a time when one of them is first written, so that a picture
// whose data ends early costs only about the rows it filled. A block whose
// rows nothing will read again can be handed back, for the rows to come.
class Level {
public:
    Level(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Row y for adding to, zeroed on first use.
    Weighted *row(int y);
    // Row y, or null when nothing was ever added to it or it was handed
    // back (which missed() then tells).
    const Weighted *row_if_any(int y) const {
        const Weighted *row = rows_[size_t(y)];
        if (!row && handedBack_[size_t(y)]) note_missed();
        return row;
    }
    // Rows block_rows() * i onwards are taken, and handed back, together.
    int block_rows() const { return blockRows_; }
    size_t block_bytes() const { return sizeof(Weighted) * size_t(width_) * size_t(blockRows_); }
    // Where blocks of block_bytes() come from first, when none is spare:
    // null for none, as once the rows are filled.
    void take_blocks_from(BlockSupply *supply) { supply_ = supply; }
    // Hands back block i's rows: their memory goes to the rows taken next,
    // and no read of them finds anything.
    void hand_back(int block);
    // Whether a row was asked for after it was handed back: what was read
    // then is incomplete. Safe from many threads at once.
    bool missed() const { return missed_->load(std::memory_order_relaxed); }
    // The memory the rows taken so far take, spare blocks included.
    size_t bytes() const;

private:
    void note_missed() const { missed_->store(true, std::memory_order_relaxed); }

    int width_, height_, blockRows_;
    std::vector<Weighted *> rows_;
    std::vector<uint8_t> handedBack_;  // by row
    std::vector<ZeroedBlock> blocks_;  // rows blockRows_ * i onwards
    std::vector<ZeroedBlock> spare_;   // handed back, for the next block
    BlockSupply *supply_ = nullptr;
    std::unique_ptr<std::atomic<bool>> missed_;  // apart, so that a Level moves
};

// Told of the rows of the finest level that each read of a pyramid's view
// touches.
class RowWatch {
public:
    virtual ~RowWatch() = default;
    // A read touched rows [first, end) of the finest level.
    virtual void rows_read(int first, int end) const = 0;
    // A read asked for a coarser level, which a view does not have.
    virtual void coarser_read() const = 0;
};

class Pyramid {
public:
    // finest holds the picture reduced 2^finestLevel times each way; each
    // coarser level is reduced from the one below it when first read, on
    // every core, so that a map that reads only the finest (as most do)
    // costs no more. wraps: the left and right edges meet (equirect).
    Pyramid(Level finest, int finestLevel, bool wraps);
    // A view of a finest level still being filled, which must outlive it:
    // each read tells watch the rows it touches. It has no coarser levels:
    // a read of one is told and adds nothing.
    Pyramid(const Level &finest, int finestLevel, bool wraps, const RowWatch &watch);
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
    std::unique_ptr<Level> owned_;
    const Level *finestRows_;
    std::unique_ptr<Coarser> coarser_;  // none in a view
    const RowWatch *watch_ = nullptr;
};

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
