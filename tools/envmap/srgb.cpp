#include "srgb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace envmap {

namespace {

double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

std::array<float, 256> make_table() {
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = float(decode(code / 255.0));
    return table;
}

}  // namespace

const float *srgb_to_linear_table() {
    static const std::array<float, 256> table = make_table();
    return table.data();
}

uint8_t linear_to_srgb(double linear) {
    if (!(linear > 0.0)) return 0;  // also NaN
    if (linear >= 1.0) return 255;
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return to_code(v);
}

uint8_t to_code(double encoded) {
    return uint8_t(std::lround(std::min(1.0, std::max(0.0, encoded)) * 255.0));
}

}  // namespace envmap
