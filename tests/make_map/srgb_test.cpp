// The sRGB encoding by table gives the code the formula rounds to.
#include <gtest/gtest.h>

#include <cmath>

#include "srgb.h"

namespace {

// The reference: the two pieces of the sRGB curve, scaled to 255 and rounded to the nearest code.
// Linear 0.5 takes the power branch, gives about 0.7354, then 187.5 and code 188.
int by_formula(double linear) {
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(v * 255));
}

TEST(Srgb, TableEncodingMatchesTheFormula) {
    int mismatches = 0;
    for (int i = 0; i <= 1000000; ++i) {
        const double linear = i / 1000000.0;
        // Counted rather than expected one by one, so a wrong table gives one failure and not
        // thousands.
        mismatches += envmap::linear_to_srgb(linear) != by_formula(linear);
    }
    EXPECT_EQ(mismatches, 0);
    // Either side of each code's boundary, and each code's own value.
    for (int code = 0; code < 256; ++code) {
        const double linear = envmap::srgb_to_linear(uint8_t(code));
        EXPECT_EQ(envmap::linear_to_srgb(linear), code);
        if (code < 255) {
            const double v = (code + 0.5) / 255;
            // The curve inverted at the point halfway between two codes. For code 0, v is 0.5 /
            // 255, about 0.00196, on the straight piece, so the boundary lies near 0.000152.
            const double boundary = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            EXPECT_EQ(envmap::linear_to_srgb(boundary * (1 - 1e-9)), code);
            EXPECT_EQ(envmap::linear_to_srgb(boundary * (1 + 1e-9)), code + 1);
        }
    }
}

TEST(Srgb, OutOfRangeValuesClamp) {
    EXPECT_EQ(envmap::linear_to_srgb(-1), 0);
    EXPECT_EQ(envmap::linear_to_srgb(std::nan("")), 0);
    EXPECT_EQ(envmap::linear_to_srgb(1), 255);
    EXPECT_EQ(envmap::linear_to_srgb(1e30), 255);
    EXPECT_EQ(envmap::linear_to_srgb(HUGE_VAL), 255);
}

}  // namespace
