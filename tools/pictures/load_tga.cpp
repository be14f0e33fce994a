// TGA through our own reader's row readers: the header and colour map are
// read here, then each stored row is decoded by std_fread or rle_fread into
// one row's buffer and goes to the sink as R, G, B, A (tga_row_rgba over a
// picture of that one row), so that memory follows a row, not the picture.
// The file is read from its start to its end only, a pipe as well as a file.
// The size limit was checked from the header before (decode_picture.cpp).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "picture_decoders.h"
#include "tga.h"

namespace envmap {

namespace {

constexpr size_t kHeaderBytes = 18;

struct Layout {
    bool rle = false;
    int components = 0;  // bytes per stored pixel
    GLenum format = 0;
    std::string error;   // why the header is refused
};

// The kinds the reader reads: colour-mapped (8-bit indices into 24-bit
// entries), true-colour of 24 or 32 bits and 8-bit grey, plain or
// run-length.
Layout layout_of(const uint8_t *h) {
    Layout layout;
    const unsigned type = h[2], colorMapType = h[1], bpp = h[16];
    layout.rle = type >= 9 && type <= 11;
    const unsigned base = layout.rle ? type - 8 : type;
    if (base == 1) {
        layout.components = 1, layout.format = GL_COLOR_INDEX;
        if (colorMapType != 1) layout.error = "TGA: indexed image has invalid color map type " + std::to_string(colorMapType);
    } else if (base == 2) {
        layout.components = int(bpp / 8), layout.format = bpp == 32 ? GL_BGRA_EXT : GL_BGR_EXT;
    } else if (base == 3) {
        layout.components = 1, layout.format = GL_LUMINANCE;
    } else {
        layout.error = "TGA: unrecognized image type " + std::to_string(type);
        return layout;
    }
    if (layout.error.empty() && base != 1 && colorMapType != 0)
        layout.error = "TGA: non-indexed image has invalid color map type " + std::to_string(colorMapType);
    const bool depthFits = base == 2 ? bpp == 24 || bpp == 32 : bpp == 8;
    if (layout.error.empty() && !depthFits) layout.error = "TGA: channel sizes other than 8 bits are unimplemented";
    return layout;
}

// Reads and drops count bytes.
bool skip(FILE *file, size_t count) {
    uint8_t scratch[256];
    while (count > 0) {
        const size_t n = std::min(count, sizeof scratch);
        if (std::fread(scratch, 1, n, file) != n) return false;
        count -= n;
    }
    return true;
}

// The colour map's stored entries behind index zeroed ones, as R, G, B.
bool read_color_map(FILE *file, const uint8_t *h, std::vector<uint8_t> &map, std::string &error) {
    const unsigned first = unsigned(h[3] | h[4] << 8), length = unsigned(h[5] | h[6] << 8), bits = h[7];
    if (length == 0) return error = "TGA: invalid color map length 0", false;
    if (bits != 24) return error = "TGA: channel sizes other than 8 bits are unimplemented", false;
    map.assign((size_t(first) + length) * 3, 0);
    uint8_t *stored = map.data() + size_t(first) * 3;
    if (std::fread(stored, 3, length, file) != length) return error = "TGA: the file is truncated in its color map", false;
    for (uint8_t *entry = stored; entry < map.data() + map.size(); entry += 3) std::swap(entry[0], entry[2]);
    return true;
}

void reverse_pixels(uint8_t *row, int width, int bytes) {
    for (int left = 0, right = width - 1; left < right; ++left, --right)
        for (int b = 0; b < bytes; ++b) std::swap(row[left * bytes + b], row[right * bytes + b]);
}

}  // namespace

std::string decode_tga(Source &source, RowSink &sink) {
    uint8_t h[kHeaderBytes];
    if (std::fread(h, 1, kHeaderBytes, source.file) != kHeaderBytes) return "TGA: the file is shorter than a header";
    const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
    if (width == 0 || height == 0 || h[16] == 0) return "TGA: width, height, or bpp is zero";
    const Layout layout = layout_of(h);
    if (!layout.error.empty()) return layout.error;
    if (!skip(source.file, h[0])) return "TGA: the file is truncated in its ID field";
    std::vector<uint8_t> map;
    std::string error;
    if (layout.format == GL_COLOR_INDEX && !read_color_map(source.file, h, map, error)) return error;

    PictureInfo picture;
    picture.width = width;
    picture.height = height;
    picture.samples = Samples::Srgb8;
    picture.format = "TGA";
    error = sink.begin(picture);
    if (!error.empty()) return error;

    std::vector<uint8_t> stored(size_t(width) * size_t(layout.components)), rgba(size_t(width) * 4);
    // One row as the reader's picture, for its conversion to R, G, B, A.
    Image row{width, 1, layout.components, layout.format, int32_t(map.size() / 3),
              map.empty() ? GLenum(0) : GLenum(GL_RGB), map.empty() ? nullptr : map.data(), stored.data()};
    struct Rle {
        RleState state{nullptr, 0, 0};
        ~Rle() { std::free(state.carry); }
    } rle;
    const bool bottomUp = (h[17] & 0x20) == 0, rightToLeft = (h[17] & 0x10) != 0;
    for (int i = 0; i < height; ++i) {
        const int got = layout.rle ? rle_fread(&rle.state, stored.data(), layout.components, width, source.file)
                                   : std_fread(nullptr, stored.data(), layout.components, width, source.file);
        if (got != width)
            return "TGA: the file is truncated in row " + std::to_string(i + 1) + " of " + std::to_string(height);
        if (rightToLeft) reverse_pixels(stored.data(), width, layout.components);
        tga_row_rgba(&row, 0, rgba.data());
        sink.srgb_row(bottomUp ? height - 1 - i : i, rgba.data());
    }
    return "";
}

}  // namespace envmap
