// A decoded picture's rows kept as the decoder handed them over (8-bit
// sRGB or linear floats, as stored, before the orientation), so that they
// can be handed over again without the file, or read for their colours.
#ifndef TOOLS_ENVMAP_HELD_ROWS_H
#define TOOLS_ENVMAP_HELD_ROWS_H

#include <cstdint>
#include <string>
#include <vector>

#include "picture_stream.h"
#include "zeroed_block.h"

namespace envmap {

class HeldRows {
public:
    // Takes the picture's header; rows come after, of its kind of samples
    // (others are left out).
    void begin(const PictureInfo &info);
    void keep_srgb_row(int y, const uint8_t *rgba);
    void keep_linear_row(int y, const float *rgba);
    // Part of row y: count pixels at columns x, x + step, ...
    void keep_srgb_part(int y, int x, int step, int count, const uint8_t *rgba);
    void keep_linear_part(int y, int x, int step, int count, const float *rgba);

    const PictureInfo &info() const { return info_; }

    // Hands every row that came over again, in order, as the decoder did:
    // "" or the sink's refusal.
    std::string replay(RowSink &sink) const;

    // The linear colour (linearScale applied, as the conversion takes it)
    // and the alpha, 0 to 1, of upright pixel (u, v); a row that never
    // came is transparent black.
    void upright_pixel(int u, int v, float rgb[3], float *alpha) const;
    // The same for the whole of upright row v: R, G, B, A per pixel.
    void upright_row(int v, float *rgba) const;

private:
    // Stored row y's R, G, B samples, or null when it never came.
    const uint8_t *row_bytes(int y) const;
    // Row y's R, G, B samples, made when a part of it first comes; null for
    // a part that does not lie in the picture or samples of the other kind.
    uint8_t *row_for(int y, int x, int step, int count, Samples samples);
    // Where upright pixel (u, v) lies in the stored picture.
    void stored_place(int u, int v, int *x, int *y) const;

    PictureInfo info_;
    size_t rowBytes_ = 0;  // R, G, B of a row
    int blockRows_ = 1;    // rows to a block
    // The rows' R, G, B, a block of rows at a time, taken when one of its
    // rows first comes: a picture whose data ends early costs only about
    // the rows it filled.
    std::vector<ZeroedBlock> blocks_;
    std::vector<uint8_t> in_;  // by row: whether it came
    // By row: its alpha, only where some pixel of the row is not opaque.
    std::vector<std::vector<uint8_t>> srgbAlpha_;
    std::vector<std::vector<float>> linearAlpha_;
};

}  // namespace envmap

#endif
