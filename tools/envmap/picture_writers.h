// Encoders for the pictures make_map reads, used to make the sample
// panorama and the pictures the tests, fuzzer and benchmark convert.
#ifndef TOOLS_ENVMAP_PICTURE_WRITERS_H
#define TOOLS_ENVMAP_PICTURE_WRITERS_H

#include <cstdint>
#include <vector>

namespace envmap {

using Bytes = std::vector<uint8_t>;

// rgb: width x height pixels of R, G, B bytes, top row first. Empty on
// failure.
Bytes encode_png(const Bytes &rgb, int width, int height);
Bytes encode_jpeg(const Bytes &rgb, int width, int height, int quality);

// linear: R, G, B floats per pixel, top row first; scanlines run-length
// encoded when runLength is set (and the width allows it), flat otherwise.
Bytes encode_hdr(const std::vector<float> &linear, int width, int height, bool runLength = true);

}  // namespace envmap

#endif
