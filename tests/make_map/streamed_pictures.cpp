/*
 * Makes decode steps that stand in for picture decoders: each describes its picture to the sink
 * with begin, returns the sink's refusal if there is one, and otherwise hands over the pixels as
 * whole rows or as spaced parts of rows. Other helpers add alpha to RGB samples, rearrange an
 * upright picture into the layout a file of a given orientation stores, and run a step through the
 * converter under test expectations. The steps capture their pictures by value, so they may
 * outlive the originals.
 */
#include "streamed_pictures.h"

#include <type_traits>

#include <gtest/gtest.h>

namespace make_map_test {

namespace {

// rgb must hold at least 3 * width * height samples; opaque is the sample type's full value, 255
// or 1.0.
template <typename Sample>
Rgba<Sample> add_alpha(const std::vector<Sample> &rgb, int width, int height, Sample opaque) {
    Rgba<Sample> picture;
    picture.width = width, picture.height = height;
    picture.pixels.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        std::copy(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3, picture.pixels.begin() + 4 * i);
        picture.pixels[4 * i + 3] = opaque;
    }
    return picture;
}

// The picture with each pixel moved: new (x, y) takes old from(x, y).
template <typename Sample, typename From>
Rgba<Sample> moved(const Rgba<Sample> &old, int width, int height, From from) {
    Rgba<Sample> picture;
    picture.width = width, picture.height = height;
    // Sized from the old picture, so the new width times height must equal the old; mirroring,
    // flipping and quarter turns all keep it.
    picture.pixels.resize(old.pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int ox, oy;
            from(x, y, &ox, &oy);
            std::copy(old.at(ox, oy), old.at(ox, oy) + 4, picture.at(x, y));
        }
    return picture;
}

template <typename Sample>
Rgba<Sample> mirrored(const Rgba<Sample> &p) {
    return moved(p, p.width, p.height, [&](int x, int y, int *ox, int *oy) { *ox = p.width - 1 - x, *oy = y; });
}
template <typename Sample>
Rgba<Sample> flipped(const Rgba<Sample> &p) {
    return moved(p, p.width, p.height, [&](int x, int y, int *ox, int *oy) { *ox = x, *oy = p.height - 1 - y; });
}
// A quarter turn clockwise: the old top-left corner goes to the top right.
template <typename Sample>
Rgba<Sample> turned_clockwise(const Rgba<Sample> &p) {
    // Width and height swap. A picture 3 wide and 2 high becomes 2 wide and 3 high, and its new
    // pixel (1, 0) takes old (0, 2 - 1 - 1), the old top-left corner.
    return moved(p, p.height, p.width, [&](int x, int y, int *ox, int *oy) { *ox = y, *oy = p.height - 1 - x; });
}

}  // namespace

Rgba8 with_alpha(const std::vector<uint8_t> &rgb, int width, int height) {
    return add_alpha<uint8_t>(rgb, width, height, 255);
}
RgbaLinear with_alpha(const std::vector<float> &rgb, int width, int height) {
    return add_alpha<float>(rgb, width, height, 1.0f);
}

// EXIF: 2 mirrored, 3 half a turn, 4 upside down, 5 mirrored and turned a
// quarter anticlockwise (the transpose), 6 to be turned a quarter
// clockwise, 7 mirrored and turned a quarter clockwise, 8 to be turned a
// quarter anticlockwise.
template <typename Sample>
Rgba<Sample> stored_for(const Rgba<Sample> &u, int orientation) {
    // u is the upright picture and the result is what the file stores, so each case applies the
    // inverse of the turn a viewer makes. Hence 6, shown by a clockwise turn, is stored turned
    // anticlockwise, as three clockwise turns, and 8 needs just one. The other cases are their own
    // inverses.
    switch (orientation) {
    case 2: return mirrored(u);
    case 3: return mirrored(flipped(u));
    case 4: return flipped(u);
    case 5: return mirrored(turned_clockwise(u));
    case 6: return turned_clockwise(turned_clockwise(turned_clockwise(u)));
    case 7: return flipped(turned_clockwise(u));
    case 8: return turned_clockwise(u);
    default: return u;
    }
}
// The template's body is visible in this source alone, so the sample types used elsewhere must be
// instantiated here.
template Rgba8 stored_for(const Rgba8 &, int);
template RgbaLinear stored_for(const RgbaLinear &, int);

envmap::DecodeStep stream(const Rgba8 &picture, int orientation, int lastRow) {
    return [picture, orientation, lastRow](envmap::RowSink &sink) -> std::string {
        envmap::PictureInfo info;
        info.width = picture.width, info.height = picture.height;
        info.orientation = orientation;
        info.format = "test";
        const std::string refusal = sink.begin(info);
        if (!refusal.empty()) return refusal;
        for (int y = 0; y < picture.height; ++y) {
            // A negative lastRow sends every row. With 2, rows 0 to 2 reach the sink before the
            // step fails, so the sink has already begun and holds part of a picture.
            if (lastRow >= 0 && y > lastRow) return "truncated";
            sink.srgb_row(y, picture.at(0, y));
        }
        return "";
    };
}

envmap::DecodeStep stream(const RgbaLinear &picture, double linearScale, int orientation) {
    return [picture, linearScale, orientation](envmap::RowSink &sink) -> std::string {
        envmap::PictureInfo info;
        info.width = picture.width, info.height = picture.height;
        info.orientation = orientation;
        info.samples = envmap::Samples::Linear;
        // Passed on for the sink to use; the samples themselves are handed over unscaled.
        info.linearScale = linearScale;
        info.format = "test HDR";
        const std::string refusal = sink.begin(info);
        if (!refusal.empty()) return refusal;
        for (int y = 0; y < picture.height; ++y) sink.linear_row(y, picture.at(0, y));
        return "";
    };
}

namespace {

// Two overloads under one name let parts_of pick the sink's call by its sample type.
void hand_part(envmap::RowSink &sink, int y, int x, int step, int count, const uint8_t *rgba) {
    sink.srgb_part(y, x, step, count, rgba);
}
void hand_part(envmap::RowSink &sink, int y, int x, int step, int count, const float *rgba) {
    sink.linear_part(y, x, step, count, rgba);
}

// Hands over each pixel once but out of order: rows from the bottom up, and within a row the
// columns of one offset after another, the last offset first. With width 7, step 2 and span 2, a
// row arrives as columns 1 and 3, then 5 alone, then 0 and 2, then 4 and 6. step and span must be
// at least 1; a span of 0 would never advance x.
template <typename Sample>
envmap::DecodeStep parts_of(const Rgba<Sample> &picture, int orientation, int step, int span) {
    return [picture, orientation, step, span](envmap::RowSink &sink) -> std::string {
        envmap::PictureInfo info;
        info.width = picture.width, info.height = picture.height;
        info.orientation = orientation;
        info.samples = std::is_same<Sample, float>::value ? envmap::Samples::Linear : envmap::Samples::Srgb8;
        info.format = "test in parts";
        const std::string refusal = sink.begin(info);
        if (!refusal.empty()) return refusal;
        std::vector<Sample> part(size_t(span) * 4);
        for (int y = picture.height - 1; y >= 0; --y)
            for (int first = step - 1; first >= 0; --first)
                for (int x = first; x < picture.width; x += step * span) {
                    int count = 0;
                    for (int at = x; at < picture.width && count < span; at += step, ++count)
                        std::copy_n(picture.at(at, y), 4, part.begin() + 4 * count);
                    hand_part(sink, y, x, step, count, part.data());
                }
        return "";
    };
}

}  // namespace

envmap::DecodeStep stream_in_parts(const Rgba8 &picture, int orientation, int step, int span) {
    return parts_of(picture, orientation, step, span);
}

envmap::DecodeStep stream_in_parts(const RgbaLinear &picture, int orientation, int step, int span) {
    return parts_of(picture, orientation, step, span);
}

// Holds one row at a time, so a picture can be far larger than the memory spent on it. The row is
// reused, so pixel must set all four values or those of the row before remain.
envmap::DecodeStep stream_made(int width, int height,
                               const std::function<void(int x, int y, float *rgba)> &pixel) {
    return [=](envmap::RowSink &sink) -> std::string {
        envmap::PictureInfo info;
        info.width = width, info.height = height;
        info.samples = envmap::Samples::Linear;
        info.format = "made";
        const std::string refusal = sink.begin(info);
        if (!refusal.empty()) return refusal;
        std::vector<float> row(size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) pixel(x, y, &row[4 * size_t(x)]);
            sink.linear_row(y, row.data());
        }
        return "";
    };
}

void grainy_bright_pixel(int x, int y, float *rgba) {
    // Unsigned arithmetic wraps, so a pixel gets the same grain on each call. The shift leaves 24
    // bits, which a float holds exactly, and dividing by 2^24 brings them below 1: v runs from
    // 0.01 to about 40 in the first 200 rows and to about 1 below them.
    const uint32_t hash = uint32_t(x * 73856093u) ^ uint32_t(y * 19349663u);
    const float v = 0.01f + float((hash * 2654435761u) >> 8) / float(1 << 24) * (y < 200 ? 40.0f : 1.0f);
    rgba[0] = v, rgba[1] = 0.8f * v, rgba[2] = 0.6f * v, rgba[3] = 1;
}

std::vector<uint8_t> convert(const envmap::DecodeStep &decode, const envmap::ConvertOptions &options,
                             envmap::ConvertReport *report) {
    std::vector<uint8_t> bgra;
    const std::string error = envmap::convert_picture(decode, options, &bgra, report);
    EXPECT_EQ(error, "");
    // A failed conversion must leave the output empty; a good one holds four bytes per pixel of a
    // square, 262144 for size 256. These checks do not stop the test, so callers still get the
    // bytes back after a failure.
    EXPECT_EQ(bgra.size(), error.empty() ? size_t(options.size) * options.size * 4 : 0u);
    return bgra;
}

}  // namespace make_map_test
