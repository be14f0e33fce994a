// A decoded picture, top row first, left to right.
#ifndef TESTS_SUPPORT_PICTURE_H
#define TESTS_SUPPORT_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace envmap {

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

}  // namespace envmap

#endif
