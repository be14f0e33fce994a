// make_map's conversion of an 8192 x 4096 panorama into the 256 x 256
// sphere map: the resampling alone (pyramid and texels) from a decoded
// picture, the decoding alone, and the whole conversion from JPEG and PNG
// bytes in memory.
//   cmake --build build --target map_bench
//   build/bench/map_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include "bench_panorama.h"
#include "load_picture.h"
#include "picture_writers.h"
#include "projection.h"
#include "sphere_map.h"

namespace {

constexpr int kWidth = 8192, kHeight = 4096, kMapSize = 256;

// The photo-like panorama, decoded.
const envmap::Picture &panorama() {
    // Drawn on the first call and kept until the process ends. The benchmarks reach it before
    // their timed loops, so drawing the panorama is not part of any figure.
    static const envmap::Picture picture = [] {
        envmap::Picture p;
        p.width = kWidth;
        p.height = kHeight;
        p.srgb = photo_like_panorama(kWidth, kHeight);
        return p;
    }();
    return picture;
}

// Chosen for kWidth x kHeight, which is also the size of the encoded files, so it fits the decoded
// picture and the loaded ones alike.
envmap::Projection equirect() {
    envmap::Projection projection;
    std::string error;
    envmap::choose_projection(envmap::Kind::Equirect, kWidth, kHeight, &projection, &error);
    return projection;
}

void BM_ResampleDecodedPanorama(benchmark::State &state) {
    const envmap::Picture &picture = panorama();
    const envmap::Projection projection = equirect();
    for (auto _ : state)
        benchmark::DoNotOptimize(envmap::render_sphere_map(picture, projection, kMapSize, 0));
    // Counts source pixels, not map texels: 33.55 million per iteration, which kIsRate divides by
    // the elapsed time. An iteration of 100 ms therefore shows about 336 Mpx/s.
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

const envmap::Bytes &jpeg_file() {
    // Encoded once, when the benchmark's argument is evaluated, so encoding stays outside the
    // timing.
    static const envmap::Bytes jpeg = envmap::encode_jpeg(panorama().srgb, kWidth, kHeight, 90);
    return jpeg;
}

const envmap::Bytes &png_file() {
    static const envmap::Bytes png = envmap::encode_png(panorama().srgb, kWidth, kHeight);
    return png;
}

// Decoding alone, for how the conversion's time divides.
void decode_file(benchmark::State &state, const envmap::Bytes &file) {
    for (auto _ : state) benchmark::DoNotOptimize(envmap::load_picture_bytes(file.data(), file.size(), "bench"));
}

void BM_DecodeJpegPanorama(benchmark::State &state) { decode_file(state, jpeg_file()); }
void BM_DecodePngPanorama(benchmark::State &state) { decode_file(state, png_file()); }

// Decodes and resamples in each iteration, as a conversion does; the projection is chosen
// beforehand because it does not depend on the file's bytes.
void convert_file(benchmark::State &state, const envmap::Bytes &file) {
    const envmap::Projection projection = equirect();
    for (auto _ : state) {
        const envmap::Loaded loaded = envmap::load_picture_bytes(file.data(), file.size(), "bench");
        if (!loaded.error.empty()) {
            state.SkipWithError(loaded.error.c_str());
            // SkipWithError does not leave the loop by itself; without the break a picture that
            // failed to load would go on to render_sphere_map.
            break;
        }
        benchmark::DoNotOptimize(envmap::render_sphere_map(loaded.picture, projection, kMapSize, 0));
    }
}

void BM_ConvertJpegPanorama(benchmark::State &state) { convert_file(state, jpeg_file()); }
void BM_ConvertPngPanorama(benchmark::State &state) { convert_file(state, png_file()); }

}  // namespace

// UseRealTime makes the library judge by wall-clock time rather than the main thread's CPU time,
// so work on other threads would count as elapsed time.
BENCHMARK(BM_ResampleDecodedPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpegPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePngPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertJpegPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPngPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
