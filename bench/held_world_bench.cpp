// The viewer's world held in memory: a map made again for a new view at
// 256, full and quick, and the background's panorama, from a 2048 x 1024
// and an 8192 x 4096 photo-like panorama loaded once from JPEG. Each
// iteration turns the view by another 7 degrees, as an orbit would.
//   cmake --build build-bench --target held_world_bench
//   taskset -c 10,11 build-bench/bench/held_world_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_panorama.h"
#include "held_world.h"
#include "output_file.h"
#include "picture_writers.h"

namespace {

// The world of a width x width / 2 JPEG, written once to a temporary file
// and loaded.
const envmap::HeldWorld &world(int width) {
    static std::map<int, std::unique_ptr<envmap::HeldWorld>> worlds;
    std::unique_ptr<envmap::HeldWorld> &held = worlds[width];
    if (!held) {
        char path[] = "/tmp/held_world_bench_XXXXXX.jpg";
        const int fd = mkstemps(path, 4);
        if (fd < 0) std::abort();
        close(fd);
        std::string reason;
        const envmap::Bytes jpeg = envmap::encode_jpeg(photo_like_panorama(width, width / 2), width, width / 2, 90);
        if (!write_file_atomically(path, jpeg, &reason)) std::abort();
        const std::string error = envmap::HeldWorld::load(path, envmap::ConvertOptions(), &held);
        unlink(path);
        if (!error.empty()) std::abort();
    }
    return *held;
}

template <class Make>
void remade(benchmark::State &state, const Make &make) {
    const envmap::HeldWorld &held = world(int(state.range(0)));
    envmap::ConvertOptions options;
    options.exposure = envmap::Exposure::Fixed;
    options.ev = held.report().ev;
    std::vector<uint8_t> map;
    for (auto _ : state) {
        options.yawDegrees += 7;
        const std::string error = make(held, options, &map);
        if (!error.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(map.data());
    }
}

void BM_FullMap(benchmark::State &state) {
    remade(state, [](const envmap::HeldWorld &held, const envmap::ConvertOptions &options, std::vector<uint8_t> *map) {
        return held.sphere_map(options, map);
    });
}

void BM_QuickMap(benchmark::State &state) {
    remade(state, [](const envmap::HeldWorld &held, const envmap::ConvertOptions &options, std::vector<uint8_t> *map) {
        return held.quick_sphere_map(options, map);
    });
}

// The background at half the picture's width, as after a change of exposure.
void BM_Panorama(benchmark::State &state) {
    remade(state, [&](const envmap::HeldWorld &held, const envmap::ConvertOptions &options, std::vector<uint8_t> *map) {
        return held.panorama(int(state.range(0)) / 2, options.ev, map);
    });
}

}  // namespace

BENCHMARK(BM_FullMap)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickMap)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Panorama)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
