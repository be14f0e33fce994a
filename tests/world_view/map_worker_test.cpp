// The worker that makes maps and panoramas off the window's thread: what it
// makes is what the held world makes for the same request, and of requests
// that pile up it makes the latest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "city_world.h"
#include "picture_writers.h"
#include "projection.h"
#include "srgb.h"
#include "map_worker.h"

using world_view::MapRequest;
using world_view::MapWorker;
using world_view::PanoramaRequest;

namespace {

// The city as a small panorama PNG, decoded once for all the tests.
std::shared_ptr<const envmap::HeldWorld> city() {
    // The lambda runs on the first call only, and later calls share its result. EXPECT does not
    // stop the lambda, so a failed load can leave a null pointer here for good; the tests
    // therefore assert city() before using it.
    static std::shared_ptr<const envmap::HeldWorld> world = [] {
        constexpr int kWidth = 512, kHeight = 256;
        envmap::Bytes rgb(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Samples are taken at pixel centres: across 512 columns, u runs from 0.5/512 to
                // 511.5/512 and never lands on the seam at 0 or 1.
                const envmap::Vec c = envmap::city_colour(
                    envmap::equirect_direction((x + 0.5) / kWidth, (y + 0.5) / kHeight));
                uint8_t *out = rgb.data() + (size_t(y) * kWidth + x) * 3;
                out[0] = envmap::to_code(c.x);
                out[1] = envmap::to_code(c.y);
                out[2] = envmap::to_code(c.z);
            }
        // A writable array, because mkstemp replaces the X's in place with the name it creates.
        char path[] = "/tmp/world_view_city_XXXXXX";
        const int fd = mkstemp(path);
        const envmap::Bytes png = envmap::encode_png(rgb, kWidth, kHeight);
        EXPECT_EQ(write(fd, png.data(), png.size()), ssize_t(png.size()));
        close(fd);
        std::unique_ptr<envmap::HeldWorld> loaded;
        const std::string error = envmap::HeldWorld::load(path, envmap::ConvertOptions(), &loaded);
        // The file goes before any map is made, so the tests depend on the held world needing
        // nothing more from disk.
        std::remove(path);
        EXPECT_EQ(error, "");
        return std::shared_ptr<const envmap::HeldWorld>(std::move(loaded));
    }();
    return world;
}

envmap::ConvertOptions view(double yaw, double ev = 0) {
    envmap::ConvertOptions options;
    options.exposure = envmap::Exposure::Fixed;
    options.ev = ev;
    options.yawDegrees = yaw;
    return options;
}

// Polls take until its result tests true. The result type must also be default-constructible,
// since an empty one is returned on timeout; callers assert on it to stop the test there.
template <typename Take>
auto wait_for(Take take) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (auto made = take()) return made;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "nothing made within a minute";
            return decltype(take())();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

TEST(MapWorker, MakesWhatTheWorldMakesForTheSameRequest) {
    ASSERT_TRUE(city());
    MapWorker worker;
    // Each map is taken before the next request goes in, so none can be superseded by a later one.
    for (bool quick : {false, true}) {
        worker.request(MapRequest{city(), view(90, -1), quick});
        const auto made = wait_for([&] { return worker.take_map(); });
        ASSERT_TRUE(made);
        EXPECT_EQ(made->error, "");
        std::vector<uint8_t> direct;
        ASSERT_EQ(quick ? city()->quick_sphere_map(view(90, -1), &direct)
                        : city()->sphere_map(view(90, -1), &direct),
                  "");
        // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors.
        EXPECT_TRUE(made->bytes == direct) << (quick ? "quick" : "full") << " map";
    }
    worker.request(PanoramaRequest{city(), 256, 0.5});
    const auto panorama = wait_for([&] { return worker.take_panorama(); });
    ASSERT_TRUE(panorama);
    std::vector<uint8_t> direct;
    ASSERT_EQ(city()->panorama(256, 0.5, &direct), "");
    EXPECT_TRUE(panorama->bytes == direct);
    EXPECT_FALSE(worker.busy());
}

TEST(MapWorker, OfRequestsThatPileUpMakesTheLatest) {
    ASSERT_TRUE(city());
    MapWorker worker;
    // 37 requests, with no wait between them. Steps of 10 are exact in a double, so the last yaw
    // is exactly 180, as the equality check below needs.
    for (double yaw = -180; yaw <= 180; yaw += 10) worker.request(MapRequest{city(), view(yaw), false});
    EXPECT_TRUE(worker.busy());
    // Whatever was made on the way, the last map made is the last asked for.
    std::optional<world_view::Made<MapRequest>> last;
    // Nothing is taken after the loop, so this relies on busy() staying true until the finished
    // map has been taken. Each map taken replaces the one before.
    while (worker.busy())
        if (auto made = worker.take_map()) last = std::move(made);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->request.options.yawDegrees, 180);
    std::vector<uint8_t> direct;
    ASSERT_EQ(city()->sphere_map(view(180), &direct), "");
    EXPECT_TRUE(last->bytes == direct);
}
