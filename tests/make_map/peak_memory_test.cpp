// A large picture converts in memory that follows the map's size, not the
// picture's: make_map, a process of its own, reads an 8192 x 4096 PNG and
// JPEG and a 4096 x 2048 HDR (each 96 MiB decoded) into a 64 x 64
// map in less than half of what the decoded picture alone would take.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "picture_writers.h"
#include "run_make_map.h"

namespace make_map_test {
namespace {

// make_map's peak resident size in KiB, run in dir on the file name, or -1
// when it failed.
long peak_kib_converting(const Scratch &dir, const std::string &name) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(MAKE_MAP_PATH, "make_map", "--quiet", "--size", "64", "--from", name.c_str(), "map.tga",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// A smooth panorama with a little grain, as 8-bit R, G, B.
uint8_t sample(int x, int y, int c) {
    return uint8_t((x / 32 + y / 16 + 40 * c + ((x * 7 + y * 13) & 7)) & 0xff);
}

envmap::Bytes rgb_of(int width, int height) {
    envmap::Bytes rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width + x) * 3 + c] = sample(x, y, c);
    return rgb;
}

TEST(PeakMemory, ALargePictureConvertsInAFractionOfItsDecodedSize) {
    struct Case {
        const char *name;
        double decodedMib;  // the decoded picture kept whole
        std::function<envmap::Bytes()> encode;
    };
    const Case cases[] = {
        {"world.png", 8192.0 * 4096 * 3 / (1 << 20),
         [] {
             return envmap::encode_png_rows(8192, 4096, 3, [](int y, uint8_t *out) {
                 for (int x = 0; x < 8192; ++x)
                     for (int c = 0; c < 3; ++c) out[3 * x + c] = sample(x, y, c);
             });
         }},
        {"world.jpg", 8192.0 * 4096 * 3 / (1 << 20), [] { return envmap::encode_jpeg(rgb_of(8192, 4096), 8192, 4096, 80); }},
        {"world.hdr", 4096.0 * 2048 * 3 * 4 / (1 << 20),
         [] {
             std::vector<float> linear(size_t(4096) * 2048 * 3);
             for (size_t i = 0; i < linear.size(); ++i) linear[i] = std::ldexp(float(i % 4093), -10);
             return envmap::encode_hdr(linear, 4096, 2048);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch dir;
        dir.write(c.name, c.encode());
        const long peak = peak_kib_converting(dir, c.name);
        std::printf("%s: peak %.1f MiB, decoded %.0f MiB\n", c.name, peak / 1024.0, c.decodedMib);
        ASSERT_GT(peak, 0) << "make_map failed";
        EXPECT_LT(peak / 1024.0, c.decodedMib / 2);
    }
}

}  // namespace
}  // namespace make_map_test
