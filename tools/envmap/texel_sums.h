// The area means of a sphere map's texels over a panorama, found from the
// picture's side: each pixel of a pyramid level goes to the texels its
// image on the map covers, each by the area of the image it holds (the
// image cut along the texel grid), so that a texel is the exact mean of
// the level's pixels however large they are beside it. This costs one
// visit per pixel instead of many box reads per texel.
//
// The level's rows are summed in fixed bands, each into sums of its own,
// and the bands are added in their order, each once those before it are:
// a band may be summed as soon as its rows are complete, on any thread,
// and the result is the same to the last bit.
#ifndef TOOLS_ENVMAP_TEXEL_SUMS_H
#define TOOLS_ENVMAP_TEXEL_SUMS_H

#include <memory>
#include <mutex>
#include <vector>

#include "early_work.h"
#include "projection.h"
#include "pyramid.h"
#include "vec3.h"
#include "view_turn.h"

namespace envmap {

class BandSums;

class TexelSums : public EarlyWork {
public:
    // The sums over level `level` (width x height pixels) of an equirect
    // panorama's pyramid for a size x size map of the view turned by turn.
    // Nothing is summed yet. While the level is reduced, the bands whose
    // rows are complete are summed by `helpers` threads of their own (by
    // default one for each core beyond the decoder's and the reducer's, at
    // least one and at most 8); with none, all are summed by finish().
    TexelSums(const Projection &projection, int size, const ViewTurn &turn, int level, int width, int height,
              int helpers = default_helpers());
    ~TexelSums() override;
    static int default_helpers();

    // While the level is being reduced (EarlyWork): a band whose rows are
    // all complete is handed to a helper. end() waits for the helpers to
    // sum the bands handed to them.
    void rows_complete(const Level &level, int first, int end) override;
    void end() override;

    // Sums the rest of the level, on every core, and adds the bands up;
    // once: a second call changes nothing.
    void finish(const Level &level) override;

    // After finish: the mean linear colour over the part of the texel
    // inside the disc; false when no pixel holding the picture reached it.
    bool mean(int column, int row, Vec *colour) const;

    // The pixels across a texel at the map's centre, at the given level.
    static double centre_pixels(const Projection &projection, int size, int level);
    // The coarsest level whose pixels are small enough for sums within a
    // little of the picture's own: 0 but for a panorama many times the
    // map's side.
    static int finest_level(const Projection &projection, int size);

private:
    struct Corners;
    struct Cursor;
    struct Helpers;
    void hand_over(const Level &level, const std::vector<int> &bands);
    void help();
    void corner_row(int y, Corners *corners) const;
    void begin_band(int band, Cursor *cursor);
    // Adds the cursor's next row to its band; false once the band is done.
    bool sum_next_row(Cursor *cursor, const Level &level);
    void band_summed(int band, const Level &level);

    const Projection projection_;
    int size_, width_, height_;
    double block_;  // level-0 pixels per level pixel, each way
    std::vector<double> sines_, cosines_;  // of each pixel column edge's longitude from straight ahead
    std::vector<std::unique_ptr<BandSums>> bands_;
    std::vector<int> rowsLeft_;  // per band, its rows not yet complete
    std::vector<char> summed_;  // per band, whether it is summed
    int helpersWanted_;
    std::unique_ptr<Helpers> helpers_;  // once bands are handed over
    ViewTurn turn_;
    // The bands summed so far, added in their order: those before added_.
    std::unique_ptr<BandSums> total_;
    size_t added_ = 0;
    std::mutex totalLock_;
    bool finished_ = false;
};

}  // namespace envmap

#endif
