// Owns an Image the reader returned, released with tga_free.
#ifndef TOOLS_IMAGE_PTR_H
#define TOOLS_IMAGE_PTR_H

#include <memory>

#include "tga.h"

struct ImageFree {
    void operator()(Image *image) const { tga_free(image); }
};

using ImagePtr = std::unique_ptr<Image, ImageFree>;

#endif
