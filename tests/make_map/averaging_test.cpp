// Detail finer than a texel gives its mean colour: panoramas of one-pixel
// black and white stripes, across and along, become an even grey of sRGB
// 188 (half the light of white), rim included.
#include <gtest/gtest.h>

#include <algorithm>

#include "projection.h"
#include "load_picture.h"
#include "sphere_map.h"

namespace {

envmap::Picture stripes(int width, int height, bool columns) {
    envmap::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.srgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = ((columns ? x : y) % 2) ? 255 : 0;
            std::fill_n(picture.srgb.begin() + (size_t(y) * width + x) * 3, 3, v);
        }
    return picture;
}

TEST(Averaging, OnePixelStripesBecomeEvenGrey) {
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "stripes along the meridians" : "stripes along the parallels");
        const envmap::Picture picture = stripes(2048, 1024, columns);
        envmap::Projection projection;
        std::string error;
        ASSERT_TRUE(envmap::choose_projection(envmap::Kind::Auto, 2048, 1024, &projection, &error));
        const std::vector<uint8_t> map = envmap::render_sphere_map(picture, projection, 256, 0);
        int lowest = 255, highest = 0;
        for (size_t i = 0; i < map.size(); i += 4)
            for (int c = 0; c < 3; ++c) {
                lowest = std::min<int>(lowest, map[i + c]);
                highest = std::max<int>(highest, map[i + c]);
            }
        std::printf("%s: %d to %d\n", columns ? "columns" : "rows", lowest, highest);
        EXPECT_GE(lowest, 188 - 3);
        EXPECT_LE(highest, 188 + 3);
    }
}

}  // namespace
