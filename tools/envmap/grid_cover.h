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

inline double area_of(const GridPolygon &p) { return 0.5 * std::fabs(twice_area(p)); }

// The area of the part of p where the coordinate (u when acrossU, else v)
// is below at, without keeping the part's corners.
inline double area_before(const GridPolygon &p, bool acrossU, double at) {
    const double *w = acrossU ? p.u : p.v;
    double sum = 0, firstU = 0, firstV = 0, lastU = 0, lastV = 0;
    bool any = false;
    auto put = [&](double u, double v) {
        if (any) sum += (lastU - u) * (lastV + v);
        else firstU = u, firstV = v, any = true;
        lastU = u, lastV = v;
    };
    for (int i = 0, j = p.count - 1; i < p.count; j = i++) {
        const bool jBefore = w[j] < at, iBefore = w[i] < at;
        if (jBefore != iBefore) {
            const double t = (at - w[j]) / (w[i] - w[j]);
            if (acrossU) put(at, p.v[j] + t * (p.v[i] - p.v[j]));
            else put(p.u[j] + t * (p.u[i] - p.u[j]), at);
        }
        if (iBefore) put(p.u[i], p.v[i]);
    }
    if (!any) return 0;
    sum += (lastU - firstU) * (lastV + firstV);
    return 0.5 * std::fabs(sum);
}

// Calls add(column or row, area) for each of the columns (acrossU) or
// rows first to last the polygon of this area reaches, with the area of it
// each holds: the differences of the areas before the lines between them.
template <typename Add>
void cover_line(const GridPolygon &polygon, double area, bool acrossU, int first, int last, Add &add) {
    double before = 0;
    for (int at = first; at < last; ++at) {
        const double upTo = area_before(polygon, acrossU, at + 1.0);
        add(at, upTo - before);
        before = upTo;
    }
    add(last, area - before);
}

// Calls add(column, row, area) for each texel the polygon reaches, with
// the area of the polygon it holds; area is the polygon's own, and it lies
// in columns firstColumn to lastColumn, rows firstRow to lastRow.
template <typename Add>
void cover_grid(const GridPolygon &polygon, double area, int firstColumn, int lastColumn, int firstRow, int lastRow,
                Add add) {
    if (firstColumn == lastColumn && firstRow == lastRow) {
        add(firstColumn, firstRow, area);
        return;
    }
    if (firstRow == lastRow) {
        auto inColumn = [&](int column, double held) { add(column, firstRow, held); };
        cover_line(polygon, area, true, firstColumn, lastColumn, inColumn);
        return;
    }
    // Column by column, each cut off the rest, then down its rows.
    GridPolygon rests[2], strip;
    const GridPolygon *rest = &polygon;
    double restArea = area;
    for (int column = firstColumn;; ++column) {
        const bool last = column == lastColumn;
        double stripArea = restArea;
        if (!last) {
            GridPolygon *after = &rests[column & 1];
            cut(*rest, true, column + 1.0, &strip, after);
            stripArea = area_of(strip);
            restArea -= stripArea;
            rest = after;
        }
        const GridPolygon &inColumn = last ? *rest : strip;
        if (inColumn.count >= 3 && stripArea > 0) {
            auto inRow = [&](int row, double held) { add(column, row, held); };
            cover_line(inColumn, stripArea, false, firstRow, lastRow, inRow);
        }
        if (last || rest->count < 3) return;
    }
}

// The same, for a polygon whose texels are not known yet.
template <typename Add>
void cover_grid(const GridPolygon &polygon, double area, Add add) {
    double u0 = polygon.u[0], u1 = u0, v0 = polygon.v[0], v1 = v0;
    for (int i = 1; i < polygon.count; ++i) {
        u0 = std::min(u0, polygon.u[i]), u1 = std::max(u1, polygon.u[i]);
        v0 = std::min(v0, polygon.v[i]), v1 = std::max(v1, polygon.v[i]);
    }
    cover_grid(polygon, area, floor_int(u0), floor_int(u1), floor_int(v0), floor_int(v1), add);
}

}  // namespace envmap

#endif
