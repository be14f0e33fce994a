// Detail finer than a texel gives its mean colour: panoramas of one-pixel
// black and white stripes, across and along, agree with the brute-force
// mean, and every texel whose exact mean is the grey of half the light of
// white is sRGB 188 or within a step of it (two across the rim).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "brute_force.h"
#include "streamed_pictures.h"

namespace make_map_test {
namespace {

TEST(Averaging, OnePixelStripesBecomeTheirExactMean) {
    // Texels of about 5 stripes across at the map's centre: many of them
    // hold a part of a stripe more of one colour than of the other, which
    // the brute force sees only with many samples to a stripe. So it reads
    // every fifth texel each way, and the outer ones, where a texel may be
    // narrower than a stripe and its exact mean not grey at all.
    constexpr int kWidth = 1024, kHeight = 512, kSize = 128, kSamples = 160, kRimSamples = 192;
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "stripes along the meridians" : "stripes along the parallels");
        Rgba8 picture;
        picture.width = kWidth, picture.height = kHeight;
        picture.pixels.resize(size_t(kWidth) * kHeight * 4, 255);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) std::fill_n(picture.at(x, y), 3, ((columns ? x : y) % 2) ? 255 : 0);
        const Panorama panorama = [&](int x, int y, float *rgba) {
            std::fill_n(rgba, 3, picture.at(x, y)[0] ? 1.0f : 0.0f);
            rgba[3] = 1;
        };
        envmap::ConvertOptions options;
        options.size = kSize;
        options.exposure = envmap::Exposure::Fixed;
        const std::vector<uint8_t> map = convert(stream(picture), options);
        Window sparse;
        sparse.first = 2, sparse.step = 5;
        const std::vector<double> inner = brute_force_map(panorama, kWidth, kHeight, kSize, kSamples, sparse);
        const std::vector<double> outer = brute_force_rim(panorama, kWidth, kHeight, kSize, kRimSamples);
        const Agreement agreement = compare(map, inner, kSize, 0);
        // Texels wholly inside the disc, and those across its rim, which
        // blend the part inside with the colour straight ahead, the mean
        // of the outermost ring read texel by texel.
        int grey = 0, lowest[2] = {255, 255}, highest[2] = {0, 0};
        for (int row = 0; row < kSize; ++row)
            for (int column = 0; column < kSize; ++column) {
                const size_t texel = size_t(row) * kSize + column;
                const double exact = outer[texel * 3] >= 0 ? outer[texel * 3] : inner[texel * 3];
                if (!(std::fabs(exact - 0.5) < 0.003)) continue;
                ++grey;
                auto far_edge = [](int i) {
                    return std::max(std::fabs(2.0 * i / kSize - 1), std::fabs(2.0 * (i + 1) / kSize - 1));
                };
                const double x = far_edge(column), y = far_edge(row);
                const int across = x * x + y * y > 1, code = map[texel * 4 + 1];
                lowest[across] = std::min(lowest[across], code), highest[across] = std::max(highest[across], code);
            }
        std::printf("%s: mean difference %.3f sRGB steps, 99th percentile %d; %d texels of grey: %d to %d inside, "
                    "%d to %d across the rim\n",
                    columns ? "columns" : "rows", agreement.mean, agreement.percentile99, grey, lowest[0], highest[0],
                    lowest[1], highest[1]);
        EXPECT_LT(agreement.mean, 0.2);
        EXPECT_LE(agreement.percentile99, 2);
        EXPECT_GT(grey, 100);
        EXPECT_GE(lowest[0], 187);
        EXPECT_LE(highest[0], 189);
        EXPECT_GE(lowest[1], 186);
        EXPECT_LE(highest[1], 190);
    }
}

}  // namespace
}  // namespace make_map_test
