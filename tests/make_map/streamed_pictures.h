// Pictures handed to the conversion row by row, as a decoder would, for
// testing the conversion without any file format.
#ifndef TESTS_MAKE_MAP_STREAMED_PICTURES_H
#define TESTS_MAKE_MAP_STREAMED_PICTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion.h"

namespace make_map_test {

// A picture kept whole: width x height pixels of R, G, B, A, top row
// first, as 8-bit sRGB or as linear floats.
template <typename Sample>
struct Rgba {
    int width = 0, height = 0;
    std::vector<Sample> pixels;
    Sample *at(int x, int y) { return pixels.data() + (size_t(y) * width + x) * 4; }
    const Sample *at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};
using Rgba8 = Rgba<uint8_t>;
using RgbaLinear = Rgba<float>;

// From the R, G, B pictures of direction_pictures.h, alpha opaque.
Rgba8 with_alpha(const std::vector<uint8_t> &rgb, int width, int height);
RgbaLinear with_alpha(const std::vector<float> &rgb, int width, int height);

// The stored picture that EXIF orientation turns into upright.
template <typename Sample>
Rgba<Sample> stored_for(const Rgba<Sample> &upright, int orientation);

// A decode step handing over the picture's rows in order, with these
// header fields; rows beyond lastRow (if >= 0) are never handed over and
// the step then fails as a truncated file would.
envmap::DecodeStep stream(const Rgba8 &picture, int orientation = 1, int lastRow = -1);
envmap::DecodeStep stream(const RgbaLinear &picture, double linearScale = 1, int orientation = 1);
// The same, each row handed over in parts, as interlaced passes or tiles
// are: its columns x = r (mod step), r from step - 1 down to 0, in parts
// of at most span pixels; the rows from the last up.
envmap::DecodeStep stream_in_parts(const Rgba8 &picture, int orientation, int step, int span);
envmap::DecodeStep stream_in_parts(const RgbaLinear &picture, int orientation, int step, int span);

// A decode step that makes each row only when it is handed over, so that
// nothing holds the whole picture: pixel(x, y, rgba) fills one pixel.
envmap::DecodeStep stream_made(int width, int height,
                               const std::function<void(int x, int y, float *rgba)> &pixel);

// A bright, grainy HDR panorama's pixel (x, y), for stream_made: hashed
// noise, 40 times as bright in the top 200 rows.
void grainy_bright_pixel(int x, int y, float *rgba);

// Converts; fails the test on an error.
std::vector<uint8_t> convert(const envmap::DecodeStep &decode, const envmap::ConvertOptions &options,
                             envmap::ConvertReport *report = nullptr);

}  // namespace make_map_test

#endif
