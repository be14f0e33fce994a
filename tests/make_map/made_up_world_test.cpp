// Without --from, make_map writes the map of its made-up world exactly as
// it always has; and that world drawn as a panorama (make_panorama) and
// converted gives the same map, which ties the panorama's directions to
// the sphere map's.
#include <gtest/gtest.h>

#include <cmath>

#include "read_tga_file.h"
#include "run_make_map.h"
#include "tga.h"

namespace make_map_test {
namespace {

uint64_t fnv1a(const std::string &bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
    return hash;
}

TEST(MadeUpWorld, ByteForByteAsBefore) {
    const Scratch dir;
    ASSERT_EQ(run_make_map(dir, "").status, 0);
    ASSERT_EQ(run_make_map(dir, "--size 256 same.tga").status, 0);
    const std::string map = read_file(dir.file("map.tga"));
    // Recorded from make_map before it could convert pictures.
    EXPECT_EQ(map.size(), 131630u);
    EXPECT_EQ(fnv1a(map), 0x224e3d14131de67cu);
    EXPECT_EQ(read_file(dir.file("same.tga")), map);
}

TEST(MadeUpWorld, OtherSizes) {
    const Scratch dir;
    for (int size : {16, 512}) {
        ASSERT_EQ(run_make_map(dir, "--size " + std::to_string(size) + " m.tga").status, 0);
        ImagePtr image = read_tga_file(dir.file("m.tga"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, size);
        EXPECT_EQ(image->height, size);
        EXPECT_EQ(image->components, 4);
    }
}

TEST(MadeUpWorld, ItsPanoramaConvertsToTheSameMap) {
    const Scratch dir;
    ASSERT_EQ(std::system((quoted(MAKE_PANORAMA_PATH) + " " + quoted(dir.file("world.png"))).c_str()), 0);
    ASSERT_EQ(run_make_map(dir, "made.tga").status, 0);
    const Outcome run = run_make_map(dir, "--from world.png converted.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    ImagePtr made = read_tga_file(dir.file("made.tga"));
    ImagePtr converted = read_tga_file(dir.file("converted.tga"));
    ASSERT_TRUE(made && converted);
    // Inside the disc (the made-up map continues its rim outwards, the
    // converter holds the colour straight ahead); edges blur differently,
    // so compare the mean difference and how many texels differ a lot.
    double total = 0;
    int count = 0, far = 0;
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            const double x = (column + 0.5) / 128 - 1, y = (row + 0.5) / 128 - 1;
            if (std::hypot(x, y) > 0.97) continue;
            const size_t at = (size_t(row) * 256 + column) * 4;
            for (int c = 0; c < 3; ++c) {
                const int difference = std::abs(made->pixels[at + c] - converted->pixels[at + c]);
                total += difference;
                far += difference > 40;
            }
            ++count;
        }
    const double mean = total / (3 * count);
    std::printf("mean difference %.2f, %d of %d values more than 40 apart\n", mean, far, 3 * count);
    EXPECT_LT(mean, 3.0);
    EXPECT_LT(far, 3 * count / 50);
}

}  // namespace
}  // namespace make_map_test
