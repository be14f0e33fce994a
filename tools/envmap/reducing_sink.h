// Receives a decoded picture row by row and keeps only what a sphere map
// of a given size needs: the picture upright, in linear light, reduced to
// the finest pyramid level that map reads. A 4:3 or 3:4 picture taken for
// a cross under Auto is checked, as its rows pass, for the flat cells
// outside the cross that tell a cross from a photo. For a large picture a
// thread of its own reduces the rows while the decoder makes the next, and
// tells the early work of each row of the reduction that it completes.
#ifndef TOOLS_ENVMAP_REDUCING_SINK_H
#define TOOLS_ENVMAP_REDUCING_SINK_H

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "block_supply.h"
#include "early_work.h"
#include "picture_stream.h"
#include "projection.h"
#include "pyramid.h"

namespace envmap {

class ReducingSink;
// Chooses, from a sink whose picture has begun, the early work to do on its
// reduction: none, or works that outlive the sink.
using EarlyPlan = std::function<std::vector<EarlyWork *>(const ReducingSink &sink)>;

class ReducingSink : public RowSink {
public:
    ReducingSink(Kind requested, int mapSize, EarlyPlan plan = nullptr)
        : requested_(requested), mapSize_(mapSize), plan_(std::move(plan)) {}
    ~ReducingSink() override { drain(); }
    ReducingSink(const ReducingSink &) = delete;
    ReducingSink &operator=(const ReducingSink &) = delete;

    std::string begin(const PictureInfo &info) override;
    void srgb_row(int y, const uint8_t *rgba) override;
    void linear_row(int y, const float *rgba) override;
    void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) override;
    void linear_part(int y, int x, int step, int count, const float *rgba) override;

    // After the last row: "" or the refusal (a picture taken for a cross
    // whose cells outside the cross are not flat). Throws std::bad_alloc
    // when the reduction ran out of memory.
    std::string finish();

    const PictureInfo &info() const { return info_; }
    const Projection &projection() const { return projection_; }
    // The reduction, for the pyramid, at kept_level(); once, after the
    // last row.
    Level take_level();
    int kept_level() const { return keptIndex_; }
    // The level the early work reads, and its size, once the picture has
    // begun: kept_level() or, for early work that wants finer rows, a
    // finer one, freed as the work reads it.
    int level() const { return levelIndex_; }
    int level_width() const { return level_->width(); }
    int level_height() const { return level_->height(); }

private:
    // Part of a row: its pixels' samples start at sample `at` of the Row.
    struct Part {
        int y, x, step, count;
        size_t at;
    };
    // A row waiting for the reducing thread, or parts of rows when parts
    // is not empty.
    struct Row {
        int y;
        std::vector<uint8_t> srgb;
        std::vector<float> linear;
        std::vector<Part> parts;
    };
    void reduce_srgb_row(int y, const uint8_t *rgba);
    void reduce_linear_row(int y, const float *rgba);
    void reduce_srgb_part(const Part &part, const uint8_t *rgba);
    void reduce_linear_part(const Part &part, const float *rgba);
    void reduce_parts(const Row &row);
    // Hands a copy of the row to the reducing thread, waiting while it is
    // behind by kQueuedRows.
    void queue(int y, const uint8_t *srgb, const float *linear);
    // Gathers a copy of the part into pending_, which goes to the reducing
    // thread once it holds enough pixels.
    void queue_part(const Part &part, const uint8_t *srgb, const float *linear);
    // Hands pending_ to the reducing thread, if it holds any part.
    void queue_pending();
    // Waits for room in the queue and hands it row; false after a failure.
    bool push(Row &&row);
    Row spare_row();
    void reduce_queued();
    // Counts stored row y in; tells the early work of each reduced row it
    // completes. A row the orientation turns into a column completes none.
    void count_row(int y);
    // Waits for the reducing thread to finish the queued rows and end, and
    // for the early work's own threads.
    void drain();

    // Where stored pixel (x, y) lies upright: (u0 + x * du, v0 + x * dv).
    struct RowPlace {
        int u0, v0, du, dv;
    };
    RowPlace place_of_row(int y) const;
    // Adds a row whose pixel x has linear colour colour(x, c) and alpha
    // alpha(x) (0 fully transparent).
    template <class Colour, class Code>
    void add_row(int y, const Colour &colour, const Code &code, const uint8_t *alphaOrNull,
                 const float *linearAlphaOrNull);
    // The same for count pixels i of a part, at stored columns x + i * step.
    template <class Colour, class Code>
    void add_part(const Part &part, const Colour &colour, const Code &code, const uint8_t *alphaOrNull,
                  const float *linearAlphaOrNull);
    // Counts in the pixels of a part of row y; a row complete counts as
    // count_row does.
    void count_part(int y, int count);
    double solid_angle(int u, int v) const;
    // Adds upright pixel (u, v) of linear colour rgb, weighed by its solid
    // angle.
    void add_pixel(int u, int v, const float rgb[3]);
    // Makes row `row` of the kept level from its pair of rows below.
    void reduce_kept_row(int row);
    void check_flat(int u, int v, const uint8_t code[3]);

    Kind requested_;
    int mapSize_;
    EarlyPlan plan_;
    std::vector<EarlyWork *> early_;
    std::vector<int> rowsIn_;  // per reduced row, the upright rows added to it
    std::vector<int> partPixelsIn_;  // per stored row, the pixels its parts brought
    PictureInfo info_;
    Projection projection_;
    std::unique_ptr<Level> level_;
    int levelIndex_ = 0;
    std::vector<float> rowWeights_;  // equirect: the solid angle of each upright row's pixels
    // The level kept, where the early work reads the one below it, and
    // which of its rows are made.
    std::unique_ptr<Level> kept_;
    int keptIndex_ = 0;
    std::vector<char> keptMade_;

    // The six cells outside a cross, while Auto took the picture for one:
    // the range of each channel over its opaque pixels, away from its edges.
    bool checkCross_ = false;
    struct Cell {
        std::array<int, 3> low{{255, 255, 255}}, high{{0, 0, 0}};
    };
    std::array<Cell, 16> cells_;  // by cell column + 4 * cell row
    int margin_ = 0;

    std::unique_ptr<BlockSupply> supply_;  // the level's blocks made ahead, if at all
    std::thread reducer_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Row> queued_, spare_;
    Row pending_;  // parts gathered on the decoder's thread
    bool ended_ = false;
    std::exception_ptr failure_;
};

}  // namespace envmap

#endif
