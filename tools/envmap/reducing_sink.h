// Receives a decoded picture row by row and keeps only what a sphere map
// of a given size needs: the picture upright, in linear light, reduced to
// the finest pyramid level that map reads. A 4:3 or 3:4 picture taken for
// a cross under Auto is checked, as its rows pass, for the flat cells
// outside the cross that tell a cross from a photo.
#ifndef TOOLS_ENVMAP_REDUCING_SINK_H
#define TOOLS_ENVMAP_REDUCING_SINK_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "picture_stream.h"
#include "projection.h"
#include "pyramid.h"

namespace envmap {

class ReducingSink : public RowSink {
public:
    ReducingSink(Kind requested, int mapSize) : requested_(requested), mapSize_(mapSize) {}

    std::string begin(const PictureInfo &info) override;
    void srgb_row(int y, const uint8_t *rgba) override;
    void linear_row(int y, const float *rgba) override;

    // After the last row: "" or the refusal (a picture taken for a cross
    // whose cells outside the cross are not flat).
    std::string finish() const;

    const PictureInfo &info() const { return info_; }
    const Projection &projection() const { return projection_; }
    // The reduction, for the pyramid; once, after finish.
    Level take_level() { return std::move(*level_); }
    int level() const { return levelIndex_; }

private:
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
    double solid_angle(int u, int v) const;
    void check_flat(int u, int v, const uint8_t code[3]);

    Kind requested_;
    int mapSize_;
    PictureInfo info_;
    Projection projection_;
    std::unique_ptr<Level> level_;
    int levelIndex_ = 0;
    std::vector<float> rowWeights_;  // equirect: the solid angle of each upright row's pixels

    // The six cells outside a cross, while Auto took the picture for one:
    // the range of each channel over its opaque pixels, away from its edges.
    bool checkCross_ = false;
    struct Cell {
        std::array<int, 3> low{{255, 255, 255}}, high{{0, 0, 0}};
    };
    std::array<Cell, 16> cells_;  // by cell column + 4 * cell row
    int margin_ = 0;
};

}  // namespace envmap

#endif
