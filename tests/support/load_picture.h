// The whole-picture reading the converter used before it took rows as
// they are decoded: kept for its callers until they move to
// decode_picture_file (picture_stream.h). It collects the rows into a
// Picture, R, G, B, with no orientation applied.
#ifndef TOOLS_ENVMAP_LOAD_PICTURE_H
#define TOOLS_ENVMAP_LOAD_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"
#include "projection.h"

namespace envmap {

Loaded load_picture_bytes(const uint8_t *data, size_t size, const std::string &name);
Loaded load_picture_file(const std::string &path);

// The sphere map of a whole decoded picture (see render_sphere_map in
// sphere_map.h), handed over row by row to the reduction a map of this
// size needs.
std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double ev);

}  // namespace envmap

#endif
