#include "srgb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace envmap {

namespace {

double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double encode(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

std::array<float, 256> make_table() {
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = float(decode(code / 255.0));
    return table;
}

// The encoding by table: the linear value at which each code gives way to
// the next, and for a fine even grid of linear values the code at each
// grid point, from which at most a few steps up reach the nearest code.
constexpr int kGrid = 4096;

struct EncodeTable {
    double above[256];         // code c is nearest below above[c]
    uint8_t start[kGrid + 1];  // the code at linear value i / kGrid
};

EncodeTable make_encode_table() {
    EncodeTable table{};
    for (int code = 0; code < 255; ++code) {
        // The linear value whose encoding lies halfway between the codes.
        double low = 0, high = 1;
        const double half = (code + 0.5) / 255.0;
        for (int step = 0; step < 60; ++step) {
            const double middle = (low + high) / 2;
            (encode(middle) < half ? low : high) = middle;
        }
        table.above[code] = high;
    }
    table.above[255] = HUGE_VAL;
    int code = 0;
    for (int i = 0; i <= kGrid; ++i) {
        while (double(i) / kGrid >= table.above[code]) ++code;
        table.start[i] = uint8_t(code);
    }
    return table;
}

}  // namespace

const float *srgb_to_linear_table() {
    static const std::array<float, 256> table = make_table();
    return table.data();
}

uint8_t linear_to_srgb(double linear) {
    static const EncodeTable table = make_encode_table();
    if (!(linear > 0.0)) return 0;  // also NaN
    if (linear >= 1.0) return 255;
    int code = table.start[int(linear * kGrid)];
    while (linear >= table.above[code]) ++code;
    return uint8_t(code);
}

uint8_t to_code(double encoded) {
    return uint8_t(std::lround(std::min(1.0, std::max(0.0, encoded)) * 255.0));
}

}  // namespace envmap
