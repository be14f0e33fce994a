// A small PNG encoder (libpng only) for the pictures the tools write: the
// sample panorama, make_map's preview and tgainfo's -o.
#ifndef TOOLS_PNG_WRITER_H
#define TOOLS_PNG_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct png_struct_def;

namespace png_writer {

using Bytes = std::vector<uint8_t>;

// A PNG of channels bytes per pixel: 1 grey, 3 R, G, B, 4 R, G, B, A. row(y,
// out) fills the width * channels bytes of row y, top row first; rows are
// asked for in order, each once. Empty on failure.
Bytes encode_png_rows(int width, int height, int channels,
                      const std::function<void(int y, uint8_t *out)> &row);

// libpng's write function that appends to the Bytes given as its io pointer:
// png_set_write_fn(png, &bytes, append_to_bytes, nullptr).
void append_to_bytes(png_struct_def *png, uint8_t *data, size_t length);

}  // namespace png_writer

#endif
