// PNG through libpng: the header is read and the size checked before any
// pixel is decoded; every libpng error (bad CRC, truncated data, damaged
// stream) ends the decoding with its message. Alpha is dropped, grey and
// palettes are expanded, 16-bit samples are scaled to 8 bits.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "load_picture.h"

namespace envmap {

namespace {

struct Reader {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char error[200] = "";
    std::vector<png_bytep> rows;  // here, not in the frame that calls setjmp
};

void on_error(png_structp png, png_const_charp message) {
    Reader *reader = static_cast<Reader *>(png_get_error_ptr(png));
    std::snprintf(reader->error, sizeof reader->error, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    Reader *reader = static_cast<Reader *>(png_get_io_ptr(png));
    if (length > reader->size - reader->at) png_error(png, "the file is truncated");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

// Decodes into picture; false with reader.error set on failure. Only plain
// data lives in this frame across the setjmp.
bool decode(Reader &reader, Picture &picture, std::string &refusal) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(reader.error, sizeof reader.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, read_bytes);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    refusal = size_refusal(width, height);
    if (!refusal.empty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_scale_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 3) png_error(png, "unexpected row layout");
    picture.width = int(width);
    picture.height = int(height);
    bool allocated = true;
    try {
        picture.srgb.resize(size_t(width) * height * 3);
        reader.rows.resize(height);
    } catch (const std::bad_alloc &) {
        allocated = false;
    }
    if (!allocated) png_error(png, "not enough memory for the picture");
    for (png_uint_32 y = 0; y < height; ++y)
        reader.rows[y] = picture.srgb.data() + size_t(y) * width * 3;
    png_read_image(png, reader.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Loaded load_png(const uint8_t *data, size_t size) {
    Loaded result;
    Reader reader;
    reader.data = data;
    reader.size = size;
    std::string refusal;
    if (!decode(reader, result.picture, refusal)) {
        result.picture = Picture();
        result.error = !refusal.empty() ? refusal : std::string("PNG: ") + reader.error;
    }
    return result;
}

}  // namespace envmap
