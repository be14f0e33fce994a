// A large picture converts in memory that follows the map's size, not the
// picture's: make_map, a process of its own, reads an 8192 x 4096 PNG and
// JPEG and a 4096 x 2048 HDR (each 96 MiB decoded) into a 64 x 64
// map in less than half of what the decoded picture alone would take.
#include <gtest/gtest.h>
#include <sched.h>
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

// Keeps the calling process to the first few of its CPUs, so that every
// program measured starts as many threads (each with its own heap arena)
// however many cores the machine or a parallel test run leaves it.
constexpr int kMeasuredCores = 4;

bool keep_to_measured_cores() {
    cpu_set_t usable, kept;
    if (sched_getaffinity(0, sizeof usable, &usable) != 0) return false;
    CPU_ZERO(&kept);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < kMeasuredCores; ++cpu)
        if (CPU_ISSET(cpu, &usable)) {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// The peak resident size in KiB of program run in dir with arguments, on
// kMeasuredCores CPUs, or -1 when it failed.
long peak_kib_running(const Scratch &dir, const char *program, std::vector<std::string> arguments) {
    std::vector<char *> argv{const_cast<char *>(program)};
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!keep_to_measured_cores() || chdir(dir.path().c_str()) != 0) _exit(127);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// make_map's, converting the file name into a map of the given size.
long peak_kib_converting(const Scratch &dir, const std::string &name, int size = 64) {
    return peak_kib_running(dir, MAKE_MAP_PATH, {"--quiet", "--size", std::to_string(size), "--from", name, "map.tga"});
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

// The viewer's world holds the picture's rows beside the conversion: 3
// bytes a pixel for a JPEG, its quick maps' small reduction, and make_map's
// conversion for each full map.
TEST(PeakMemory, AHeldWorldTakesAboutFourBytesAPixelBeyondTheConversion) {
    const int width = 8192, height = 4096;
    const Scratch dir;
    dir.write("world.jpg", envmap::encode_jpeg(rgb_of(width, height), width, height, 80));
    const long converting = peak_kib_converting(dir, "world.jpg", 256);
    const long holding = peak_kib_running(dir, HOLD_WORLD_PATH, {"world.jpg"});
    std::printf("make_map: peak %.1f MiB; the held world: peak %.1f MiB\n", converting / 1024.0, holding / 1024.0);
    ASSERT_GT(converting, 0) << "make_map failed";
    ASSERT_GT(holding, 0) << "hold_world failed";
    EXPECT_LT((holding - converting) * 1024.0, 4.0 * width * height);
}

}  // namespace
}  // namespace make_map_test
