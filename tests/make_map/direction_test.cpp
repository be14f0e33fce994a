// Every projection, read from each file format, converted into sphere maps
// whose texels are checked against the mean colour the sphere-map rule
// gives their footprint; the sources' colours encode direction, so a
// picture read upside down, mirrored or with faces out of place fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "direction_pictures.h"
#include "load_picture.h"
#include "picture_writers.h"
#include "sphere_map.h"

namespace make_map_test {
namespace {

enum class Format { Png, Jpeg, Hdr, Tga };

struct Case {
    const char *name;
    Layout layout;
    envmap::Kind kind;  // what make_map is asked for
    int width, height;
    Format format;
    int size;
    int interiorTolerance, rimTolerance;  // in 8-bit sRGB steps
};

// Tolerances from measurement (the test prints the largest differences):
// 1 step inside, 3 to 4 at the rim, where a texel's footprint is a long
// sliver that the resampling averages a little wider. Two sources are
// coarse near black, where an sRGB step is a tiny amount of light: the HDR
// picture's shared exponent stores a dark channel beside a bright one to
// half a step of the bright one (up to 5 steps off), and a mirror ball's
// own rim, which holds straight ahead, spans a wide angle per pixel (up to
// 9 steps off in the colour straight ahead).
const Case kCases[] = {
    {"equirect_png", Layout::Equirect, envmap::Kind::Auto, 1024, 512, Format::Png, 64, 2, 6},
    {"equirect_png_large_map", Layout::Equirect, envmap::Kind::Auto, 1024, 512, Format::Png, 256, 2, 6},
    {"equirect_jpeg", Layout::Equirect, envmap::Kind::Equirect, 1024, 512, Format::Jpeg, 64, 3, 6},
    {"equirect_hdr", Layout::Equirect, envmap::Kind::Auto, 1024, 512, Format::Hdr, 64, 6, 6},
    {"equirect_tga", Layout::Equirect, envmap::Kind::Auto, 512, 256, Format::Tga, 64, 2, 6},
    {"horizontal_cross", Layout::HorizontalCross, envmap::Kind::Auto, 512, 384, Format::Png, 64, 2, 6},
    {"vertical_cross", Layout::VerticalCross, envmap::Kind::Cross, 384, 512, Format::Png, 64, 2, 6},
    {"angular", Layout::Angular, envmap::Kind::Angular, 512, 512, Format::Png, 64, 2, 6},
    {"mirror_ball", Layout::MirrorBall, envmap::Kind::Auto, 512, 512, Format::Png, 64, 2, 10},
};

// Test names show the case's name, not its bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

constexpr float kHdrGain = 4;       // the HDR picture is 4 times too bright...
constexpr double kHdrExposure = -2; // ...and converted at -2 EV

envmap::Bytes encode(const Case &c) {
    if (c.format == Format::Hdr)
        return envmap::encode_hdr(direction_picture_linear(c.layout, c.width, c.height, kHdrGain),
                                  c.width, c.height);
    const std::vector<uint8_t> rgb = direction_picture_srgb(c.layout, c.width, c.height);
    if (c.format == Format::Png) return envmap::encode_png(rgb, c.width, c.height);
    if (c.format == Format::Jpeg) return envmap::encode_jpeg(rgb, c.width, c.height, 98);
    return envmap::encode_tga(rgb, c.width, c.height);
}

class DirectionTest : public testing::TestWithParam<Case> {};

TEST_P(DirectionTest, EveryTexelShowsItsFootprintsColour) {
    const Case &c = GetParam();
    const envmap::Bytes file = encode(c);
    const envmap::Loaded loaded = envmap::load_picture_bytes(file.data(), file.size(), "picture.tga");
    ASSERT_EQ(loaded.error, "");
    envmap::Projection projection;
    std::string error;
    ASSERT_TRUE(envmap::choose_projection(c.kind, loaded.picture.width, loaded.picture.height,
                                          &projection, &error))
        << error;
    const std::vector<uint8_t> map = envmap::render_sphere_map(
        loaded.picture, projection, c.size, c.format == Format::Hdr ? kHdrExposure : 0);
    const std::vector<uint8_t> expected = expected_map(c.size);
    ASSERT_EQ(map.size(), size_t(c.size) * c.size * 4);

    int worstInterior = 0, worstRim = 0;
    for (int row = 0; row < c.size; ++row)
        for (int column = 0; column < c.size; ++column) {
            const uint8_t *got = map.data() + (size_t(row) * c.size + column) * 4;
            const uint8_t *want = expected.data() + (size_t(row) * c.size + column) * 3;
            const int error = std::max({std::abs(got[2] - want[0]), std::abs(got[1] - want[1]),
                                        std::abs(got[0] - want[2])});
            // The rim: texels outside the disc or within two texels of its edge.
            const double x = 2 * (column + 0.5) / c.size - 1, y = 2 * (row + 0.5) / c.size - 1;
            const bool rim = (1 - std::hypot(x, y)) * c.size / 2 < 2;
            int &worst = rim ? worstRim : worstInterior;
            worst = std::max(worst, error);
            EXPECT_LE(error, rim ? c.rimTolerance : c.interiorTolerance)
                << "texel (" << column << ", " << row << ") holds " << int(got[2]) << ", "
                << int(got[1]) << ", " << int(got[0]) << " instead of " << int(want[0]) << ", "
                << int(want[1]) << ", " << int(want[2]);
            if (HasFailure()) return;
        }
    std::printf("%s: largest difference %d inside, %d at the rim\n", c.name, worstInterior, worstRim);
}

INSTANTIATE_TEST_SUITE_P(Projections, DirectionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
}  // namespace make_map_test
