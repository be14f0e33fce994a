// The environment-map generator: a 256 x 256, 32-bit, run-length encoded
// file the viewer loads, laid out the way sphere mapping reads it (the
// ground reflected near texture row 0, the sky and sun near the last row).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "read_tga_file.h"
#include "tga.h"
#include "viewer_test_support.h"

namespace {


int image_type(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char header[3] = {};
    in.read(header, 3);
    return (unsigned char)header[2];
}

// Counts pixels (B, G, R bytes) in rows [first, last) that pass test.
template <class Test>
int count(const Image &image, int first, int last, Test test) {
    int n = 0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char *p = image.pixels + (size_t(y) * image.width + x) * 4;
            if (test(p[2], p[1], p[0])) ++n;
        }
    return n;
}

}  // namespace

TEST(MakeMap, WritesTheDefaultFileInTheWorkingDirectory) {
    TempWorkingDirectory dir;
    ASSERT_EQ(std::system(MAKE_MAP_PATH), 0);
    ImagePtr image = read_tga_file("map.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(image_type("map.tga"), 10);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 256);
    EXPECT_EQ(image->components, 4);
    EXPECT_EQ(image->format, GLenum(GL_BGRA_EXT));
}

TEST(MakeMap, ShowsGroundSkyAndSunWhereTheReflectionNeedsThem) {
    TempWorkingDirectory dir;
    const std::string path = dir.path() + "/env.tga";
    ASSERT_EQ(std::system((std::string(MAKE_MAP_PATH) + " " + path).c_str()), 0);
    ImagePtr image = read_tga_file(path);
    ASSERT_TRUE(image);
    auto red = [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; };
    auto lightTile = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    auto blue = [](int r, int g, int b) { return b > 150 && r < 120 && b > g; };
    auto sun = [](int r, int g, int b) { return r > 245 && g > 240 && b > 190; };
    // Ground: both tile colours in the first half of the rows, none below.
    EXPECT_GT(count(*image, 0, 128, red), 1000);
    EXPECT_GT(count(*image, 0, 128, lightTile), 1000);
    EXPECT_EQ(count(*image, 128, 256, red), 0);
    // Sky and sun in the second half only.
    EXPECT_GT(count(*image, 128, 256, blue), 1000);
    EXPECT_EQ(count(*image, 0, 128, blue), 0);
    EXPECT_GT(count(*image, 128, 256, sun), 20);
    EXPECT_EQ(count(*image, 0, 128, sun), 0);
}

TEST(MakeMap, RefusesAPathItCannotWrite) {
    TempWorkingDirectory dir;
    const std::string command = std::string(MAKE_MAP_PATH) + " " + dir.path() +
                                "/missing/env.tga 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}
