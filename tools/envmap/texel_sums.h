// The exact area means of a sphere map's texels over a panorama, found from
// the picture's side: each pixel of a pyramid level goes to the texels its
// image on the map covers, each by the share of the image it holds. Where
// texels span many pixels this costs one visit per pixel instead of many
// box reads per texel.
//
// The level's rows are summed in fixed bands, each into sums of its own,
// and the bands are added in their order at the end: a band may be summed
// as soon as its rows are complete, on any thread, and the result is the
// same to the last bit.
#ifndef TOOLS_ENVMAP_TEXEL_SUMS_H
#define TOOLS_ENVMAP_TEXEL_SUMS_H

#include <atomic>
#include <memory>
#include <vector>

#include "early_work.h"
#include "projection.h"
#include "pyramid.h"
#include "vec3.h"
#include "view_turn.h"

namespace envmap {

class TexelSums : public EarlyWork {
public:
    // The sums over level `level` (width x height pixels) of an equirect
    // panorama's pyramid for a size x size map of the view turned by turn.
    // Nothing is summed yet. While the level is reduced, bands
    // are summed by `helpers` threads of their own (by default one for each
    // core beyond the decoder's and the reducer's, at most 8), or where
    // there are none a row at a time by the reducing thread.
    TexelSums(const Projection &projection, int size, const ViewTurn &turn, int level, int width, int height,
              int helpers = default_helpers());
    ~TexelSums() override;
    static int default_helpers();

    // While the level is being reduced (EarlyWork): row y is complete, and
    // a band whose rows all are is handed to a helper, or one of its rows
    // summed. end() waits for the helpers to sum the bands handed to them.
    void row_complete(int y) override;
    bool work_on(const Level &level) override;
    void end() override;
    // Every band holding one of the rows has been summed.
    bool done_with(int first, int end) const override;

    // The bands summed, or begun, so far; while no helper runs.
    int bands_begun() const;

    // Sums the rest of the level, on every core, and adds the bands up;
    // once: a second call changes nothing.
    void finish(const Level &level);

    // After finish: the mean linear colour over the part of the texel
    // inside the disc; false when no pixel holding the picture reached it.
    bool mean(int column, int row, Vec *colour) const;

    // The pixels across a texel at the map's centre, at the given level:
    // the sums are exact only where they span several.
    static double centre_pixels(const Projection &projection, int size, int level);

private:
    struct Band;
    struct Corners;
    struct Cursor;
    struct Helpers;
    void hand_over(const Level &level);
    void help();
    void corner_row(int y, Corners *corners) const;
    void begin_band(int band, Cursor *cursor);
    // Adds the cursor's next row to its band; false once the band is done.
    bool sum_next_row(Cursor *cursor, const Level &level);

    const Projection projection_;
    int size_, width_, height_;
    double block_;  // level-0 pixels per level pixel, each way
    std::vector<double> sines_, cosines_;  // of each pixel column edge's longitude from straight ahead
    std::vector<std::unique_ptr<Band>> bands_;
    std::unique_ptr<std::atomic<bool>[]> summed_;  // per band, set once its rows are all added
    std::vector<int> rowsLeft_;  // per band, its rows not yet complete
    std::vector<int> ready_;     // bands complete but not yet begun
    std::unique_ptr<Cursor> current_;  // where work_on is summing
    int helpersWanted_;
    std::unique_ptr<Helpers> helpers_;  // once bands are handed over
    std::vector<double> sums_;  // R, G, B (times weight) and weight per texel, rows of size_
    ViewTurn turn_;
    bool finished_ = false;
};

}  // namespace envmap

#endif
