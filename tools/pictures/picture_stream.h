// A picture handed over row by row while it is decoded, so that nothing
// needs the whole picture in memory at once.
#ifndef TOOLS_PICTURES_PICTURE_STREAM_H
#define TOOLS_PICTURES_PICTURE_STREAM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace envmap {

// Pictures with more pixels than this are refused from their header,
// before any pixel is read.
constexpr uint64_t kMaxStreamPixels = uint64_t(1) << 31;

// "" when a picture of width x height is within the pixel limit; otherwise
// the refusal, naming the claimed size: the one text for every path.
std::string claim_refusal(uint64_t width, uint64_t height);

enum class Samples {
    Srgb8,   // 8-bit sRGB R, G, B, A (A = 255 where the file has no alpha)
    Linear,  // float linear-light R, G, B, A (A = 1 where the file has no alpha)
};

struct PictureInfo {
    int width = 0;    // as stored: before the orientation is applied
    int height = 0;
    // EXIF orientation, 1 to 8: where the stored picture's rows and columns
    // go in the upright one (1 as stored, 3 turned half a turn, 6 and 8 a
    // quarter turn, 2, 4, 5 and 7 mirrored). 5 to 8 swap width and height.
    int orientation = 1;
    Samples samples = Samples::Srgb8;
    std::string format;         // "PNG", "JPEG", "Radiance HDR", "OpenEXR", "TGA"
    double linearScale = 1;     // applied to linear values (a Radiance file's EXPOSURE= lines: 1 / their product)

    int upright_width() const { return orientation >= 5 ? height : width; }
    int upright_height() const { return orientation >= 5 ? width : height; }
};

// Receives one decoded picture. begin comes once, after the header and
// before any row; then each stored row y (0 to height - 1, counted from the
// top of the stored picture after the format's own flips such as a TGA's
// bottom-up rows or a Radiance file's +Y) comes exactly once, in any order,
// as width pixels of four samples, or in parts: a decoder whose pixels come
// in passes or tiles hands each part of a row as it is decoded, every
// pixel of the picture exactly once in all. The decoder ends without
// further calls when its data ends or is damaged, and says why.
class RowSink {
public:
    virtual ~RowSink() = default;
    // "" to go on; otherwise the refusal, and decoding stops there.
    virtual std::string begin(const PictureInfo &info) = 0;
    virtual void srgb_row(int y, const uint8_t *rgba) = 0;   // Samples::Srgb8
    virtual void linear_row(int y, const float *rgba) = 0;   // Samples::Linear
    // Part of stored row y: count pixels, at columns x, x + step, ...,
    // x + (count - 1) * step.
    virtual void srgb_part(int y, int x, int step, int count, const uint8_t *rgba) = 0;
    virtual void linear_part(int y, int x, int step, int count, const float *rgba) = 0;
};

// Takes every row and keeps none: the decoding alone, for measuring it.
class NullSink : public RowSink {
public:
    std::string begin(const PictureInfo &) override { return ""; }
    void srgb_row(int, const uint8_t *) override {}
    void linear_row(int, const float *) override {}
    void srgb_part(int, int, int, int, const uint8_t *) override {}
    void linear_part(int, int, int, int, const float *) override {}
};

// Decodes the file at path into sink: "" once every row has been handed
// over, otherwise the reason (the file's own fault, or the sink's refusal).
std::string decode_picture_file(const std::string &path, RowSink &sink);

// The same over a file already open at its start, such as a pipe's end;
// name stands for it in messages and tells a TGA by its ending.
std::string decode_picture_stream(FILE *file, const std::string &name, RowSink &sink);

// The same over bytes in memory; name stands for the file in messages and
// tells a TGA by its ending.
std::string decode_picture_bytes(const uint8_t *data, size_t size, const std::string &name,
                                 RowSink &sink);

}  // namespace envmap

#endif
