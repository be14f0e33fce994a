// Encoders for the pictures make_map reads, used to make the sample
// panorama and the pictures the tests, fuzzer and benchmark convert.
#ifndef TOOLS_ENVMAP_PICTURE_WRITERS_H
#define TOOLS_ENVMAP_PICTURE_WRITERS_H

#include <cstdint>
#include <functional>
#include <vector>

namespace envmap {

using Bytes = std::vector<uint8_t>;

// rgb: width x height pixels of R, G, B bytes, top row first. Empty on
// failure.
Bytes encode_png(const Bytes &rgb, int width, int height);

// A PNG of channels bytes per pixel: 1 grey, 3 R, G, B, 4 R, G, B, A. row(y,
// out) fills the width * channels bytes of row y, top row first; rows are
// asked for in order, each once. Empty on failure.
Bytes encode_png_rows(int width, int height, int channels,
                      const std::function<void(int y, uint8_t *out)> &row);
Bytes encode_jpeg(const Bytes &rgb, int width, int height, int quality);

// linear: R, G, B floats per pixel, top row first; scanlines run-length
// encoded when runLength is set (and the width allows it), flat otherwise.
Bytes encode_hdr(const std::vector<float> &linear, int width, int height, bool runLength = true);

}  // namespace envmap

#endif
