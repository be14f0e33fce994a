// A decoded picture's rows kept as the decoder handed them over (8-bit
// sRGB or linear floats, as stored, before the orientation), so that they
// can be handed over again without the file, or read for their colours.
#ifndef TOOLS_ENVMAP_HELD_ROWS_H
#define TOOLS_ENVMAP_HELD_ROWS_H

#include <cstdint>
#include <string>
#include <vector>

#include "picture_stream.h"

namespace envmap {

class HeldRows {
public:
    // Takes the picture's header; rows come after.
    void begin(const PictureInfo &info);
    void keep_srgb_row(int y, const uint8_t *rgba);
    void keep_linear_row(int y, const float *rgba);

    const PictureInfo &info() const { return info_; }
    // Whether every row has come.
    bool complete() const { return rowsIn_ == info_.height && info_.height > 0; }

    // Hands every row over again, in order, as the decoder did: "" or the
    // sink's refusal.
    std::string replay(RowSink &sink) const;

    // The linear colour (linearScale applied) and the alpha, 0 to 1, of
    // upright pixel (u, v); a row that never came is transparent black.
    void upright_pixel(int u, int v, float rgb[3], float *alpha) const;
    // The same for the whole of upright row v: R, G, B, A per pixel.
    void upright_row(int v, float *rgba) const;

    // The memory the rows take.
    size_t bytes() const;

private:
    // R, G, B of each pixel, and its alpha only where some pixel of the
    // row is not opaque (empty otherwise).
    struct Row {
        std::vector<uint8_t> srgb, srgbAlpha;
        std::vector<float> linear, linearAlpha;
    };
    // Where upright pixel (u, v) lies in the stored picture.
    void stored_place(int u, int v, int *x, int *y) const;

    PictureInfo info_;
    std::vector<Row> rows_;
    int rowsIn_ = 0;
};

}  // namespace envmap

#endif
