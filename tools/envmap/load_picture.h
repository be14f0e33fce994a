// Reads a picture for conversion: PNG, JPEG, Radiance HDR or TGA, told
// apart by their first bytes (TGA, which has no signature, is what is left).
#ifndef TOOLS_ENVMAP_LOAD_PICTURE_H
#define TOOLS_ENVMAP_LOAD_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture.h"

namespace envmap {

// Decodes a whole file held in memory. name is used only in messages.
Loaded load_picture_bytes(const uint8_t *data, size_t size, const std::string &name);

// Reads and decodes the file at path.
Loaded load_picture_file(const std::string &path);

// One loader per format, each over the whole file's bytes.
Loaded load_png(const uint8_t *data, size_t size);
Loaded load_jpeg(const uint8_t *data, size_t size);
Loaded load_hdr(const uint8_t *data, size_t size);
Loaded load_tga(const uint8_t *data, size_t size, const std::string &name);

}  // namespace envmap

#endif
