// The texels of a sphere map read while the picture is still decoded.
#ifndef TOOLS_ENVMAP_EARLY_TEXELS_H
#define TOOLS_ENVMAP_EARLY_TEXELS_H

#include <memory>

#include "early_work.h"
#include "projection.h"
#include "pyramid.h"
#include "view_turn.h"

namespace envmap {

struct RingRow;
struct TexelParts;

// The texels of a size x size map that are read texel by texel (the
// outermost ring, and every texel of a map made without sums), begun while
// the picture is reduced: a row of the ring or a tile of texels at a time,
// once the rows it reads are complete. A piece that turns out to have read
// a row not yet complete is read again later, so that each texel is the
// same as if it were read at the end.
class EarlyTexels : public EarlyWork {
public:
    // The finest level is level `finestLevel`, `finestHeight` rows high. A
    // piece that reads a coarser level is left for the end, when the
    // coarser levels are made. summed: the map takes its texels inside the
    // ring from sums. ringOnly: after the last row nothing but the ring
    // reads the level (the map and its exposure are summed), so that rows
    // well beyond the ring's are done with here (done_with).
    EarlyTexels(const Projection &projection, int size, const ViewTurn &turn, int finestLevel, int finestHeight,
                bool summed, bool ringOnly = false);
    ~EarlyTexels() override;
    void row_complete(int y) override;
    bool work_on(const Level &finest) override;
    bool done_with(int first, int end) const override;

    // After the last row: the ring's part in the row read early, into
    // *read (false where it was not read early); the tile's kTile x kTile
    // texels read early, or null.
    bool ring_row(int row, RingRow *read) const;
    const TexelParts *tile(int index) const;

private:
    struct Results;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace envmap

#endif
