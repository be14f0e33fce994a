// Owns an Image the reader returned: the record, its pixels and its colour
// map, each released with free.
#ifndef TOOLS_IMAGE_PTR_H
#define TOOLS_IMAGE_PTR_H

#include <cstdlib>
#include <memory>

#include "tga.h"

struct ImageFree {
    void operator()(Image *image) const {
        std::free(image->pixels);
        std::free(image->cmap);
        std::free(image);
    }
};

using ImagePtr = std::unique_ptr<Image, ImageFree>;

#endif
