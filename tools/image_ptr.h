// Owns an Image the reader returned, released with tga_free.
#ifndef TOOLS_IMAGE_PTR_H
#define TOOLS_IMAGE_PTR_H

#include <cstdio>
#include <memory>
#include <string>

#include "tga.h"

struct ImageFree {
    void operator()(Image *image) const { tga_free(image); }
};

using ImagePtr = std::unique_ptr<Image, ImageFree>;

// Decodes the TGA file at path, top row first; null when the file cannot be
// opened or decoded.
inline ImagePtr read_tga_file(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    ImagePtr image(read_tga(file, path.c_str(), 1));
    std::fclose(file);
    return image;
}

#endif
