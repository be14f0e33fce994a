/*
 * Encodes a picture as a PNG in memory, holding one unpacked row at a time. The row callback
 * refills the same buffer for each row, libpng compresses it, and append_to_bytes adds the output
 * to the vector that is returned.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>

namespace png_writer {

namespace {

int png_color_type(int channels) {
    switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 3: return PNG_COLOR_TYPE_RGB;
    case 4: return PNG_COLOR_TYPE_RGBA;
    default: return -1;
    }
}

}  // namespace

void append_to_bytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes encode_png_rows(int width, int height, int channels,
                      const std::function<void(int y, uint8_t *out)> &row) {
    if (png_color_type(channels) < 0 || width < 1 || height < 1) return {};
    Bytes out, line(size_t(width) * size_t(channels));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed creations, since info stays null when png is; the destroy call accepts a
    // null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng's errors jump back here, dropping the partial output; png and info are not changed
    // after this point, so their values still hold for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_to_bytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, png_color_type(channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        row(y, line.data());
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace png_writer
