// A decoded picture, top row first, left to right.
#ifndef TOOLS_ENVMAP_PICTURE_H
#define TOOLS_ENVMAP_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace envmap {

// Pictures with more pixels than this are refused from their header,
// before any decoding: 2^28, a 16384 x 16384 picture.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> srgb;  // R, G, B per pixel: 8-bit sRGB pictures
    std::vector<float> linear;  // R, G, B per pixel: linear-light pictures (HDR)
    bool is_linear() const { return !linear.empty(); }
};

// A picture or the reason there is none.
struct Loaded {
    Picture picture;
    std::string error;  // empty on success
};

// The refusal text for a header that claims too many pixels, or "".
std::string size_refusal(uint64_t width, uint64_t height);

}  // namespace envmap

#endif
