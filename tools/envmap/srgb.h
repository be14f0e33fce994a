// 8-bit sRGB to linear light and back.
#ifndef TOOLS_ENVMAP_SRGB_H
#define TOOLS_ENVMAP_SRGB_H

#include <cstdint>

namespace envmap {

// Linear value of each 8-bit sRGB code.
const float *srgb_to_linear_table();

inline float srgb_to_linear(uint8_t code) { return srgb_to_linear_table()[code]; }

// The nearest 8-bit sRGB code; values outside [0, 1] are clamped, NaN
// gives 0.
uint8_t linear_to_srgb(double linear);

// Linear colour (r, g, b) as an opaque 8-bit sRGB pixel: R, G, B, A, or
// B, G, R, A as the sphere map stores it.
inline void store_rgba(double r, double g, double b, uint8_t *out) {
    out[0] = linear_to_srgb(r), out[1] = linear_to_srgb(g), out[2] = linear_to_srgb(b), out[3] = 255;
}
inline void store_bgra(double r, double g, double b, uint8_t *out) { store_rgba(b, g, r, out); }

// The nearest 8-bit code of a value already encoded (0 to 1, clamped; NaN
// gives 0).
uint8_t to_code(double encoded);

}  // namespace envmap

#endif
