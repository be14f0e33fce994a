// A whole picture for the tests and the benchmark: the rows make_map's
// decoders hand over (picture_stream.h) collected into a Picture, R, G, B,
// with no orientation applied, and the sphere map of such a picture.
#ifndef TESTS_SUPPORT_LOAD_PICTURE_H
#define TESTS_SUPPORT_LOAD_PICTURE_H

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
