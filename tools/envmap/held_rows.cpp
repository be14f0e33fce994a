#include "held_rows.h"

#include <algorithm>

#include "srgb.h"

namespace envmap {

namespace {

// Splits R, G, B, A pixels into R, G, B and, where any pixel is not
// opaque, A.
template <class Sample>
void split(const Sample *rgba, int width, Sample opaque, std::vector<Sample> *rgb, std::vector<Sample> *alpha) {
    rgb->resize(size_t(width) * 3);
    bool allOpaque = true;
    for (int x = 0; x < width; ++x) {
        std::copy(rgba + 4 * x, rgba + 4 * x + 3, rgb->data() + 3 * x);
        allOpaque = allOpaque && rgba[4 * x + 3] == opaque;
    }
    alpha->clear();
    if (allOpaque) return;
    alpha->resize(size_t(width));
    for (int x = 0; x < width; ++x) (*alpha)[size_t(x)] = rgba[4 * x + 3];
}

template <class Sample>
void join(const std::vector<Sample> &rgb, const std::vector<Sample> &alpha, int width, Sample opaque,
          Sample *rgba) {
    for (int x = 0; x < width; ++x) {
        std::copy(rgb.data() + 3 * x, rgb.data() + 3 * x + 3, rgba + 4 * x);
        rgba[4 * x + 3] = alpha.empty() ? opaque : alpha[size_t(x)];
    }
}

}  // namespace

void HeldRows::begin(const PictureInfo &info) {
    info_ = info;
    if (info_.orientation < 1 || info_.orientation > 8) info_.orientation = 1;
    rows_.assign(size_t(std::max(0, info.height)), Row());
    rowsIn_ = 0;
}

void HeldRows::keep_srgb_row(int y, const uint8_t *rgba) {
    if (y < 0 || y >= info_.height) return;
    Row &row = rows_[size_t(y)];
    if (row.srgb.empty() && row.linear.empty()) ++rowsIn_;
    split<uint8_t>(rgba, info_.width, 255, &row.srgb, &row.srgbAlpha);
}

void HeldRows::keep_linear_row(int y, const float *rgba) {
    if (y < 0 || y >= info_.height) return;
    Row &row = rows_[size_t(y)];
    if (row.srgb.empty() && row.linear.empty()) ++rowsIn_;
    split<float>(rgba, info_.width, 1.0f, &row.linear, &row.linearAlpha);
}

std::string HeldRows::replay(RowSink &sink) const {
    std::string error = sink.begin(info_);
    if (!error.empty()) return error;
    std::vector<uint8_t> srgb;
    std::vector<float> linear;
    for (int y = 0; y < info_.height; ++y) {
        const Row &row = rows_[size_t(y)];
        if (!row.srgb.empty()) {
            srgb.resize(size_t(info_.width) * 4);
            join<uint8_t>(row.srgb, row.srgbAlpha, info_.width, 255, srgb.data());
            sink.srgb_row(y, srgb.data());
        } else if (!row.linear.empty()) {
            linear.resize(size_t(info_.width) * 4);
            join<float>(row.linear, row.linearAlpha, info_.width, 1.0f, linear.data());
            sink.linear_row(y, linear.data());
        }
    }
    return "";
}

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
    const Row &row = rows_[size_t(y)];
    const size_t at = size_t(x) * 3;
    if (!row.srgb.empty()) {
        for (int c = 0; c < 3; ++c) rgb[c] = srgb_to_linear(row.srgb[at + size_t(c)]);
        *alpha = row.srgbAlpha.empty() ? 1.0f : row.srgbAlpha[size_t(x)] / 255.0f;
    } else if (!row.linear.empty()) {
        // As the reduction takes them: negative and NaN as 0, no infinity.
        const float scale = float(info_.linearScale > 0 ? info_.linearScale : 1);
        for (int c = 0; c < 3; ++c) {
            const float value = scale * row.linear[at + size_t(c)];
            rgb[c] = value >= 0 ? std::min(value, 1e20f) : 0.0f;
        }
        const float a = row.linearAlpha.empty() ? 1.0f : row.linearAlpha[size_t(x)];
        *alpha = a > 0 ? std::min(a, 1.0f) : 0.0f;
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0;
        *alpha = 0;
    }
}

void HeldRows::upright_row(int v, float *rgba) const {
    const int width = info_.upright_width();
    if (info_.orientation > 4) {
        // A stored column: pixel by pixel.
        for (int u = 0; u < width; ++u) upright_pixel(u, v, rgba + 4 * u, rgba + 4 * u + 3);
        return;
    }
    int x0, y;
    stored_place(0, v, &x0, &y);
    const int step = x0 == 0 ? 1 : -1;
    const Row &row = rows_[size_t(y)];
    if (!row.srgb.empty()) {
        const float *linear = srgb_to_linear_table();
        for (int u = 0, x = x0; u < width; ++u, x += step) {
            const uint8_t *in = row.srgb.data() + 3 * size_t(x);
            float *out = rgba + 4 * u;
            out[0] = linear[in[0]], out[1] = linear[in[1]], out[2] = linear[in[2]];
            out[3] = row.srgbAlpha.empty() ? 1.0f : row.srgbAlpha[size_t(x)] / 255.0f;
        }
        return;
    }
    for (int u = 0; u < width; ++u) upright_pixel(u, v, rgba + 4 * u, rgba + 4 * u + 3);
}

size_t HeldRows::bytes() const {
    size_t total = rows_.capacity() * sizeof(Row);
    for (const Row &row : rows_)
        total += row.srgb.capacity() + row.srgbAlpha.capacity() +
                 sizeof(float) * (row.linear.capacity() + row.linearAlpha.capacity());
    return total;
}

}  // namespace envmap
