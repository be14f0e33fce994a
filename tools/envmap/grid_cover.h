// A quadrilateral on the map cut along the texel grid: the area of it that
// each texel holds, exactly (for its straight sides). The texel sums share
// out each pixel whose image crosses a texel's edge this way.
#ifndef TOOLS_ENVMAP_GRID_COVER_H
#define TOOLS_ENVMAP_GRID_COVER_H

#include <algorithm>
#include <cmath>

#include "int_rounding.h"

namespace envmap {

// A polygon of at most kMostCorners corners, in texels from the map's
// corner. A quadrilateral cut by four lines of the grid has at most eight.
struct GridPolygon {
    static constexpr int kMostCorners = 12;
    int count = 0;
    double u[kMostCorners], v[kMostCorners];
};

// Twice the signed area.
inline double twice_area(const GridPolygon &p) {
    double sum = 0;
    for (int i = 0, j = p.count - 1; i < p.count; j = i++) sum += (p.u[j] - p.u[i]) * (p.v[j] + p.v[i]);
    return sum;
}

// Cuts p by the line where the coordinate (u when acrossU, else v) is at
// into the part before it and the part after.
inline void cut(const GridPolygon &p, bool acrossU, double at, GridPolygon *before, GridPolygon *after) {
    before->count = after->count = 0;
    const double *w = acrossU ? p.u : p.v;
    auto put = [](GridPolygon *to, double u, double v) {
        if (to->count < GridPolygon::kMostCorners) to->u[to->count] = u, to->v[to->count] = v, ++to->count;
    };
    for (int i = 0, j = p.count - 1; i < p.count; j = i++) {
        const bool jBefore = w[j] < at, iBefore = w[i] < at;
        if (jBefore != iBefore) {
            const double t = (at - w[j]) / (w[i] - w[j]);
            const double u = acrossU ? at : p.u[j] + t * (p.u[i] - p.u[j]);
            const double v = acrossU ? p.v[j] + t * (p.v[i] - p.v[j]) : at;
            put(before, u, v), put(after, u, v);
        }
        put(iBefore ? before : after, p.u[i], p.v[i]);
    }
}

// Calls add(column, row, area) for each texel the polygon reaches, with
// the area of the polygon it holds.
template <typename Add>
void cover_grid(const GridPolygon &polygon, Add add) {
    double u0 = polygon.u[0], u1 = u0, v0 = polygon.v[0], v1 = v0;
    for (int i = 1; i < polygon.count; ++i) {
        u0 = std::min(u0, polygon.u[i]), u1 = std::max(u1, polygon.u[i]);
        v0 = std::min(v0, polygon.v[i]), v1 = std::max(v1, polygon.v[i]);
    }
    const int firstColumn = floor_int(u0), lastColumn = floor_int(u1);
    const int firstRow = floor_int(v0), lastRow = floor_int(v1);
    GridPolygon rest = polygon, strip, piece, next;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        if (column < lastColumn) {
            cut(rest, true, column + 1.0, &strip, &next);
            rest = next;
        } else {
            strip = rest;
        }
        if (strip.count < 3) continue;
        for (int row = firstRow; row <= lastRow && strip.count >= 3; ++row) {
            if (row < lastRow) {
                cut(strip, false, row + 1.0, &piece, &next);
                strip = next;
            } else {
                piece = strip;
            }
            if (piece.count >= 3) add(column, row, 0.5 * std::fabs(twice_area(piece)));
        }
    }
}

}  // namespace envmap

#endif
