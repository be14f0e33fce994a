// The converter benchmarks' panorama: an equirect picture like a photograph,
// with detail and noise at every scale (clouds in a graded sky, hills, a
// tiled ground, grain in every pixel), so that neither a decoder nor a
// resampler sees flat colour. The same picture at any size.
#ifndef BENCH_BENCH_PANORAMA_H
#define BENCH_BENCH_PANORAMA_H

#include <vector>

#include "picture_writers.h"

// R, G, B sRGB bytes, top row first.
envmap::Bytes photo_like_panorama(int width, int height);

// The same in linear light, R, G, B floats, with a sun of value 50 and a
// radius of 1 degree added, as an HDR photograph would hold it.
std::vector<float> photo_like_panorama_linear(int width, int height);

#endif
