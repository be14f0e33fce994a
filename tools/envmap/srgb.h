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

// The nearest 8-bit code of a value already encoded (0 to 1, clamped; NaN
// gives 0).
uint8_t to_code(double encoded);

}  // namespace envmap

#endif
