// The source picture in linear light at every power-of-two reduction from
// the finest one a conversion needs, for exact area means over boxes of
// any size. Pixels that hold no part of the surroundings (outside a disc,
// between the faces of a cross) have no weight, so they never mix into a
// mean; the others weigh by the solid angle they span.
#ifndef TOOLS_ENVMAP_PYRAMID_H
#define TOOLS_ENVMAP_PYRAMID_H

#include <cstdint>
#include <utility>
#include <vector>

#include "early_work.h"
#include "zeroed_block.h"

namespace envmap {

// Colour times weight, and the weight.
struct Weighted {
    float r, g, b, w;
};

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
    // The memory the rows taken so far take.
    size_t bytes() const;

private:
    int width_, height_, blockRows_;
    std::vector<Weighted *> rows_;
    std::vector<ZeroedBlock> blocks_;  // rows blockRows_ * i onwards
};

// The levels above a finest one, each row reduced from the two below it:
// as early work, a row as soon as those are complete; the rest at the end.
class CoarserLevels : public EarlyWork {
public:
    // Above a finest level of width x height pixels.
    CoarserLevels(int width, int height);
    void row_complete(int y) override;
    bool work_on(const Level &finest) override;
    // Reduces the rows left, a level at a time on every core, and hands
    // the levels over, the finest's parent first.
    std::vector<Level> finish(const Level &finest);

    // The levels while they are reduced: index 0 is the finest's parent.
    size_t count() const { return levels_.size(); }
    const Level &level(size_t index) const { return levels_[index]; }
    bool reduced(size_t index, int y) const { return reduced_[index][size_t(y)] != 0; }

private:
    // Row y of the level below levels_[index] is complete.
    void below_complete(size_t index, int y);
    // The two rows of the level below that row y of levels_[index] is
    // reduced from, each null where nothing was added to it.
    struct Below {
        int width;
        const Weighted *upper, *lower;
    };
    Below rows_below(size_t index, int y, const Level &finest) const;
    void reduce_row(size_t index, int y, const Level &finest);

    int finestHeight_;
    std::vector<Level> levels_;
    // Per row of each level: its rows below that are complete, and whether
    // it is reduced.
    std::vector<std::vector<uint8_t>> below_, reduced_;
    std::vector<std::pair<size_t, int>> ready_;  // rows whose rows below are complete
};

// Told of the rows that each read of a pyramid's view touches.
class RowWatch {
public:
    virtual ~RowWatch() = default;
    // A read touched rows [first, end) of level.
    virtual void rows_read(int level, int first, int end) const = 0;
};

class Pyramid {
public:
    // finest holds the picture reduced 2^finestLevel times each way; the
    // coarser levels are made from it, those given begun already. wraps:
    // the left and right edges meet (equirect).
    Pyramid(Level finest, int finestLevel, bool wraps, CoarserLevels *begun = nullptr);
    // A view of levels still being reduced, which must outlive it: each
    // read tells watch the rows it touches.
    Pyramid(const Level &finest, int finestLevel, bool wraps, const CoarserLevels &begun, const RowWatch &watch);
    Pyramid(Pyramid &&) = default;
    Pyramid(const Pyramid &) = delete;
    Pyramid &operator=(const Pyramid &) = delete;

    int finest_level() const { return finest_; }
    int top_level() const { return finest_ + int(levels_.size()) - 1; }
    // The reduction at level (from finest_level() to top_level()).
    const Level &level(int level) const { return *levels_[size_t(level - finest_)]; }

    // Adds the exact area-weighted sum over the box [x0, x1) x [y0, y1),
    // in level-0 pixels, read at level (from finest_level() to
    // top_level()) to sum: colour times weight, and weight.
    void add_box(int level, double x0, double y0, double x1, double y1, double sum[4]) const;

private:
    int finest_;
    bool wraps_;
    std::vector<Level> owned_;
    std::vector<const Level *> levels_;  // level finest_ upwards
    const RowWatch *watch_ = nullptr;
};

// Which level reads a box of about this many level-0 pixels (its area):
// the finest at which it still spans kBoxPixels, and never level 0 for a
// box of more than four pixels, so that detail at the picture's own
// resolution (one-pixel stripes) averages out wherever a box covers it.
int read_level(double area);

}  // namespace envmap

#endif
