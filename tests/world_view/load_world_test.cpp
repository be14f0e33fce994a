// A folder of six cube faces as world_view loads it: --faces orders files
// whose names tell no face, --up-turn and --down-turn turn those faces, as
// make_map takes them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "held_world.h"
#include "options.h"
#include "picture_writers.h"
#include "load_world.h"

namespace {

constexpr int kSide = 16;

// A scratch folder of its own, removed with what it holds.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/load_world_test.XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }
    void write(const std::string &name, const envmap::Bytes &bytes) const {
        FILE *file = std::fopen((path_ + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        EXPECT_EQ(std::fclose(file), 0);
    }

private:
    std::string path_;
};

// Face f's PNG: its own red, green across and blue down, so that a face
// in the wrong place or turned shows in the map.
envmap::Bytes face_png(int face) {
    envmap::Bytes rgb(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t *pixel = &rgb[(size_t(y) * kSide + x) * 3];
            pixel[0] = uint8_t(40 * face + 20);
            pixel[1] = uint8_t(x * 255 / (kSide - 1));
            pixel[2] = uint8_t(y * 255 / (kSide - 1));
        }
    return envmap::encode_png(rgb, kSide, kSide);
}

// The map of the world loaded from folder with options; fails the test
// when it does not load.
std::vector<uint8_t> map_of(const std::string &folder, const world_view::Options &options) {
    std::shared_ptr<const envmap::HeldWorld> world;
    const std::string error = world_view::load_world(folder, options, &world);
    EXPECT_EQ(error, "") << folder;
    std::vector<uint8_t> map;
    if (world) {
        EXPECT_EQ(world->sphere_map(options.convert, &map), "");
    }
    return map;
}

world_view::Options turned(int up, int down) {
    world_view::Options options;
    options.convert.size = world_view::kMapSize;
    options.cube.turns = {up, down};
    return options;
}

TEST(LoadWorld, AFolderOfFacesIsTakenInTheOrderAndTurnsGiven) {
    const char *names[envmap::kCubeFaces] = {"px", "nx", "py", "ny", "pz", "nz"};
    // The numbered files hold, in turn, the faces -z, +y, +x, -y, +z, -x.
    const std::array<int, envmap::kCubeFaces> order = {5, 2, 0, 3, 4, 1};
    const Folder named, numbered;
    ASSERT_FALSE(named.path().empty());
    ASSERT_FALSE(numbered.path().empty());
    for (int face = 0; face < envmap::kCubeFaces; ++face) named.write(names[face] + std::string(".png"), face_png(face));
    for (int i = 0; i < envmap::kCubeFaces; ++i) numbered.write(std::to_string(i) + ".png", face_png(order[size_t(i)]));

    for (const auto &turns : {std::array<int, 2>{0, 0}, {1, 3}, {2, 0}}) {
        SCOPED_TRACE(std::to_string(turns[0]) + " " + std::to_string(turns[1]));
        world_view::Options byName = turned(turns[0], turns[1]), byOrder = byName;
        byOrder.cube.order = order;
        const std::vector<uint8_t> expected = map_of(named.path(), byName);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(map_of(numbered.path(), byOrder), expected);
        if (turns[0] != 0) {
            EXPECT_NE(map_of(named.path(), turned(0, turns[1])), expected) << "the up turn unused";
        }
    }

    // Without the order the numbers tell no face, and the message says how
    // to give one.
    std::shared_ptr<const envmap::HeldWorld> world;
    const std::string error = world_view::load_world(numbered.path(), turned(-1, -1), &world);
    EXPECT_NE(error.find("the names do not make one set of six faces"), std::string::npos) << error;
    EXPECT_NE(error.find("--faces"), std::string::npos) << error;
    EXPECT_EQ(world, nullptr);
}

}  // namespace
