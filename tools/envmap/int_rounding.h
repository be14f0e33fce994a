// Floor and ceiling as ints, clamped to a billion either way (NaN to the
// lower end), without the library calls std::floor and std::ceil take on
// the x86-64 baseline: the resampling finds millions of box edges and
// texel places.
#ifndef TOOLS_ENVMAP_INT_ROUNDING_H
#define TOOLS_ENVMAP_INT_ROUNDING_H

namespace envmap {

inline double in_int_range(double v) { return v > -1e9 ? (v < 1e9 ? v : 1e9) : -1e9; }

inline int floor_int(double v) {
    v = in_int_range(v);
    const int i = int(v);
    return i - (double(i) > v);
}

inline int ceil_int(double v) {
    v = in_int_range(v);
    const int i = int(v);
    return i + (double(i) < v);
}

}  // namespace envmap

#endif
