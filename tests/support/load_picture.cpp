/*
 * Decodes a picture from memory or from a file into packed RGB arrays, and renders a sphere map
 * from such a picture. When loading, a Collector is handed to the decoder and receives the rows;
 * begin() must come first, since it sizes the array they are written to. Rendering runs the other
 * way: the stored rows are widened to RGBA and fed to a ReducingSink, whose levels then form the
 * pyramid that is drawn.
 */
#include "load_picture.h"

#include <algorithm>

#include "picture_stream.h"
#include "pyramid.h"
#include "reducing_sink.h"
#include "sphere_map.h"

namespace envmap {

namespace {

// Keeps each row's R, G, B; linear values scaled by the file's own factor.
class Collector : public RowSink {
public:
    explicit Collector(Picture &picture) : picture_(picture) {}
    std::string begin(const PictureInfo &info) override {
        const std::string refusal = claim_refusal(uint64_t(info.width), uint64_t(info.height));
        // Refused before anything is allocated, so the picture stays untouched.
        if (!refusal.empty()) return refusal;
        picture_.width = info.width;
        picture_.height = info.height;
        scale_ = float(info.linearScale);
        // The cast comes first so that the whole product is computed in size_t, not int.
        const size_t values = size_t(info.width) * info.height * 3;
        if (info.samples == Samples::Linear) picture_.linear.assign(values, 0.0f);
        else picture_.srgb.assign(values, 0);
        return "";
    }
    void srgb_row(int y, const uint8_t *rgba) override { srgb_part(y, 0, 1, picture_.width, rgba); }
    void linear_row(int y, const float *rgba) override { linear_part(y, 0, 1, picture_.width, rgba); }
    // x and step count pixels in the output row, while the source pixels are adjacent. With width
    // 10, y 2, x 1 and step 4, writing starts at value (2 * 10 + 1) * 3 = 63 and goes on at 75.
    void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) override {
        uint8_t *out = picture_.srgb.data() + (size_t(y) * picture_.width + x) * 3;
        for (int i = 0; i < count; ++i, rgba += 4, out += 3 * step)
            out[0] = rgba[0], out[1] = rgba[1], out[2] = rgba[2];
    }
    void linear_part(int y, int x, int step, int count, const float *rgba) override {
        float *out = picture_.linear.data() + (size_t(y) * picture_.width + x) * 3;
        for (int i = 0; i < count; ++i, rgba += 4, out += 3 * step)
            for (int c = 0; c < 3; ++c) out[c] = rgba[c] * scale_;
    }

private:
    // Borrowed, so the picture must outlive the collector.
    Picture &picture_;
    float scale_ = 1;
};

Loaded collected(Loaded &&result, const std::string &error) {
    if (!error.empty()) {
        // Drops rows stored before the failure, so a failed load never carries half a picture.
        result.picture = Picture();
        result.error = error;
    }
    return std::move(result);
}

}  // namespace

Loaded load_picture_bytes(const uint8_t *data, size_t size, const std::string &name) {
    Loaded result;
    Collector collector(result.picture);
    const std::string error = decode_picture_bytes(data, size, name, collector);
    return collected(std::move(result), error);
}

Loaded load_picture_file(const std::string &path) {
    Loaded result;
    Collector collector(result.picture);
    const std::string error = decode_picture_file(path, collector);
    return collected(std::move(result), error);
}

std::vector<uint8_t> render_sphere_map(const Picture &picture, const Projection &projection,
                                       int size, double ev) {
    ReducingSink sink(projection.kind, size);
    PictureInfo info;
    info.width = picture.width;
    info.height = picture.height;
    info.samples = picture.is_linear() ? Samples::Linear : Samples::Srgb8;
    // A refused size yields an all-zero RGBA image of the requested size, not an error.
    if (!sink.begin(info).empty()) return std::vector<uint8_t>(size_t(size) * size * 4, 0);
    // Alpha is set once here; the copies below write three of every four values, so it stays
    // opaque.
    std::vector<uint8_t> row8(size_t(picture.width) * 4, 255);
    std::vector<float> rowLinear(size_t(picture.width) * 4, 1.0f);
    for (int y = 0; y < picture.height; ++y) {
        const size_t at = size_t(y) * picture.width * 3;
        if (picture.is_linear()) {
            const float *in = picture.linear.data() + at;
            for (int x = 0; x < picture.width; ++x) std::copy(in + 3 * x, in + 3 * x + 3, &rowLinear[4 * x]);
            sink.linear_row(y, rowLinear.data());
        } else {
            const uint8_t *in = picture.srgb.data() + at;
            for (int x = 0; x < picture.width; ++x) std::copy(in + 3 * x, in + 3 * x + 3, &row8[4 * x]);
            sink.srgb_row(y, row8.data());
        }
    }
    sink.finish();
    const Pyramid pyramid(sink.take_level(), sink.kept_level(), projection.kind == Kind::Equirect);
    // Of the projection argument only the kind is used; the renderer gets the sink's own
    // projection.
    return render_sphere_map(pyramid, sink.projection(), size, ev);
}

}  // namespace envmap
