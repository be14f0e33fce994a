/*
 * Stores a picture's colour samples in blocks of rows, with alpha kept apart for the rows that
 * need it, and gives them back as stored rows or as upright linear pixels. begin must come first,
 * since it sizes the tables that the other methods index. Incoming rows and parts pass through
 * row_for, which checks them, makes the block and marks the row as come; readers go through
 * row_bytes, which consults that mark. Orientation is applied only on the upright reads, by
 * stored_place, while replay hands rows over unturned.
 */
#include "held_rows.h"

#include <algorithm>

#include "srgb.h"

namespace envmap {

namespace {

// Blocks of about this many bytes hold the rows.
constexpr size_t kBlockBytes = size_t(1) << 20;

// Copies R, G, B of the R, G, B, A pixels of a part of a row of width
// pixels (columns x, x + step, ...) into the row's rgb; keeps the row's
// alphas only where some pixel is not opaque.
template <class Sample>
void split(const Sample *rgba, int x, int step, int count, int width, Sample opaque, Sample *rgb,
           std::vector<Sample> *alpha) {
    for (int i = 0; i < count; ++i, rgba += 4) {
        // Source pixels are packed while their targets are spread: x = 4 and step = 8 fill columns
        // 4, 12, 20 and so on, as an interlaced picture's passes need.
        const size_t at = size_t(x) + size_t(i) * size_t(step);
        rgb[3 * at] = rgba[0], rgb[3 * at + 1] = rgba[1], rgb[3 * at + 2] = rgba[2];
        // The first pixel that is not opaque makes the alphas for the full width, filled as
        // opaque, which is right for the pixels already passed over and for columns of other
        // parts.
        if (rgba[3] != opaque && alpha->empty()) alpha->assign(size_t(width), opaque);
        // Once the row has alphas, opaque values are written too, so a part that comes again
        // replaces what an earlier one left.
        if (!alpha->empty()) (*alpha)[at] = rgba[3];
    }
}

// The reverse of split for a whole row; rgba needs room for 4 * width samples.
template <class Sample>
void join(const Sample *rgb, const std::vector<Sample> &alpha, int width, Sample opaque, Sample *rgba) {
    for (int x = 0; x < width; ++x) {
        rgba[4 * x] = rgb[3 * x], rgba[4 * x + 1] = rgb[3 * x + 1], rgba[4 * x + 2] = rgb[3 * x + 2];
        rgba[4 * x + 3] = alpha.empty() ? opaque : alpha[size_t(x)];
    }
}

// As the conversion takes linear values: negative and NaN as 0, no infinity.
float usable(float v) { return v >= 0 ? std::min(v, 1e20f) : 0.0f; }

}  // namespace

void HeldRows::begin(const PictureInfo &info) {
    info_ = info;
    // Anything outside the eight known orientations counts as upright, and replay passes on this
    // corrected value.
    if (info_.orientation < 1 || info_.orientation > 8) info_.orientation = 1;
    const int width = std::max(0, info.width), height = std::max(0, info.height);
    const size_t sample = info.samples == Samples::Linear ? sizeof(float) : 1;
    rowBytes_ = size_t(width) * 3 * sample;
    // An sRGB row 4096 pixels wide takes 12288 bytes, so 1048576 / 12288 gives 85 rows to a block.
    // A row larger than a block's aim still gets a block of its own, and the inner maximum avoids
    // dividing by zero for an empty width.
    blockRows_ = int(std::max<size_t>(1, kBlockBytes / std::max<size_t>(1, rowBytes_)));
    blocks_.clear();
    // Rounded up, so a last, partly used block is counted: 2048 rows at 85 to a block need 25. The
    // blocks stay unmade until row_for wants them.
    blocks_.resize(size_t((height + blockRows_ - 1) / blockRows_));
    in_.assign(size_t(height), 0);
    // Just the list of the picture's own sample kind gets entries. The other stays empty and must
    // not be indexed, which row_for's check of the kind prevents.
    srgbAlpha_.assign(info.samples == Samples::Srgb8 ? size_t(height) : 0, {});
    linearAlpha_.assign(info.samples == Samples::Linear ? size_t(height) : 0, {});
}

void HeldRows::keep_srgb_row(int y, const uint8_t *rgba) { keep_srgb_part(y, 0, 1, info_.width, rgba); }

void HeldRows::keep_linear_row(int y, const float *rgba) { keep_linear_part(y, 0, 1, info_.width, rgba); }

// A part is refused whole if its last column falls outside: in a picture 10 wide, x = 4 with step
// 8 fits for one pixel, but two would reach column 12. The sum is taken in 64 bits so that it
// cannot overflow before the comparison.
uint8_t *HeldRows::row_for(int y, int x, int step, int count, Samples samples) {
    if (y < 0 || y >= info_.height || info_.samples != samples || x < 0 || step < 1 || count < 1 ||
        int64_t(x) + int64_t(step) * (count - 1) >= info_.width)
        return nullptr;
    ZeroedBlock &block = blocks_[size_t(y / blockRows_)];
    if (!block.data()) block = ZeroedBlock(rowBytes_ * size_t(blockRows_));
    // One part is enough to mark the row, so from then on readers take the full row, including
    // columns that have not been filled yet.
    in_[size_t(y)] = 1;
    return static_cast<uint8_t *>(block.data()) + rowBytes_ * size_t(y % blockRows_);
}

void HeldRows::keep_srgb_part(int y, int x, int step, int count, const uint8_t *rgba) {
    uint8_t *rgb = row_for(y, x, step, count, Samples::Srgb8);
    // The alpha list is indexed only after row_for has accepted y and the kind of samples.
    if (rgb) split<uint8_t>(rgba, x, step, count, info_.width, 255, rgb, &srgbAlpha_[size_t(y)]);
}

void HeldRows::keep_linear_part(int y, int x, int step, int count, const float *rgba) {
    uint8_t *rgb = row_for(y, x, step, count, Samples::Linear);
    if (rgb)
        split<float>(rgba, x, step, count, info_.width, 1.0f, reinterpret_cast<float *>(rgb), &linearAlpha_[size_t(y)]);
}

// y must lie in the picture. The mark is tested before the block, because the block may not exist,
// or may exist only on account of a neighbouring row.
const uint8_t *HeldRows::row_bytes(int y) const {
    if (!in_[size_t(y)]) return nullptr;
    return static_cast<const uint8_t *>(blocks_[size_t(y / blockRows_)].data()) + rowBytes_ * size_t(y % blockRows_);
}

std::string HeldRows::replay(RowSink &sink) const {
    std::string error = sink.begin(info_);
    if (!error.empty()) return error;
    const bool linear = info_.samples == Samples::Linear;
    // One buffer serves all rows and is overwritten by the next, so the sink cannot rely on its
    // pointer after the call.
    std::vector<uint8_t> srgb(linear ? 0 : size_t(info_.width) * 4);
    std::vector<float> floats(linear ? size_t(info_.width) * 4 : 0);
    for (int y = 0; y < info_.height; ++y) {
        const uint8_t *row = row_bytes(y);
        // Rows that did not come are passed over, and the sink sees a gap in y.
        if (!row) continue;
        if (linear) {
            join<float>(reinterpret_cast<const float *>(row), linearAlpha_[size_t(y)], info_.width, 1.0f,
                        floats.data());
            sink.linear_row(y, floats.data());
        } else {
            join<uint8_t>(row, srgbAlpha_[size_t(y)], info_.width, 255, srgb.data());
            sink.srgb_row(y, srgb.data());
        }
    }
    return "";
}

// Orientations 5 to 8 swap the axes, so u walks down stored rows. With 6 and a stored picture 4
// wide and 3 high, the upright one is 3 by 4: (0, 0) lies at x = 0, y = 2, and (2, 3) at x = 3, y
// = 0.
void HeldRows::stored_place(int u, int v, int *x, int *y) const {
    const int w = info_.width, h = info_.height;
    switch (info_.orientation) {
    case 2: *x = w - 1 - u, *y = v; return;
    case 3: *x = w - 1 - u, *y = h - 1 - v; return;
    case 4: *x = u, *y = h - 1 - v; return;
    case 5: *x = v, *y = u; return;
    case 6: *x = v, *y = h - 1 - u; return;
    case 7: *x = w - 1 - v, *y = h - 1 - u; return;
    case 8: *x = w - 1 - v, *y = u; return;
    default: *x = u, *y = v; return;
    }
}

void HeldRows::upright_pixel(int u, int v, float rgb[3], float *alpha) const {
    int x, y;
    stored_place(u, v, &x, &y);
    const uint8_t *row = row_bytes(y);
    if (!row) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        *alpha = 0;
        return;
    }
    if (info_.samples == Samples::Linear) {
        const float *in = reinterpret_cast<const float *>(row) + 3 * size_t(x);
        // A scale that is zero, negative or NaN counts as 1.
        const float scale = float(info_.linearScale > 0 ? info_.linearScale : 1);
        // Cleaned after scaling, so that a product too large for a float is also brought down to
        // the limit.
        for (int c = 0; c < 3; ++c) rgb[c] = usable(scale * in[c]);
        const std::vector<float> &alphas = linearAlpha_[size_t(y)];
        const float a = alphas.empty() ? 1.0f : alphas[size_t(x)];
        *alpha = a > 0 ? std::min(a, 1.0f) : 0.0f;
        return;
    }
    const uint8_t *in = row + 3 * size_t(x);
    for (int c = 0; c < 3; ++c) rgb[c] = srgb_to_linear(in[c]);
    // Alpha is a plain share of 255 and does not go through the sRGB curve: 128 becomes about
    // 0.502.
    const std::vector<uint8_t> &alphas = srgbAlpha_[size_t(y)];
    *alpha = alphas.empty() ? 1.0f : alphas[size_t(x)] / 255.0f;
}

void HeldRows::upright_row(int v, float *rgba) const {
    const int width = info_.upright_width();
    int x0, y;
    // For orientations 1 to 4 the upright row lies in a single stored row y, and x0 is where its
    // left end falls.
    stored_place(0, v, &x0, &y);
    const uint8_t *row = row_bytes(y);
    // A row that did not come also goes this way, so that upright_pixel fills it with transparent
    // black.
    if (info_.orientation > 4 || info_.samples != Samples::Srgb8 || !row) {
        // A stored column, or floats: pixel by pixel.
        for (int u = 0; u < width; ++u) upright_pixel(u, v, rgba + 4 * u, rgba + 4 * u + 3);
        return;
    }
    const float *linear = srgb_to_linear_table();
    const std::vector<uint8_t> &alphas = srgbAlpha_[size_t(y)];
    // A start at column 0 means reading rightwards, otherwise the row is mirrored: 4 pixels with
    // orientation 2 start at x0 = 3 and read 3, 2, 1, 0. In a row one pixel wide the step has no
    // effect.
    const int step = x0 == 0 ? 1 : -1;
    for (int u = 0, x = x0; u < width; ++u, x += step) {
        const uint8_t *in = row + 3 * size_t(x);
        float *out = rgba + 4 * u;
        out[0] = linear[in[0]], out[1] = linear[in[1]], out[2] = linear[in[2]];
        out[3] = alphas.empty() ? 1.0f : alphas[size_t(x)] / 255.0f;
    }
}

}  // namespace envmap
