#include "face_turns.h"

#include <algorithm>
#include <cmath>

#include "srgb.h"

namespace envmap {

namespace {

// A turn is clearly the best when its mismatch is at most this share of
// the next best's, and the two differ by more than this share of the
// light along the edges.
constexpr double kClearRatio = 0.5;
constexpr double kClearMargin = 0.01;

// A face's pixels in linear light, as it lies in the cross.
class PlacedFace {
public:
    PlacedFace(const CubeFaces &cube, CubeFace face, int quarterTurns)
        : face_(cube.faces[face]), placement_(face_.placement(quarterTurns)), linear_(cube.samples == Samples::Linear) {}

    void rgb(int x, int y, double out[3]) const {
        const FacePlacement &p = placement_;
        const size_t column = size_t(p.ax * x + p.bx * y + p.cx) * 4, row = size_t(p.ay * x + p.by * y + p.cy);
        for (size_t c = 0; c < 3; ++c) {
            if (!linear_) {
                out[c] = srgb_to_linear(face_.srgbRows[row][column + c]);
                continue;
            }
            const float v = face_.linearRows[row][column + c];
            out[c] = v >= 0 ? std::min(double(v), 1e20) : 0.0;  // NaN as 0 too
        }
    }

private:
    const StoredFace &face_;
    FacePlacement placement_;
    bool linear_;
};

// Pixel i along edge 0 to 3 (top, right, bottom, left) of an n x n face,
// going clockwise round it as seen from inside the cube.
void edge_pixel(int edge, int i, int n, int *x, int *y) {
    const int last = n - 1;
    switch (edge) {
    case 0: *x = i, *y = 0; return;
    case 1: *x = last, *y = i; return;
    case 2: *x = last - i, *y = last; return;
    default: *x = 0, *y = last - i; return;
    }
}

}  // namespace

std::array<double, 4> seam_mismatch(const CubeFaces &cube, CubeFace face) {
    const int n = cube.side;
    // The sides across the up face's top, right, bottom and left edges,
    // touching it along their top rows; the down face's, along their
    // bottom rows. Walking each seam, the two faces go opposite ways.
    const bool up = face == kUp;
    const CubeFace across[4] = {up ? kBack : kFront, kRight, up ? kFront : kBack, kLeft};
    std::array<double, 4> mismatch{};
    for (int turns = 0; turns < 4; ++turns) {
        const PlacedFace placed(cube, face, turns);
        double difference = 0, light = 0;
        for (int edge = 0; edge < 4; ++edge) {
            const PlacedFace side(cube, across[edge], 0);
            for (int i = 0; i < n; ++i) {
                int x, y;
                edge_pixel(edge, i, n, &x, &y);
                double a[3], b[3];
                placed.rgb(x, y, a);
                side.rgb(up ? n - 1 - i : i, up ? 0 : n - 1, b);
                for (int c = 0; c < 3; ++c) difference += std::fabs(a[c] - b[c]), light += a[c] + b[c];
            }
        }
        mismatch[size_t(turns)] = light > 0 ? 2 * difference / light : 0;
    }
    return mismatch;
}

int clearly_best_turn(const std::array<double, 4> &mismatch, bool *clear) {
    const int best = int(std::min_element(mismatch.begin(), mismatch.end()) - mismatch.begin());
    double next = HUGE_VAL;
    for (int turns = 0; turns < 4; ++turns)
        if (turns != best) next = std::min(next, mismatch[size_t(turns)]);
    const double least = mismatch[size_t(best)];
    *clear = least <= kClearRatio * next && next - least > kClearMargin;
    return *clear ? best : 0;
}

}  // namespace envmap
